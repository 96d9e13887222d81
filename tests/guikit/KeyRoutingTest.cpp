// Where the frame sends a key: to the view under the pointer, and when that one takes none,
// to the key focus (the edit view, else the view the last click reached), and to nothing
// else; with a modal view up, to it alone. Two panels of controls, as the editor has them:
// a key must never reach a control that the user neither points at nor clicked last.

#include "KitFixture.h"

#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// A control that records the keys it is offered and answers as told (1: used, -1: not).
class KeyProbe : public CView {
public:
    KeyProbe(const CRect& size, std::string name, Log& log, long answer)
        : CView(size), name(std::move(name)), log(log), answer(answer) {}
    long onKeyDown(VstKeyCode&) override {
        log.push_back(name + " down");
        return answer;
    }
    long onKeyUp(VstKeyCode&) override {
        log.push_back(name + " up");
        return answer;
    }

private:
    std::string name;
    Log& log;
    long answer;
};

constexpr long kUsed = 1;
constexpr long kUnused = -1;

// Window coordinates of the places the cases point at and click on. The left panel spans
// (10, 10)..(90, 90), the right one (110, 10)..(190, 90).
constexpr CPoint kOnA(20, 20);       // control "a", left panel
constexpr CPoint kOnCaption(20, 55); // "caption", left panel: takes no keys
constexpr CPoint kOnPanel(60, 80);   // the left panel, no child there
constexpr CPoint kOnB(20 + 100, 20); // control "b", right panel
constexpr CPoint kOutside(100, 95);  // the frame's background, no view
constexpr CPoint kNowhere(-10, -10); // a click there reaches nothing

class KeyRouting : public ::testing::Test {
protected:
    void SetUp() override {
        frame =
            new CFrame(CRect(0, 0, 200, 100), nullptr, nullptr, plinkwell::createHeadlessWindow);
        left = new CViewContainer(CRect(10, 10, 90, 90), frame);
        a = new KeyProbe(CRect(5, 5, 35, 35), "a", log, kUsed);
        left->addView(a);
        left->addView(new KeyProbe(CRect(5, 40, 35, 50), "caption", log, kUnused));
        right = new CViewContainer(CRect(110, 10, 190, 90), frame);
        right->addView(new KeyProbe(CRect(5, 5, 35, 35), "b", log, kUsed));
        // Added last: where a key went when nothing told the frame otherwise.
        right->addView(new KeyProbe(CRect(40, 5, 70, 35), "c", log, kUsed));
        frame->addView(left);
        frame->addView(right);
    }
    void TearDown() override { delete frame; }

    void click(CPoint where) { frame->mouse(nullptr, where); }
    void pointAt(CPoint where) { kittest::headless(*frame).setPointer(where); }
    long keyDown() {
        VstKeyCode up{0, VKEY_UP, 0};
        return frame->onKeyDown(up);
    }

    Log log;
    CFrame* frame = nullptr;
    CViewContainer* left = nullptr;
    CViewContainer* right = nullptr;
    KeyProbe* a = nullptr;
};

struct RouteCase {
    const char* what;
    bool clicked;
    CPoint clickAt;
    CPoint pointer;
    Log offered;
    long answer;
};

TEST_F(KeyRouting, AKeyGoesToTheViewUnderThePointerElseToTheOneLastClickedElseNowhere) {
    // "on": where the pointer is when the key comes. "keyless": the caption, which takes no
    // keys; "gap": the left panel where it has no child; "no view": the frame's background.
    const RouteCase cases[] = {
        {"none clicked, on a", false, {}, kOnA, {"a down"}, kUsed},
        {"none clicked, on b, in the other panel", false, {}, kOnB, {"b down"}, kUsed},
        {"none clicked, on keyless", false, {}, kOnCaption, {"caption down"}, kUnused},
        {"none clicked, on the gap", false, {}, kOnPanel, {}, kUnused},
        {"none clicked, on no view", false, {}, kOutside, {}, kUnused},
        {"a clicked, on the gap", true, kOnA, kOnPanel, {"a down"}, kUsed},
        {"a clicked, on no view", true, kOnA, kOutside, {"a down"}, kUsed},
        {"a clicked, on b", true, kOnA, kOnB, {"b down"}, kUsed},
        {"a clicked, on keyless", true, kOnA, kOnCaption, {"caption down", "a down"}, kUsed},
        {"a clicked, on a itself", true, kOnA, kOnA, {"a down"}, kUsed},
        {"the gap clicked", true, kOnPanel, kOutside, {}, kUnused},
        {"keyless clicked", true, kOnCaption, kOutside, {"caption down"}, kUnused},
    };
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.what);
        click(kNowhere); // forget any earlier click
        if (c.clicked)
            click(c.clickAt);
        pointAt(c.pointer);
        log.clear();
        EXPECT_EQ(keyDown(), c.answer);
        EXPECT_EQ(log, c.offered);
    }
    click(kOnA);
    click(kNowhere);
    pointAt(kOutside);
    log.clear();
    EXPECT_EQ(keyDown(), kUnused) << "a click on no view leaves no key focus";
    EXPECT_EQ(log, Log{});
}

TEST_F(KeyRouting, KeyUpTakesTheSameRoute) {
    click(kOnA);
    pointAt(kOnCaption);
    log.clear();
    VstKeyCode up{0, VKEY_UP, 0};
    EXPECT_EQ(frame->onKeyUp(up), kUsed);
    EXPECT_EQ(log, (Log{"caption up", "a up"}));
}

TEST_F(KeyRouting, TheEditViewHasTheKeysBeforeTheViewLastClicked) {
    // A knob makes itself the edit view when it is clicked; any other view can be given
    // key focus the same way.
    click(kOnA);
    frame->setEditView(frame->getViewAt(kOnB));
    pointAt(kOnPanel);
    log.clear();
    EXPECT_EQ(keyDown(), kUsed);
    EXPECT_EQ(log, Log{"b down"});
}

TEST_F(KeyRouting, AModalViewTakesEveryKeyWhileItIsUp) {
    auto* modal = new KeyProbe(CRect(0, 0, 10, 10), "modal", log, kUnused);
    ASSERT_TRUE(frame->setModalView(modal));
    click(kOnA); // the modal view takes the click too
    pointAt(kOnB);
    log.clear();
    EXPECT_EQ(keyDown(), kUnused);
    EXPECT_EQ(log, Log{"modal down"});
    frame->setModalView(nullptr);
    modal->forget();
    log.clear();
    pointAt(kOutside);
    EXPECT_EQ(keyDown(), kUnused) << "the click the modal view took left no focus";
    EXPECT_EQ(log, Log{});
}

TEST_F(KeyRouting, AClickedViewThatLeavesTheFrameHasNoKeysAnyMore) {
    // The address sanitizer sees a key sent to a view that is gone.
    struct Leaving {
        const char* what;
        CPoint clickAt;
        bool wholePanel;
    };
    const Leaving cases[] = {{"the control itself", kOnA, false},
                             {"the panel holding it", kOnB, true}};
    for (const Leaving& c : cases) {
        SCOPED_TRACE(c.what);
        click(c.clickAt);
        CView* clicked = frame->getViewAt(c.clickAt);
        ASSERT_EQ(frame->getLastClickedView(), clicked);
        if (c.wholePanel)
            frame->removeView(right);
        else
            left->removeView(clicked);
        EXPECT_EQ(frame->getLastClickedView(), nullptr);
        pointAt(kOutside);
        log.clear();
        EXPECT_EQ(keyDown(), kUnused);
        EXPECT_EQ(log, Log{});
    }
}

TEST_F(KeyRouting, GetViewAtNamesTheInnermostViewAClickThereReaches) {
    struct Where {
        CPoint point;
        const char* expected; // the probe's name; null for a panel or no view
        const CView* view;
    };
    const Where places[] = {
        {kOnA, "a", nullptr},         {kOnCaption, "caption", nullptr},
        {kOnB, "b", nullptr},         {kOnPanel, nullptr, left},
        {kOutside, nullptr, nullptr}, {CPoint(10 + 35, 10 + 35), "a", nullptr}, // a's corner
    };
    for (const Where& place : places) {
        SCOPED_TRACE(std::to_string(place.point.h) + ", " + std::to_string(place.point.v));
        CView* found = frame->getViewAt(place.point);
        if (place.expected == nullptr) {
            EXPECT_EQ(found, place.view);
            continue;
        }
        ASSERT_NE(found, nullptr);
        log.clear();
        VstKeyCode key{};
        found->onKeyDown(key);
        EXPECT_EQ(log, Log{std::string(place.expected) + " down"});
    }
}

} // namespace
