// The headless window's pointer script and clock, which every drag test relies on.

#include "guikit/HeadlessWindow.h"

#include <gtest/gtest.h>

namespace {

using plinkwell::HeadlessWindow;

TEST(HeadlessWindow, ButtonQueriesStepThroughTheScriptAndLocationReportsTheCurrentState) {
    HeadlessWindow window;
    window.setPointer(CPoint(1, 1));
    // Each button query takes the next queued state, its position included, so the order of the
    // queries below matters.
    window.script({{kLButton, CPoint(5, 6)}, {kLButton | kShift, CPoint(7, 8)}});
    EXPECT_EQ(window.mouseLocation(), CPoint(1, 1)) << "queueing changes nothing yet";
    EXPECT_EQ(window.mouseButtons(), kLButton);
    EXPECT_EQ(window.mouseLocation(), CPoint(5, 6));
    EXPECT_EQ(window.mouseLocation(), CPoint(5, 6)) << "location never advances";
    EXPECT_EQ(window.mouseButtons(), kLButton | kShift);
    EXPECT_EQ(window.mouseLocation(), CPoint(7, 8));
    // With the queue used up the buttons read 0 while the pointer stays at (7, 8), so a loop that
    // polls until release ends.
    EXPECT_EQ(window.mouseButtons(), 0) << "the script ends with a release";
    EXPECT_EQ(window.mouseLocation(), CPoint(7, 8));
    // Two scripted states and the release; the location queries are not counted.
    EXPECT_EQ(window.buttonReads(), 3u);
}

TEST(HeadlessWindow, APointerSetDirectlyHoldsForEveryQuery) {
    HeadlessWindow window;
    // Unlike a script's last state, these buttons are not followed by a release.
    window.setPointer(CPoint(3, 4), kShift);
    EXPECT_EQ(window.mouseButtons(), kShift);
    EXPECT_EQ(window.mouseButtons(), kShift);
    EXPECT_EQ(window.mouseLocation(), CPoint(3, 4));
}

TEST(HeadlessWindow, ClockMovesOnlyBySleepAndAdvance) {
    HeadlessWindow window;
    EXPECT_EQ(window.ticks(), 0u);
    window.sleep(4);
    window.advanceClock(10);
    // 4 slept plus 10 advanced; only the sleep counts towards totalSlept.
    EXPECT_EQ(window.ticks(), 14u);
    EXPECT_EQ(window.totalSlept(), 4u);
}

} // namespace
