// The embedded resources are complete 24-bit BMP files of the plainest layout, byte for
// byte what a Windows resource script would embed, and unknown ids find nothing.

#include "guikit/BitmapResources.h"
#include "tests/resources/BmpReader.h"

#include <gtest/gtest.h>

#include <string>

namespace plinkwell::test {
namespace {

// Checks the raw bytes of each embedded bitmap against a table of ids and sizes, without decoding
// a pixel. Two tests walk the table: one compares the header fields and the byte count with it,
// the other looks at the padding after each stored row. Both work out the layout from the table's
// width and height, not from the file's own header. A third test asks for ids that the table
// lacks.
struct ExpectedBitmap {
    long id;
    const char* name;
    int width;
    int height;
};

constexpr ExpectedBitmap editorBitmaps[] = {
    {1, "background", 851, 311},
    {2, "knob face", 40, 40},
    {3, "knob handle", 7, 7},
};

// 72 / 0.0254 = 2834.6, rounded to a whole number.
constexpr std::int32_t pixelsPerMetre = 2835; // 72 dots per inch

TEST(EmbeddedBitmapFiles, EachIdHoldsAWellFormedBottomUp24BitBmpOfItsSize) {
    for (const ExpectedBitmap& expected : editorBitmaps) {
        SCOPED_TRACE(std::string("resource ") + std::to_string(expected.id) + ", " + expected.name);
        const ResourceBytes bytes = findBitmapResource(expected.id);
        ASSERT_NE(bytes.data, nullptr);
        // Must stop the test here: readBmpFields reads all 54 header bytes without checking a
        // length.
        ASSERT_GE(bytes.size, bmpHeadersSize);

        const BmpFields f = readBmpFields(bytes.data);
        EXPECT_EQ(f.magic[0], 'B');
        EXPECT_EQ(f.magic[1], 'M');
        EXPECT_EQ(f.fileSize, bytes.size);
        EXPECT_EQ(f.reserved, 0u);
        EXPECT_EQ(f.pixelOffset, bmpHeadersSize);
        EXPECT_EQ(f.infoSize, 40u);
        EXPECT_EQ(f.width, expected.width);
        EXPECT_EQ(f.height, expected.height) << "positive: rows stored from the bottom up";
        EXPECT_EQ(f.planes, 1);
        EXPECT_EQ(f.bitsPerPixel, 24);
        EXPECT_EQ(f.compression, 0u) << "BI_RGB";
        EXPECT_EQ(f.xPixelsPerMetre, pixelsPerMetre);
        EXPECT_EQ(f.yPixelsPerMetre, pixelsPerMetre);
        EXPECT_EQ(f.coloursUsed, 0u);
        EXPECT_EQ(f.coloursImportant, 0u);

        // The 7 x 7 handle has 21 bytes of colour per row, padded to 24, so 168 pixel bytes and a
        // file of 222.
        const std::size_t rowBytes = paddedRowBytes(expected.width);
        const std::size_t pixelBytes = rowBytes * static_cast<std::size_t>(expected.height);
        EXPECT_EQ(bytes.size, bmpHeadersSize + pixelBytes);
        EXPECT_EQ(f.imageSize, pixelBytes);
    }
}

TEST(EmbeddedBitmapFiles, RowPaddingBytesAreZero) {
    for (const ExpectedBitmap& expected : editorBitmaps) {
        SCOPED_TRACE(expected.name);
        const ResourceBytes bytes = findBitmapResource(expected.id);
        const std::size_t used = static_cast<std::size_t>(expected.width) * 3;
        const std::size_t rowBytes = paddedRowBytes(expected.width);
        // Keeps the reads below within the resource, which ends with the last row's padding.
        ASSERT_EQ(bytes.size,
                  bmpHeadersSize + rowBytes * static_cast<std::size_t>(expected.height));
        // Widths 851 and 7 leave three padding bytes per row; width 40 fills its 120 bytes
        // exactly, so nothing is compared.
        for (int row = 0; row < expected.height; ++row)
            for (std::size_t i = used; i < rowBytes; ++i)
                ASSERT_EQ(bytes.data[bmpHeadersSize + row * rowBytes + i], 0)
                    << "stored row " << row << ", byte " << i;
    }
}

TEST(EmbeddedBitmapFiles, IdsWithoutABitmapFindEmptyBytes) {
    // 0 and 4 sit just outside the ids in use; a new bitmap with id 4 must leave this list.
    for (long id : {0L, -1L, 4L, 100L, 128L}) {
        const ResourceBytes bytes = findBitmapResource(id);
        EXPECT_EQ(bytes.data, nullptr) << "id " << id;
        EXPECT_EQ(bytes.size, 0u) << "id " << id;
    }
}

} // namespace
} // namespace plinkwell::test
