// Containers: clicks, drops and the wheel reach the topmost child under the point (the
// last added first, edges included) with the point in the container's coordinates and
// the context's origin moved to the container (getViewAt names that child); a container
// takes no keys itself; drawing goes through the container's own offscreen by default and
// lands at the container's place; ownership and dirty tracking follow the children.

#include "KitFixture.h"

#include <sstream>
#include <string>

using kittest::pixelsMatch;

namespace {

// Each layer has its own colour, so a pixel tells which one painted it last. kPaper is what the
// target context starts with and shows wherever the panel left it untouched.
constexpr CColor kPanelColour{75, 183, 228, 0};
constexpr CColor kChildColour{228, 189, 31, 0};
constexpr CColor kPaper{1, 2, 3, 0};

// A view that records the events it gets and fills its rectangle when drawn.
class ProbeView : public CView {
public:
    // The view keeps a reference to the log and writes to it even while being destroyed, so the
    // log has to outlive every probe.
    ProbeView(const CRect& size, std::string name, std::vector<std::string>& log)
        : CView(size), name(std::move(name)), log(log) {}
    ~ProbeView() override { log.push_back(name + " deleted"); }

    void draw(CDrawContext* context) override {
        ++draws;
        context->setFillColor(colour);
        // fillRect leaves out the left column and top row of the rectangle it gets, so both are
        // moved out by one. A probe at (5, 5, 25, 25) then paints columns and rows 5 to 24.
        context->fillRect(CRect(size.left - 1, size.top - 1, size.right, size.bottom));
        // Without this the probe would stay dirty after drawing, and the container, which is dirty
        // when a child is, could not be expected to come out clean.
        setDirty(false);
    }
    void mouse(CDrawContext* context, CPoint& where) override {
        log.push_back(event("mouse", where));
        // (-1, -1) stands for a missing context; no test expects that offset, so a null context
        // cannot pass for a correct one.
        offsetDuringMouse = context != nullptr ? context->getOffset() : CPoint(-1, -1);
    }
    long onKeyDown(VstKeyCode&) override {
        log.push_back(name + " key");
        return keyAnswer;
    }
    // The drop is logged before the answer is given, so a refused drop leaves an entry too.
    bool onDrop(void**, long, long, CPoint& where) override {
        log.push_back(event("drop", where));
        return acceptDrop;
    }
    bool onWheel(CDrawContext*, const CPoint& where, float) override {
        log.push_back(event("wheel", where));
        return true;
    }
    bool attached(CView* parent) override {
        log.push_back(name + " attached");
        return CView::attached(parent);
    }
    bool removed(CView* parent) override {
        log.push_back(name + " removed");
        return CView::removed(parent);
    }

    // Builds entries such as "top mouse 20,20". The tests compare these strings literally, so a
    // change of format has to be made in the expectations as well.
    std::string event(const char* what, const CPoint& where) const {
        std::ostringstream text;
        text << name << ' ' << what << ' ' << where.h << ',' << where.v;
        return text.str();
    }

    std::string name;
    std::vector<std::string>& log;
    CColor colour = kChildColour;
    // -1 means the key was not used. Tests set 1 to make a probe claim any key it is offered.
    long keyAnswer = -1;
    bool acceptDrop = true;
    int draws = 0;
    CPoint offsetDuringMouse;
};

// Every test starts with a 100 x 80 frame holding one 60 x 50 panel at (10, 20), with two probes
// in it. The frame owns the views, and the log is a member of the fixture, so it is still there
// when TearDown destroys them.
class ContainerTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame = new CFrame(CRect(0, 0, 100, 80), nullptr, nullptr, plinkwell::createHeadlessWindow);
        // The horizontal and vertical offsets differ, so swapped or missing translation shows up
        // in the logged points: frame (30, 40) is local (20, 20).
        panel = new CViewContainer(CRect(10, 20, 70, 70), frame);
        panel->setBackgroundColor(kPanelColour);
        // Two overlapping children: "top" is added last, so it is hit first.
        bottom = new ProbeView(CRect(5, 5, 25, 25), "bottom", log);
        // The two probes share the square from 15 to 25 in both directions; local (20, 20) lies in
        // it and serves as the contested point.
        top = new ProbeView(CRect(15, 15, 35, 35), "top", log);
        panel->addView(bottom);
        panel->addView(top);
        frame->addView(panel);
        // Adding the children has already logged their "attached" entries; each test should see
        // just what it causes itself.
        log.clear();
    }
    // Deleting the frame releases the panel and the probes with it. A test that deletes the frame
    // itself must set the pointer to null, which makes this a no-op.
    void TearDown() override { delete frame; }

    // Takes a point in the frame's coordinates, by value, so callers can pass temporaries although
    // mouse() wants a modifiable reference.
    void click(CPoint where) { frame->mouse(nullptr, where); }

    std::vector<std::string> log;
    CFrame* frame = nullptr;
    CViewContainer* panel = nullptr;
    ProbeView* bottom = nullptr;
    ProbeView* top = nullptr;
};

TEST_F(ContainerTest, ClickGoesToTheLastAddedChildUnderThePointInLocalCoordinates) {
    click(CPoint(10 + 20, 20 + 20)); // local (20, 20): both children contain it
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "top mouse 20,20");
    EXPECT_EQ(top->offsetDuringMouse, CPoint(10, 20)) << "the context's origin is the panel's";
    EXPECT_EQ(frame->backingContext()->getOffset(), CPoint(0, 0)) << "and is restored after";
}

TEST_F(ContainerTest, HitsIncludeTheRightAndBottomEdges) {
    struct Case {
        CPoint local;
        const char* expected;
    };
    const Case cases[] = {
        {{35, 35}, "top mouse 35,35"},    // exactly at top's right and bottom
        {{25, 10}, "bottom mouse 25,10"}, // bottom's right edge, outside top
        {{5, 5}, "bottom mouse 5,5"},     // bottom's top-left corner
        {{36, 20}, nullptr},              // just outside both
    };
    for (const Case& c : cases) {
        log.clear();
        click(CPoint(10 + c.local.h, 20 + c.local.v));
        if (c.expected == nullptr) {
            // The streamed text is evaluated only when the check fails, so front() is never called
            // on an empty log.
            EXPECT_TRUE(log.empty()) << c.local.h << "," << c.local.v << ": " << log.front();
        } else {
            ASSERT_EQ(log.size(), 1u) << c.local.h << "," << c.local.v;
            EXPECT_EQ(log[0], c.expected);
        }
    }
}

TEST_F(ContainerTest, DisabledChildrenAreSkippedForTheOneBelow) {
    top->setMouseEnabled(false);
    click(CPoint(30, 40)); // local (20, 20)
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "bottom mouse 20,20");
}

TEST_F(ContainerTest, TakesNoKeyItselfAndPassesNoneToChildrenNobodyPointsAt) {
    // Keys are the frame's to route, to the view under the pointer or with key focus.
    top->keyAnswer = 1;
    // Both probes would now claim the key if asked, so -1 from the panel together with an empty
    // log proves that neither was.
    bottom->keyAnswer = 1;
    VstKeyCode key{0, VKEY_UP, 0};
    EXPECT_EQ(panel->onKeyDown(key), -1);
    EXPECT_EQ(panel->onKeyUp(key), -1);
    EXPECT_TRUE(log.empty()) << log.front();
}

TEST_F(ContainerTest, GetViewAtFindsTheChildAClickReachesAndDeepTheInnermostView) {
    // A container of its own over the corner of "top", added last, with one child.
    auto* inner = new CViewContainer(CRect(30, 30, 55, 50), frame);
    // The probe's rectangle is relative to the inner container: (2, 2) there is (32, 32) in the
    // panel. Panel point (33, 33) therefore hits it, while (50, 45) becomes (20, 15) and misses
    // it.
    auto* deep = new ProbeView(CRect(2, 2, 10, 10), "deep", log);
    inner->addView(deep);
    panel->addView(inner);
    struct Case {
        const char* what;
        CPoint local;
        bool topEnabled;
        const CView* shallow;
        const CView* innermost;
    };
    const Case cases[] = {
        {"both overlapping children: the last added", {20, 20}, true, top, top},
        {"top disabled: the one below", {20, 20}, false, bottom, bottom},
        {"bottom alone", {10, 10}, true, bottom, bottom},
        {"the inner container's child", {33, 33}, true, inner, deep},
        {"the inner container where it has no child", {50, 45}, true, inner, inner},
        {"no child", {58, 20}, true, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        top->setMouseEnabled(c.topEnabled);
        EXPECT_EQ(panel->getViewAt(c.local), c.shallow);
        EXPECT_EQ(panel->getViewAt(c.local, true), c.innermost);
        const CPoint inFrame(10 + c.local.h, 20 + c.local.v);
        // The frame answers with the innermost view without being asked for a deep search. Where
        // no child is hit, the point still lies in the panel, so the panel itself is the answer.
        EXPECT_EQ(frame->getViewAt(inFrame), c.innermost != nullptr ? c.innermost : panel);
    }
    top->setMouseEnabled(true);
}

TEST_F(ContainerTest, DropsUseTheMouseableAreaAndStopAtTheFirstTaker) {
    // The point (20, 20) is still inside top's rectangle but no longer in its mouseable area, so
    // the drop has to pass top by.
    top->setMouseableArea(CRect(30, 30, 35, 35));
    CPoint where(10 + 20, 20 + 20); // local (20, 20): only bottom's area now
    EXPECT_TRUE(frame->onDrop(nullptr, 1, kDropFiles, where));
    EXPECT_EQ(log, (std::vector<std::string>{"bottom drop 20,20"}));
    log.clear();
    bottom->acceptDrop = false;
    EXPECT_FALSE(frame->onDrop(nullptr, 1, kDropFiles, where));
    EXPECT_EQ(where, CPoint(30, 40)) << "the caller's point is not changed";
}

TEST_F(ContainerTest, WheelGoesToTheChildUnderTheCurrentPointer) {
    // The pointer is at local (8, 8), over bottom alone, while the wheel call below passes (0, 0),
    // which is outside the panel. A wheel event routed by its argument would reach no probe.
    kittest::headless(*frame).setPointer(CPoint(10 + 8, 20 + 8));
    EXPECT_TRUE(frame->onWheel(nullptr, CPoint(0, 0), 1));
    EXPECT_EQ(log, (std::vector<std::string>{"bottom wheel 8,8"}));
}

TEST_F(ContainerTest, DrawsBackgroundAndChildrenThroughItsOffscreenAtItsPlace) {
    ASSERT_TRUE(panel->getDrawInOffscreen()) << "on by default";
    COffscreenContext target(frame, 100, 80, kPaper);
    panel->draw(&target);
    EXPECT_TRUE(pixelsMatch(target, [](long x, long y) {
        const long lx = x - 10;
        const long ly = y - 20;
        // The panel covers columns 10 to 69 and rows 20 to 69. Right and bottom are exclusive when
        // drawing, whereas mouse hits include them.
        if (lx < 0 || ly < 0 || lx >= 60 || ly >= 50) {
            return kPaper;
        }
        if ((lx >= 5 && lx < 25 && ly >= 5 && ly < 25) ||
            (lx >= 15 && lx < 35 && ly >= 15 && ly < 35)) {
            return kChildColour;
        }
        return kPanelColour; // the offscreen starts in the background colour, row 0 included
    }));
    EXPECT_FALSE(panel->isDirty());
}

TEST_F(ContainerTest, WithoutOffscreenDrawsChildrenShiftedIntoTheParentContext) {
    panel->setDrawInOffscreen(false);
    panel->setTransparency(true); // no background at all
    COffscreenContext target(frame, 100, 80, kPaper);
    // A target offset that is not zero shows that the panel adds its own origin to it instead of
    // replacing it: 1 + 10 and 1 + 20 give the 11 and 21 subtracted below.
    target.setOffset(CPoint(1, 1));
    panel->draw(&target);
    EXPECT_EQ(target.getOffset(), CPoint(1, 1)) << "restored";
    EXPECT_TRUE(pixelsMatch(target, [](long x, long y) {
        const long lx = x - 11;
        const long ly = y - 21;
        if ((lx >= 5 && lx < 25 && ly >= 5 && ly < 25) ||
            (lx >= 15 && lx < 35 && ly >= 15 && ly < 35)) {
            return kChildColour;
        }
        return kPaper;
    }));
}

TEST_F(ContainerTest, DrawRectRedrawsOnlyChildrenThatOverlapTheArea) {
    COffscreenContext target(frame, 100, 80, kPaper);
    panel->draw(&target);
    // The full draw above has already drawn each probe, so the checks compare with these counts
    // rather than with zero.
    const int bottomDraws = bottom->draws;
    const int topDraws = top->draws;
    // The area is in the parent's coordinates. Locally it runs from 40 to 50, past top's edge at
    // 35; the second area runs from 30 to 40 and meets top but not bottom, which ends at 25.
    panel->drawRect(&target, CRect(10 + 40, 20 + 40, 10 + 50, 20 + 50)); // clear of both
    EXPECT_EQ(bottom->draws, bottomDraws);
    EXPECT_EQ(top->draws, topDraws);
    panel->drawRect(&target, CRect(10 + 30, 20 + 30, 10 + 40, 20 + 40)); // only top's corner
    EXPECT_EQ(bottom->draws, bottomDraws);
    EXPECT_EQ(top->draws, topDraws + 1);
}

TEST_F(ContainerTest, IsDirtyWhenAnyChildIsAndUpdateRedrawsTheWhole) {
    COffscreenContext target(frame, 100, 80, kPaper);
    panel->draw(&target);
    EXPECT_FALSE(panel->isDirty());
    panel->update(&target);
    EXPECT_EQ(bottom->draws, 1) << "nothing dirty, nothing drawn";
    top->setDirty();
    EXPECT_TRUE(panel->isDirty());
    panel->update(&target);
    // Only top was marked dirty, yet bottom is drawn again too: a dirty child costs a redraw of
    // all its siblings.
    EXPECT_EQ(bottom->draws, 2) << "the whole container is redrawn";
    EXPECT_EQ(top->draws, 2);
}

TEST_F(ContainerTest, AddViewAttachesAndMarksDirtyRemovalDetachesAndReleases) {
    auto* extra = new ProbeView(CRect(0, 0, 5, 5), "extra", log);
    // The new view starts with one reference, and this makes two. Adding and then removing it uses
    // up the creator's, which leaves the one checked below, and forget() drops that and deletes
    // the view.
    extra->remember(); // keep it alive to look at it after removal
    panel->addView(extra);
    EXPECT_EQ(log, (std::vector<std::string>{"extra attached"}));
    EXPECT_TRUE(extra->isDirty());
    EXPECT_EQ(extra->getFrame(), frame);
    EXPECT_EQ(extra->getParentView(), panel);
    log.clear();
    panel->removeView(extra);
    EXPECT_EQ(log, (std::vector<std::string>{"extra removed"}));
    EXPECT_EQ(extra->getNbReference(), 1);
    EXPECT_FALSE(panel->isChild(extra));
    extra->forget();
    EXPECT_EQ(log.back(), "extra deleted");
}

TEST_F(ContainerTest, RemovingTheFramesEditViewClearsIt) {
    frame->setEditView(top);
    // Nobody else holds a reference to top, so removal deletes it; an edit view left in the frame
    // would be a dangling pointer.
    panel->removeView(top);
    EXPECT_EQ(frame->getEditView(), nullptr);
}

TEST_F(ContainerTest, DestroyingTheFrameReleasesEveryView) {
    delete frame;
    // Keeps TearDown from deleting the frame a second time.
    frame = nullptr;
    // Children go in the order they were added, and each is told of its removal before its last
    // reference is dropped.
    EXPECT_EQ(log, (std::vector<std::string>{"bottom removed", "bottom deleted", "top removed",
                                             "top deleted"}));
}

TEST(ContainerFrame, ChildrenOfAContainerMadeWithoutAFrameGetItWhenItJoinsOne) {
    CFrame frame(CRect(0, 0, 50, 50), nullptr, nullptr, plinkwell::createHeadlessWindow);
    // Made without a frame, so the child added next has none to take over. Joining the frame later
    // has to pass it down to views already inside.
    auto* outer = new CViewContainer(CRect(0, 0, 40, 40), nullptr);
    auto* inner = new CView(CRect(1, 1, 5, 5));
    outer->addView(inner);
    EXPECT_EQ(inner->getFrame(), nullptr);
    frame.addView(outer);
    EXPECT_EQ(outer->getFrame(), &frame);
    EXPECT_EQ(inner->getFrame(), &frame);
}

} // namespace
