// The editor's bitmaps loaded the way the editor loads them, with CBitmap(long id): the
// module's own resources, found by id, decoded into the kit's bitmap.

#include "guikit/BitmapResources.h"
#include "guikit/CBitmap.h"
#include "tests/resources/BmpReader.h"

#include <gtest/gtest.h>

#include <string>

namespace plinkwell::test {
namespace {

// Releases the reference a new bitmap starts with.
struct BitmapReference {
    CBitmap* bitmap;
    explicit BitmapReference(long id) : bitmap(new CBitmap(id)) {}
    ~BitmapReference() { bitmap->forget(); }
};

TEST(BitmapsLoadedById, HaveTheirSizesAndTheFilesPixels) {
    struct Case {
        long id;
        long width, height;
    };
    for (const Case& c : {Case{1, 851, 311}, Case{2, 40, 40}, Case{3, 7, 7}}) {
        SCOPED_TRACE("resource " + std::to_string(c.id));
        const BitmapReference loaded(c.id);
        ASSERT_EQ(loaded.bitmap->getWidth(), c.width);
        ASSERT_EQ(loaded.bitmap->getHeight(), c.height);
        const ResourceBytes bytes = findBitmapResource(c.id);
        const Picture plain = readBmpPicture(bytes.data, bytes.size);
        for (int y = 0; y < plain.height; ++y) {
            for (int x = 0; x < plain.width; ++x) {
                const CColor pixel = loaded.bitmap->getPixel(x, y);
                const Rgb seen{pixel.red, pixel.green, pixel.blue};
                ASSERT_EQ(seen, plain.at(x, y))
                    << "first difference at (" << x << ", " << y << "): bitmap " << describe(seen)
                    << ", file " << describe(plain.at(x, y));
            }
        }
    }
}

TEST(BitmapsLoadedById, AnIdWithoutABitmapIsEmpty) {
    for (long id : {0L, 4L, -1L}) {
        const BitmapReference loaded(id);
        EXPECT_FALSE(loaded.bitmap->isLoaded()) << "id " << id;
        EXPECT_EQ(loaded.bitmap->getWidth(), 0) << "id " << id;
        EXPECT_EQ(loaded.bitmap->getHeight(), 0) << "id " << id;
    }
}

} // namespace
} // namespace plinkwell::test
