// The frame: edit-view rules (a click takes focus away, drops are refused while a view
// holds it or a modal view is up), idle redrawing only what is dirty and only after the
// first draw, what the window is told to show, and a headless PNG of the frame. Where keys
// go is in KeyRoutingTest.

#include "KitFixture.h"

#if !defined(_WIN32)
#include <cairo.h>
#endif

#include <cstdio>

namespace {

// Drives a frame on a headless window and checks where clicks, drops, focus, wheel turns and
// repaints end up. The fixture builds a 60 by 40 frame with a grey background and two counting
// views side by side, with a gap between them. Tests call the frame directly, then read the views'
// counters, the pixels of the backing context and the window's record of what was presented.
// Several repaint tests first paint the backing black, so that any pixel drawn again stands out
// from one left alone. The views count across a whole test, so checks made after earlier drawing
// or clicks compare against values saved beforehand.
constexpr CColor kBackground{128, 128, 128, 0};
constexpr CColor kViewColour{200, 10, 10, 0};

// Records each call it gets and paints itself in one flat colour, so a test can tell from counters
// and from pixels whether the frame reached it.
class CountingView : public CView {
public:
    explicit CountingView(const CRect& size) : CView(size) {}
    void draw(CDrawContext* context) override {
        ++draws;
        context->setFillColor(kViewColour);
        // A fill leaves out the left and top edge of its rectangle, hence the minus one. For the
        // view at 5, 5, 25, 25 this paints pixels 5 to 24 both ways, so the corner pixel (5, 5)
        // has the view's colour.
        context->fillRect(CRect(size.left - 1, size.top - 1, size.right, size.bottom));
        // Clears the flag that makes idle redraw the view. Left set, it would make an idle with no
        // new change draw and present again.
        setDirty(false);
    }
    void looseFocus(CDrawContext*) override { ++focusLost; }
    bool onDrop(void**, long, long, CPoint&) override {
        ++drops;
        return true;
    }
    void mouse(CDrawContext*, CPoint& where) override {
        ++clicks;
        lastClick = where;
    }
    int clicks = 0;
    CPoint lastClick;
    int draws = 0;
    int focusLost = 0;
    int drops = 0;
};

// The left view paints x 5 to 24 and the right one x 30 to 49, both over y 5 to 24. The pixels
// between and below them show the background.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame = new CFrame(CRect(0, 0, 60, 40), nullptr, nullptr, plinkwell::createHeadlessWindow);
        background = new CBitmap(60, 40);
        for (long y = 0; y < 40; ++y) {
            for (long x = 0; x < 60; ++x) {
                background->setPixel(x, y, kBackground);
            }
        }
        // The fixture keeps its own reference to the bitmap beside the frame's use of it, and
        // gives it up in TearDown only after the frame is deleted.
        frame->setBackground(background);
        left = new CountingView(CRect(5, 5, 25, 25));
        right = new CountingView(CRect(30, 5, 50, 25));
        // From here the views go with the frame; no test releases them itself. A view passed to
        // setModalView is different: the test that made it calls forget on it.
        frame->addView(left);
        frame->addView(right);
    }
    void TearDown() override {
        delete frame;
        background->forget();
    }
    plinkwell::HeadlessWindow& window() { return kittest::headless(*frame); }

    CFrame* frame = nullptr;
    CBitmap* background = nullptr;
    CountingView* left = nullptr;
    CountingView* right = nullptr;
};

// The drop is aimed at the left view while the right one has the focus, so the refusal depends on
// the frame's state and not on the view under the pointer.
TEST_F(FrameTest, DropsAreRefusedWhileAViewHoldsKeyFocusUntilTheNextClick) {
    CPoint onLeft(10, 10);
    frame->setEditView(right);
    EXPECT_FALSE(frame->onDrop(nullptr, 1, kDropFiles, onLeft));
    EXPECT_EQ(left->drops, 0);
    // This point lies in neither view: a click that hits nothing still ends the focus.
    CPoint elsewhere(55, 35);
    frame->mouse(nullptr, elsewhere);
    EXPECT_EQ(frame->getEditView(), nullptr);
    EXPECT_EQ(right->focusLost, 1);
    EXPECT_TRUE(frame->onDrop(nullptr, 1, kDropFiles, onLeft));
    EXPECT_EQ(left->drops, 1);
}

TEST_F(FrameTest, DropsAreRefusedWhileAModalViewIsUp) {
    auto* modal = new CountingView(CRect(0, 0, 10, 10));
    ASSERT_TRUE(frame->setModalView(modal));
    CPoint onLeft(10, 10);
    EXPECT_FALSE(frame->onDrop(nullptr, 1, kDropFiles, onLeft));
    EXPECT_FALSE(frame->setModalView(left)) << "one modal view at a time";
    // Taking the modal view down lets drops through again, and it must happen before the test
    // releases the view.
    frame->setModalView(nullptr);
    EXPECT_TRUE(frame->onDrop(nullptr, 1, kDropFiles, onLeft));
    modal->forget();
}

// Hit testing counts the right and bottom edges as inside, one pixel further than the views paint.
// The left view paints up to x 24, yet a click at x 25 is its own, while x 27 lies in the gap and
// reaches nobody.
TEST_F(FrameTest, ClickGoesToTheTopmostEnabledViewItHitsIncludingRightAndBottomEdges) {
    // A view over the right one, added last: it is hit first where the two overlap.
    auto* cover = new CountingView(CRect(40, 15, 55, 30));
    frame->addView(cover);
    struct ClickCase {
        const char* name;
        CPoint where;
        bool coverEnabled;
        CountingView* expected; // null: nobody
    };
    const ClickCase cases[] = {
        {"overlap, top view first", CPoint(45, 20), true, cover},
        {"overlap, top view disabled", CPoint(45, 20), false, right},
        {"left view's right edge", CPoint(25, 10), true, left},
        {"left view's bottom-right corner", CPoint(25, 25), true, left},
        {"between the views", CPoint(27, 10), true, nullptr},
        {"the cover alone, below the right view", CPoint(52, 29), true, cover},
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.name);
        cover->setMouseEnabled(c.coverEnabled);
        // Clicks add up over the cases, so each case is judged by the increase: one for the
        // expected view, none for the others.
        const int before[] = {left->clicks, right->clicks, cover->clicks};
        CPoint where = c.where;
        frame->mouse(nullptr, where);
        CountingView* views[] = {left, right, cover};
        for (int i = 0; i < 3; ++i) {
            const int expectedClicks = before[i] + (views[i] == c.expected ? 1 : 0);
            EXPECT_EQ(views[i]->clicks, expectedClicks) << "view " << i;
        }
        if (c.expected != nullptr) {
            EXPECT_EQ(c.expected->lastClick, c.where) << "top-level views get frame coordinates";
        }
    }
}

TEST_F(FrameTest, ModalViewTakesEveryClickWhileItIsUp) {
    auto* modal = new CountingView(CRect(0, 0, 10, 10));
    ASSERT_TRUE(frame->setModalView(modal));
    CPoint onLeft(10, 10);
    frame->mouse(nullptr, onLeft);
    // Far outside the modal view's 10 by 10 area, and still counted by it, so position plays no
    // part while it is up.
    CPoint outside(55, 35);
    frame->mouse(nullptr, outside);
    EXPECT_EQ(modal->clicks, 2);
    EXPECT_EQ(left->clicks, 0);
    frame->setModalView(nullptr);
    frame->mouse(nullptr, onLeft);
    EXPECT_EQ(left->clicks, 1);
    modal->forget();
}

TEST_F(FrameTest, ReplacingTheEditViewTellsTheOldOneItLostFocus) {
    frame->setEditView(left);
    frame->setEditView(left);
    EXPECT_EQ(left->focusLost, 0) << "setting the same view again changes nothing";
    frame->setEditView(right);
    EXPECT_EQ(left->focusLost, 1);
    EXPECT_EQ(frame->getEditView(), right);
}

// The view is marked dirty on purpose: without a first draw, even pending work must neither paint
// nor present.
TEST_F(FrameTest, IdleDoesNothingBeforeTheFirstDraw) {
    left->setDirty();
    frame->idle();
    EXPECT_EQ(left->draws, 0);
    EXPECT_EQ(window().presentCount(), 0);
}

TEST_F(FrameTest, DrawPaintsBackgroundThenViewsAndShowsTheWholeFrame) {
    frame->draw();
    EXPECT_EQ(window().presentCount(), 1);
    EXPECT_EQ(window().lastPresented(), CRect(0, 0, 60, 40));
    CDrawContext* backing = frame->backingContext();
    EXPECT_EQ(backing->getPixel(0, 0), kBackground);
    EXPECT_EQ(backing->getPixel(5, 5), kViewColour);
    EXPECT_EQ(backing->getPixel(27, 10), kBackground);
}

TEST_F(FrameTest, IdleRedrawsOnlyWhenSomethingIsDirtyAndShowsJustThatArea) {
    frame->draw();
    const int leftDraws = left->draws;
    const int rightDraws = right->draws;
    const long presents = window().presentCount();
    frame->idle();
    EXPECT_EQ(left->draws, leftDraws);
    EXPECT_EQ(window().presentCount(), presents) << "nothing changed, nothing shown";
    // Only the right view is marked, so its draw count rises by one and the presented area is
    // exactly its rectangle.
    right->setDirty();
    frame->idle();
    EXPECT_EQ(left->draws, leftDraws);
    EXPECT_EQ(right->draws, rightDraws + 1);
    EXPECT_EQ(window().presentCount(), presents + 1);
    EXPECT_EQ(window().lastPresented(), CRect(30, 5, 50, 25));
}

// A control's drag loop idles while the click still has the frame's context shifted and
// clipped to the control's container; idle must draw from the frame's own origin and hand
// the context back as the drag left it.
TEST_F(FrameTest, IdleInsideAShiftedClickDrawsAtTheFramesOriginAndRestoresTheShift) {
    frame->draw();
    CDrawContext* backing = frame->backingContext();
    backing->setFillColor(kBlackCColor);
    // Blackens x 0 to 27, which covers the left view but stops short of the right one at x 30. The
    // right view's pixel can therefore still show its old colour afterwards.
    backing->fillRect(CRect(-1, -1, 28, 40)); // spoil the left view's area
    left->setDirty();
    const CPoint clickOffset(30, 5); // a click inside the right view
    const CRect clickClip(30, 5, 50, 25);
    // With this shift left in force, the left view would be drawn from (35, 10) instead of (5, 5),
    // and pixel (10, 10) would stay black.
    backing->setOffset(clickOffset);
    backing->setClipRect(clickClip);
    frame->idle();
    EXPECT_EQ(backing->getPixel(10, 10), kViewColour) << "left view redrawn in place";
    EXPECT_EQ(backing->getPixel(40, 10), kViewColour) << "right view untouched";
    EXPECT_EQ(backing->getOffset().h, clickOffset.h);
    EXPECT_EQ(backing->getOffset().v, clickOffset.v);
    EXPECT_EQ(backing->getClipRect(), clickClip);
}

// The host's wheel can come while a drag loop idles (a host that runs its own events
// inside audioMasterIdle): the wheel's redraw must land at the control's place, not at the
// place shifted once more by the clicked control's container.
TEST_F(FrameTest, WheelInsideAShiftedClickDrawsAtTheFramesOriginAndRestoresTheShift) {
    // A control that redraws itself at once when the wheel turns it, as the editor's
    // listener makes controls do.
    class WheelView : public CountingView {
    public:
        using CountingView::CountingView;
        bool onWheel(CDrawContext* context, const CPoint&, float) override {
            draw(context);
            return true;
        }
    };
    auto* panel = new CViewContainer(CRect(30, 25, 60, 40), frame);
    // Makes the panel's child draw straight into the context it is handed, so a wrong shift would
    // show in the backing's pixels.
    panel->setDrawInOffscreen(false);
    panel->addView(new WheelView(CRect(5, 5, 15, 10))); // frame pixels 35..44 x 30..34
    frame->addView(panel);
    frame->draw();
    CDrawContext* backing = frame->backingContext();
    backing->setFillColor(kBlackCColor);
    backing->fillRect(CRect(-1, -1, 60, 40));
    const CPoint clickOffset(30, 5); // a click inside the right view is going on
    const CRect clickClip(0, 0, 60, 40);
    backing->setOffset(clickOffset);
    // The wheel calls below pass a default point; this pointer position, inside the child's
    // pixels, is what leads the wheel to it.
    window().setPointer(CPoint(40, 32));
    EXPECT_TRUE(frame->onWheel(nullptr, CPoint(), 1));
    backing->setOffset(CPoint(0, 0));
    EXPECT_EQ(backing->getPixel(40, 32), kViewColour) << "redrawn in place";
    // The bounds of everything no longer black must equal the child's area, which also proves that
    // nothing else was repainted.
    EXPECT_EQ(kittest::inkBounds(*backing, kBlackCColor), CRect(35, 30, 45, 35));
    // The shift was cleared for the pixel checks, so it is set again before a second wheel turn
    // tests that it comes back.
    backing->setOffset(clickOffset);
    frame->onWheel(nullptr, CPoint(), 1);
    EXPECT_EQ(backing->getOffset(), clickOffset) << "the click's shift is handed back";
    EXPECT_EQ(backing->getClipRect(), clickClip);
}

// Both ways of repainting must cover the whole frame even though the context arrives clipped to
// the right view. Had that clip stayed in force, the three pixels checked, all outside it, would
// remain black.
TEST_F(FrameTest, RepaintsInsideAShiftedClickDrawAtTheFramesOriginAndRestoreTheShift) {
    struct RepaintCase {
        const char* name;
        std::function<void(CFrame&)> repaint;
    };
    const RepaintCase cases[] = {
        {"draw", [](CFrame& f) { f.draw(); }},
        {"drawRect", [](CFrame& f) { f.drawRect(nullptr, CRect(0, 0, 60, 40)); }},
    };
    for (const RepaintCase& c : cases) {
        SCOPED_TRACE(c.name);
        frame->draw();
        CDrawContext* backing = frame->backingContext();
        backing->setFillColor(kBlackCColor);
        backing->fillRect(CRect(-1, -1, 60, 40)); // spoil everything
        const CPoint clickOffset(30, 5);          // a click inside the right view
        const CRect clickClip(30, 5, 50, 25);
        backing->setOffset(clickOffset);
        backing->setClipRect(clickClip);
        c.repaint(*frame);
        EXPECT_EQ(backing->getPixel(2, 30), kBackground) << "background in place";
        EXPECT_EQ(backing->getPixel(10, 10), kViewColour) << "left view in place";
        EXPECT_EQ(backing->getPixel(27, 10), kBackground) << "between the views";
        EXPECT_EQ(backing->getOffset(), clickOffset);
        EXPECT_EQ(backing->getClipRect(), clickClip);
        // The next case blackens the frame through this same context, so a leftover shift or clip
        // would spoil only part of it.
        backing->setOffset(CPoint(0, 0));
        backing->resetClipRect();
    }
}

TEST_F(FrameTest, DrawRectRepaintsTheBackgroundAndOverlappingViewsInsideTheArea) {
    frame->draw();
    CDrawContext* backing = frame->backingContext();
    backing->setFillColor(kBlackCColor);
    backing->fillRect(CRect(-1, -1, 60, 40)); // spoil everything
    // Presents the black fill first, so that the area checked at the end comes from drawRect
    // alone.
    frame->presentChanges();
    // The area ends at x 27, before the right view starts at x 30, so that view must stay black.
    frame->drawRect(nullptr, CRect(0, 0, 28, 40));
    EXPECT_EQ(backing->getPixel(26, 30), kBackground);
    EXPECT_EQ(backing->getPixel(10, 10), kViewColour);
    EXPECT_EQ(backing->getPixel(35, 10), kBlackCColor) << "outside the area";
    EXPECT_EQ(window().lastPresented(), CRect(0, 0, 28, 40));
}

TEST_F(FrameTest, ClickPassesThePressStateToTheFirstButtonQueryOnly) {
    class ButtonProbe : public CView {
    public:
        using CView::CView;
        void mouse(CDrawContext* context, CPoint&) override {
            first = context->getMouseButtons();
            second = context->getMouseButtons();
        }
        // Neither expected answer is -2, so a probe that was never clicked fails the checks.
        long first = -2;
        long second = -2;
    };
    auto* probe = new ButtonProbe(CRect(0, 30, 10, 40));
    frame->addView(probe);
    // The window reports no buttons while the click below carries a press: the first query must
    // give the click's state, the second the window's.
    window().setPointer(CPoint(5, 35), 0); // already released when the view asks
    CPoint where(5, 35);
    frame->mouse(nullptr, where, kLButton | kShift);
    EXPECT_EQ(probe->first, kLButton | kShift);
    EXPECT_EQ(probe->second, 0);
}

#if !defined(_WIN32) // PNG files are written on Linux only
TEST_F(FrameTest, RendersHeadlessIntoAPng) {
    frame->draw();
    const std::string path = ::testing::TempDir() + "kit-frame.png";
    ASSERT_TRUE(frame->backingContext()->writePng(path.c_str()));
    cairo_surface_t* read = cairo_image_surface_create_from_png(path.c_str());
    // Cairo reports a file it cannot read through the surface's status, not through a null
    // pointer, so the status is checked before the size.
    ASSERT_EQ(cairo_surface_status(read), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(read), 60);
    EXPECT_EQ(cairo_image_surface_get_height(read), 40);
    cairo_surface_destroy(read);
    std::remove(path.c_str());
}
#endif

} // namespace
