// Plinkwell.dll draws with the bitmaps of its own module, whatever the host carries: this
// program is a host with a BITMAP resource 1 of its own (tests/windows/DecoyBitmaps.rc, a
// 7 x 7 picture), and the editor the DLL makes still has the size of the DLL's background,
// 851 x 311. A DLL that looked its bitmaps up in the program instead (a module handle not
// captured at load) would report the decoy's size.

#include "tests/binary/ModuleFixture.h"
#include "vst2/AEffect.h"

#include <gtest/gtest.h>

namespace plinkwell {
namespace {

TEST(DllOwnBitmaps, TheEditorHasTheSizeOfTheDllsBackgroundNotOfTheHostsBitmap) {
    ASSERT_TRUE(testing::pluginLibrary().loaded()) << testing::pluginLibrary().error();
    auto instance = testing::loadInstance();
    ASSERT_NE(instance, nullptr);
    instance->open();
    ERect* rect = nullptr;
    ASSERT_EQ(instance->dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right - rect->left, 851);
    EXPECT_EQ(rect->bottom - rect->top, 311);
}

} // namespace
} // namespace plinkwell
