// The window session on its own, without an editor: what a close or a frame's retirement
// asked for inside nested events waits for, and when a backend's idle may stand in for the
// host. (The editor's use of it, drags and reopening included, is EditorThreadsTest.)

#include "guikit/WindowSession.h"
#include "guikit/CFrame.h"
#include "guikit/headless/CreateHeadlessWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace plinkwell {
namespace {

using Work = WindowSession::Work;

// A view that says when it goes, to see when a retired frame is deleted.
class WatchedView : public CView {
public:
    explicit WatchedView(bool& gone) : CView(CRect(0, 0, 10, 10)), gone(gone) {}
    ~WatchedView() override { gone = true; }

private:
    bool& gone;
};

struct DeferredCase {
    const char* what;
    bool cancelInside; // an open inside the event cancels the close
    int closesAfter;
};

TEST(WindowSession, ACloseOrRetiredFrameInsideNestedEventsWaitsForTheOutermostEvent) {
    const DeferredCase cases[] = {{"close deferred", false, 1}, {"then reopened", true, 0}};
    for (const DeferredCase& c : cases) {
        SCOPED_TRACE(c.what);
        int closes = 0;
        bool closedInside = false, frameGoneInside = false, pointerBackInside = false;
        bool frameGone = false;
        WindowSession session([&closes] { ++closes; });
        auto* frame = new CFrame(CRect(0, 0, 20, 20), nullptr, nullptr, createHeadlessWindow);
        frame->addView(new WatchedView(frameGone));
        {
            const Work outer(session, Work::windowEvent);
            ASSERT_TRUE(outer);
            {
                const Work inner(session, Work::windowEvent); // the frame's own event nests
                const Work request(session, Work::hostRequest);
                session.deferClose();
                session.retire(frame);
                if (c.cancelInside)
                    session.cancelDeferredClose();
            }
            closedInside = closes != 0;
            frameGoneInside = frameGone;
            pointerBackInside = !session.isPointerAbandoned();
        }
        EXPECT_FALSE(closedInside) << "the close came before the outermost event ended";
        EXPECT_FALSE(frameGoneInside) << "the frame went while an event still ran";
        EXPECT_FALSE(pointerBackInside) << "a drag of the closing window would go on";
        EXPECT_EQ(closes, c.closesAfter);
        EXPECT_TRUE(frameGone) << "the retired frame outlived the event";
        EXPECT_FALSE(session.isPointerAbandoned()) << "the next window would read no buttons";
    }
}

TEST(WindowSession, ABackendMayIdleOnlyAfterTheHostWasSilentForTheKitsSilence) {
    using Clock = WindowSession::Clock;
    const auto silence = std::chrono::milliseconds(hostSilenceMs);
    const auto tick = std::chrono::milliseconds(1);
    WindowSession session(nullptr);
    session.noteHostVisit();
    const Clock::time_point visit = session.lastHostVisit();
    EXPECT_FALSE(session.hostIsSilent(visit + silence - tick));
    EXPECT_TRUE(session.hostIsSilent(visit + silence));

    // Visits made inside a backend's idle, nested or not, leave the host's record alone, and
    // the thread is the host's again once the outer scope ends.
    std::this_thread::sleep_for(tick);
    {
        const WindowSession::BackendIdle backend;
        { const WindowSession::BackendIdle nested; }
        session.noteHostVisit();
        const Work request(session, Work::hostRequest);
    }
    EXPECT_EQ(session.lastHostVisit(), visit) << "the backend's visit counted as the host's";
    session.noteHostVisit();
    EXPECT_GT(session.lastHostVisit(), visit) << "the host's visit after the backend's was lost";
}

} // namespace
} // namespace plinkwell
