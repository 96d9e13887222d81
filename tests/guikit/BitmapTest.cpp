// Bitmaps: reading 24-bit bottom-up BMP files (and refusing other kinds), loading by
// resource id through the module's lookup (this test binary provides one), drawing a part
// of the picture, the colour-keyed draw that leaves the key colour's destination alone,
// and the reference count.

#include "KitFixture.h"

#include "guikit/BitmapResources.h"
#include "guikit/BmpDecoder.h"

#include <cstdint>
#include <map>
#include <vector>

using kittest::pixelsMatch;

namespace {

// No pattern colour equals it: the pattern's red is 1, 41, 81 and so on in the columns used here,
// never 10. A pixel is therefore clearly either drawn or untouched.
constexpr CColor kPaper{10, 20, 30, 0};

// The test picture: a colour that encodes its own position, so any swapped row or
// column shows.
CColor patternAt(long x, long y) {
    // Red grows with the column and green with the row: (4, 2) gives 161, 102, 6. The coordinates
    // must stay small, since the casts to a byte would wrap.
    return CColor{static_cast<unsigned char>(40 * x + 1), static_cast<unsigned char>(50 * y + 2),
                  static_cast<unsigned char>(x + y), 0};
}

// BMP fields are little-endian; writing them byte by byte keeps the file the same on any machine.
void put16(std::vector<unsigned char>& out, std::size_t at, std::uint32_t value) {
    out[at] = static_cast<unsigned char>(value);
    out[at + 1] = static_cast<unsigned char>(value >> 8);
}

void put32(std::vector<unsigned char>& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
    }
}

// A BMP file written from the format's description: 14-byte file header, 40-byte info
// header, rows bottom-up in blue, green, red order, each padded to four bytes.
std::vector<unsigned char> makeBmp(long width, long height, std::uint16_t bits = 24,
                                   std::uint32_t compression = 0, bool topDown = false) {
    // Rounds a row up to a multiple of four bytes: width 5 needs 15 and gets 16, width 2 needs 6
    // and gets 8, width 4 needs exactly 12. The bits argument has no part in this, as it changes
    // only the header field and the pixels stay three bytes wide.
    const long rowBytes = (width * 3 + 3) / 4 * 4;
    const std::size_t pixelStart = 54;
    // The zero fill also serves the header fields that are not set below.
    std::vector<unsigned char> file(pixelStart + static_cast<std::size_t>(rowBytes * height), 0);
    file[0] = 'B';
    file[1] = 'M';
    put32(file, 2, static_cast<std::uint32_t>(file.size()));
    put32(file, 10, static_cast<std::uint32_t>(pixelStart));
    put32(file, 14, 40);
    put32(file, 18, static_cast<std::uint32_t>(width));
    // In a BMP header a negative height announces rows stored from the top down; the cast keeps
    // its two's complement bits.
    put32(file, 22, static_cast<std::uint32_t>(topDown ? -height : height));
    put16(file, 26, 1);
    put16(file, 28, bits);
    put32(file, 30, compression);
    for (long y = 0; y < height; ++y) {
        // In a bottom-up file the top row of the picture comes last: with three rows, y = 0 goes
        // to file row 2.
        const long fileRow = topDown ? y : height - 1 - y;
        for (long x = 0; x < width; ++x) {
            const CColor c = patternAt(x, y);
            const std::size_t at =
                pixelStart + static_cast<std::size_t>(fileRow * rowBytes + x * 3);
            file[at] = c.blue;
            file[at + 1] = c.green;
            file[at + 2] = c.red;
        }
        // Padding bytes carry junk a careless reader would take for pixels.
        for (long pad = width * 3; pad < rowBytes; ++pad) {
            file[pixelStart + static_cast<std::size_t>(fileRow * rowBytes + pad)] = 0xee;
        }
    }
    return file;
}

// The resources this binary pretends to embed.
constexpr long kPatternResource = 7;
// The lookup finds this one, but its header claims 32 bits per pixel, so the failure comes from
// decoding it.
constexpr long kBrokenResource = 8;

const std::map<long, std::vector<unsigned char>>& resources() {
    // Built on first use and never changed afterwards, so pointers into these files stay valid
    // until the program ends.
    static const std::map<long, std::vector<unsigned char>> files{
        {kPatternResource, makeBmp(5, 3)},
        {kBrokenResource, makeBmp(5, 3, 32)},
    };
    return files;
}

} // namespace

namespace plinkwell {

// The definition that the bitmap code of this binary links against. It hands out a view of the
// bytes in the static map, not a copy, and an empty result for an id that is not there.
ResourceBytes findBitmapResource(long id) {
    const auto found = resources().find(id);
    if (found == resources().end()) {
        return {};
    }
    return {found->second.data(), found->second.size()};
}

} // namespace plinkwell

namespace {

// Width 4 is the case without padding. With the wrong row size, rows after the first would be read
// from shifted positions, and the position-coded colours would show it.
TEST(BmpDecoder, ReadsBottomUpRowsAndSkipsRowPadding) {
    // Width 5 needs one padding byte per row (15 -> 16), width 2 two (6 -> 8).
    for (long width : {5L, 2L, 4L}) {
        const auto file = makeBmp(width, 3);
        plinkwell::Image image;
        ASSERT_TRUE(plinkwell::decodeBmp(file.data(), file.size(), image)) << "width " << width;
        ASSERT_EQ(image.width, width);
        ASSERT_EQ(image.height, 3);
        for (long y = 0; y < 3; ++y) {
            for (long x = 0; x < width; ++x) {
                // The decoded image is expected with its top row first and without padding, so a
                // pixel's index is y * width + x.
                ASSERT_EQ(image.pixels[static_cast<std::size_t>(y * width + x)], patternAt(x, y))
                    << "width " << width << " at (" << x << ", " << y << ")";
            }
        }
    }
}

TEST(BmpDecoder, RefusesWhatIsNotAnUncompressed24BitBottomUpFile) {
    struct Case {
        const char* what;
        std::vector<unsigned char> file;
    };
    // Each file departs from a readable one in a single respect, so a refusal can be traced to
    // that property.
    std::vector<Case> cases{
        {"32 bits per pixel", makeBmp(4, 2, 32)},
        {"8 bits per pixel", makeBmp(4, 2, 8)},
        {"compressed", makeBmp(4, 2, 24, 1)},
        {"top-down rows", makeBmp(4, 2, 24, 0, true)},
        {"empty", {}},
    };
    // A 4 x 2 picture takes 54 + 2 * 12 = 78 bytes; one missing byte must be enough for a refusal.
    auto truncated = makeBmp(4, 2);
    truncated.pop_back();
    cases.push_back({"truncated pixels", truncated});
    auto wrongMagic = makeBmp(4, 2);
    wrongMagic[0] = 'X';
    cases.push_back({"not BM", wrongMagic});
    for (const Case& c : cases) {
        plinkwell::Image image;
        EXPECT_FALSE(plinkwell::decodeBmp(c.file.data(), c.file.size(), image)) << c.what;
        // A refusal must also leave the image empty, so that a caller never sees half-read pixels
        // or a size without them.
        EXPECT_EQ(image.width, 0) << c.what;
        EXPECT_TRUE(image.pixels.empty()) << c.what;
    }
}

TEST(CBitmapFromResource, LoadsTheModulesBitmapById) {
    CBitmap* bitmap = new CBitmap(kPatternResource);
    EXPECT_EQ(bitmap->getWidth(), 5);
    EXPECT_EQ(bitmap->getHeight(), 3);
    // Two opposite corners are enough here: with flipped rows, (4, 0) would hold the colour of (4,
    // 2).
    EXPECT_EQ(bitmap->getPixel(4, 0), patternAt(4, 0));
    EXPECT_EQ(bitmap->getPixel(0, 2), patternAt(0, 2));
    // Gives up the reference that came with new, which deletes the bitmap; the tests here never
    // call delete themselves.
    bitmap->forget();
}

TEST(CBitmapFromResource, MissingOrUnreadableResourceIsEmptyAndDrawsNothing) {
    // Two ways to fail: the first id is found but cannot be decoded, the second is not in the map
    // at all. Both must end in the same empty bitmap.
    for (long id : {kBrokenResource, 999L}) {
        CBitmap* bitmap = new CBitmap(id);
        EXPECT_EQ(bitmap->getWidth(), 0) << "id " << id;
        EXPECT_EQ(bitmap->getHeight(), 0) << "id " << id;
        COffscreenContext context(nullptr, 4, 4, kPaper);
        bitmap->draw(&context, CRect(0, 0, 4, 4));
        EXPECT_TRUE(pixelsMatch(context, [](long, long) { return kPaper; })) << "id " << id;
        bitmap->forget();
    }
}

TEST(CBitmapDraw, CopiesTheRectSizedPartFromTheOffsetWithinTheBitmap) {
    CBitmap* bitmap = new CBitmap(kPatternResource); // 5 x 3
    COffscreenContext context(nullptr, 10, 6, kPaper);
    // The context's offset moves the destination only. The left edge 3 becomes 4, while the
    // position inside the bitmap stays (2, 1).
    context.setOffset(CPoint(1, 0));
    // 4 x 4 asked from (2, 1): only 3 x 2 exist; they land at (1 + 3, 2).
    bitmap->draw(&context, CRect(3, 2, 7, 6), CPoint(2, 1));
    // Context pixel (4, 2) must show bitmap pixel (2, 1), and (6, 3) the last one, (4, 2). The
    // rest of the 4 x 4 rectangle has no source pixel and must keep the paper colour.
    EXPECT_TRUE(pixelsMatch(context, [](long x, long y) {
        if (x >= 4 && x < 7 && y >= 2 && y < 4) {
            return patternAt(x - 4 + 2, y - 2 + 1);
        }
        return kPaper;
    }));
    bitmap->forget();
}

TEST(CBitmapDraw, TransparentDrawLeavesTheKeyColoursDestination) {
    CBitmap* bitmap = new CBitmap(3, 1);
    bitmap->setPixel(0, 0, kWhiteCColor); // the default key
    bitmap->setPixel(1, 0, kRedCColor);
    bitmap->setPixel(2, 0, kMagentaCColor);
    COffscreenContext context(nullptr, 3, 1, kPaper);
    bitmap->drawTransparent(&context, CRect(0, 0, 3, 1));
    EXPECT_EQ(context.getPixel(0, 0), kPaper);
    EXPECT_EQ(context.getPixel(1, 0), kRedCColor);
    EXPECT_EQ(context.getPixel(2, 0), kMagentaCColor);

    // A fresh context, because the first one already carries red and magenta and could not show
    // what this draw leaves out.
    COffscreenContext keyed(nullptr, 3, 1, kPaper);
    bitmap->setTransparentColor(kMagentaCColor);
    bitmap->drawTransparent(&keyed, CRect(0, 0, 3, 1));
    // Only one colour is the key at a time: once it is magenta, white is painted like any other
    // colour.
    EXPECT_EQ(keyed.getPixel(0, 0), kWhiteCColor);
    EXPECT_EQ(keyed.getPixel(2, 0), kPaper);

    COffscreenContext plain(nullptr, 3, 1, kPaper);
    bitmap->draw(&plain, CRect(0, 0, 3, 1));
    EXPECT_EQ(plain.getPixel(2, 0), kMagentaCColor) << "a plain draw keys nothing";
    bitmap->forget();
}

// Tells when it is deleted.
class WatchedBitmap : public CBitmap {
public:
    // Holds a reference to the test's flag, so the flag must outlive the bitmap. A flag outside
    // the object is needed because the object cannot be asked once it is gone.
    explicit WatchedBitmap(bool& deleted) : CBitmap(1, 1), deleted(deleted) {}
    ~WatchedBitmap() override { deleted = true; }
    bool& deleted;
};

TEST(CBitmapReferences, StartAtOneAndTheLastForgetDeletes) {
    bool deleted = false;
    CBitmap* bitmap = new WatchedBitmap(deleted);
    EXPECT_EQ(bitmap->getNbReference(), 1);
    // The count goes from 1 to 2 and back to 1, so the first forget must not delete; the next one
    // reaches 0 and does.
    bitmap->remember();
    bitmap->forget();
    EXPECT_FALSE(deleted);
    bitmap->forget();
    EXPECT_TRUE(deleted);
}

TEST(CBitmapReferences, ViewsHoldTheirOwnAndReleaseThemWhenDeleted) {
    bool deleted = false;
    CBitmap* face = new WatchedBitmap(deleted);
    CBitmap* handle = new CBitmap(7, 7);
    auto* knob = new CKnob(CRect(0, 0, 40, 40), nullptr, 0, face, handle, CPoint(0, 0));
    // One reference belongs to this test and one to the knob. If the knob took none, the test's
    // own forget below would delete a bitmap still in use.
    EXPECT_EQ(face->getNbReference(), 2);
    EXPECT_EQ(handle->getNbReference(), 2);
    face->forget();
    handle->forget();
    EXPECT_FALSE(deleted) << "the knob still holds the face";
    // Deletes the knob, whose reference to the face is by now the only one left, so releasing it
    // must delete the face as well.
    knob->forget();
    EXPECT_TRUE(deleted);
}

} // namespace
