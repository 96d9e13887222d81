// The editor's bitmaps as the kit reads them: CBitmap(long id) hands the embedded file to
// the kit's BMP decoder. That decoder must see the sizes the editor lays out with and
// exactly the pixels that a plain field-by-field reading of the files shows, so that the
// picture tests hold for what the editor draws; an id without a bitmap gives it nothing
// to decode, which leaves the kit's bitmap 0 x 0.

#include "guikit/BitmapResources.h"
#include "guikit/BmpDecoder.h"
#include "tests/resources/BmpReader.h"

#include <gtest/gtest.h>

#include <string>

namespace plinkwell::test {
namespace {

TEST(BitmapsDecodedByTheKit, HaveTheSizesTheEditorLaysOutWith) {
    struct Case {
        long id;
        long width, height;
    };
    for (const Case& c : {Case{1, 851, 311}, Case{2, 40, 40}, Case{3, 7, 7}}) {
        const ResourceBytes bytes = findBitmapResource(c.id);
        Image image;
        ASSERT_TRUE(decodeBmp(bytes.data, bytes.size, image)) << "resource " << c.id;
        EXPECT_EQ(image.width, c.width) << "resource " << c.id;
        EXPECT_EQ(image.height, c.height) << "resource " << c.id;
    }
}

// Row order and channel order are easy to get wrong in pairs that cancel out in one reader;
// two independent readings that agree pixel for pixel rule that out.
TEST(BitmapsDecodedByTheKit, ShowTheSamePixelsAsAFieldByFieldReading) {
    for (long id : {1L, 2L, 3L}) {
        SCOPED_TRACE("resource " + std::to_string(id));
        const ResourceBytes bytes = findBitmapResource(id);
        const Picture plain = readBmpPicture(bytes.data, bytes.size);
        Image kit;
        ASSERT_TRUE(decodeBmp(bytes.data, bytes.size, kit));
        ASSERT_GT(plain.width, 0);
        ASSERT_EQ(kit.width, plain.width);
        ASSERT_EQ(kit.height, plain.height);
        for (int y = 0; y < plain.height; ++y) {
            for (int x = 0; x < plain.width; ++x) {
                const CColor& c = kit.pixels[static_cast<std::size_t>(y * kit.width + x)];
                const Rgb seen{c.red, c.green, c.blue};
                ASSERT_EQ(seen, plain.at(x, y))
                    << "first difference at (" << x << ", " << y << "): kit " << describe(seen)
                    << ", plain " << describe(plain.at(x, y));
            }
        }
    }
}

TEST(BitmapsDecodedByTheKit, AnIdWithoutABitmapGivesNothingToDecode) {
    for (long id : {0L, 4L, -1L}) {
        const ResourceBytes bytes = findBitmapResource(id);
        Image image;
        EXPECT_FALSE(decodeBmp(bytes.data, bytes.size, image)) << "id " << id;
        EXPECT_EQ(image.width, 0) << "id " << id;
        EXPECT_EQ(image.height, 0) << "id " << id;
    }
}

} // namespace
} // namespace plinkwell::test
