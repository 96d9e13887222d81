// The editor base's thread discipline, on an editor made of the kit alone: parameter
// changes from other threads are noted and shown on the window's thread at the next idle;
// while one thread has the window's turn, the others skip their window work instead of
// waiting; and a close or open asked for from inside the window's own event handling keeps
// the views on the stack alive and takes effect when that event is done. The address
// sanitizer run sees any use of a view that went too early.

#include "KitFixture.h"

#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <utility>
#include <vector>

namespace {

// More than one 64-bit word of noted changes.
constexpr VstInt32 kParameterCount = 100;
constexpr float kKeyStep = 0.1f; // a knob's default wheel increment, also its arrow step

// A knob that counts how many of its kind are alive, to see when views go.
class TrackedKnob : public CKnob {
public:
    TrackedKnob(const CRect& size, CControlListener* listener)
        : CKnob(size, listener, 0, nullptr, nullptr, CPoint()) {
        ++alive;
    }
    ~TrackedKnob() override { --alive; }
    static inline int alive = 0;
};

struct Shown {
    long index;
    std::thread::id thread;
};

// A concrete editor as the kit expects one: its views built inside window work of its own,
// a setParameter that shows a change only when the kit lets it (here: records it), and a
// listener hook that stands for the host callbacks a control's change leads to.
class ThreadedEditor : public AEffGUIEditor, public CControlListener {
public:
    explicit ThreadedEditor(kittest::ControlledEffect* effect)
        : AEffGUIEditor(effect, *effect, plinkwell::createHeadlessWindow) {
        rect = ERect{0, 0, 60, 100};
    }
    ~ThreadedEditor() override {
        if (frame != nullptr)
            close();
    }

    long open(void* ptr) override {
        const WindowWork work(*this, WindowWork::hostRequest);
        AEffGUIEditor::open(ptr);
        frame = new CFrame(CRect(0, 0, 100, 60), ptr, this, windowFactory());
        knob = new TrackedKnob(CRect(10, 10, 50, 50), this);
        knob->setValue(0.5f);
        frame->addView(knob);
        return 1;
    }
    void setParameter(long index, float) override {
        const WindowWork work = parameterWork(index);
        if (!work || frame == nullptr)
            return;
        shown.push_back({index, std::this_thread::get_id()});
    }
    void update() override { ++updates; }
    void valueChanged(CDrawContext*, CControl* control) override {
        if (onValue)
            onValue(control);
    }

    plinkwell::HeadlessWindow& window() { return kittest::headless(*frame); }

    TrackedKnob* knob = nullptr;
    std::vector<Shown> shown;
    int updates = 0;
    std::function<void(CControl*)> onValue;
};

class EditorThreads : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(editor->open(nullptr), 1);
        editor->getFrame()->draw();
        editor->idle();
    }
    void TearDown() override { editor->onValue = nullptr; }

    // A key the knob takes, as the host sends it.
    long pressUp() {
        VstKeyCode up{0, VKEY_UP, 0};
        editor->getFrame()->setEditView(editor->knob);
        return editor->onKeyDown(up);
    }

    kittest::ControlledEffect effect{kittest::recordingHost, 1, kParameterCount};
    ThreadedEditor* editor = new ThreadedEditor(&effect); // owned by the effect
    const std::thread::id windowThread = std::this_thread::get_id();
};

TEST_F(EditorThreads, ChangesFromAnotherThreadAreShownOnTheWindowThreadAtTheNextIdle) {
    std::thread([this] {
        for (long index : {3L, 70L, 99L, 70L, 3L})
            editor->setParameter(index, 0.5f);
        // Outside the plug-in's parameters: nothing to note.
        editor->setParameter(-1, 0.5f);
        editor->setParameter(kParameterCount, 0.5f);
    }).join();
    EXPECT_TRUE(editor->shown.empty()) << "shown on the changing thread";

    editor->idle();
    ASSERT_EQ(editor->shown.size(), 3u) << "once per parameter, however often it changed";
    const long expected[] = {3, 70, 99};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(editor->shown[i].index, expected[i]);
        EXPECT_EQ(editor->shown[i].thread, windowThread);
    }
    editor->shown.clear();
    editor->idle();
    EXPECT_TRUE(editor->shown.empty()) << "a change is shown once";

    editor->setParameter(42, 0.5f);
    ASSERT_EQ(editor->shown.size(), 1u) << "on the window's thread a change shows at once";
    EXPECT_EQ(editor->shown[0].index, 42);
}

TEST_F(EditorThreads, ChangesNotedWhileClosedAreNotReplayedAfterTheNextOpen) {
    editor->close();
    std::thread([this] { editor->setParameter(7, 0.5f); }).join();
    ASSERT_EQ(editor->open(nullptr), 1);
    editor->idle();
    EXPECT_TRUE(editor->shown.empty()) << "the new views read every value afresh";
}

TEST_F(EditorThreads, WhileAnotherThreadHasTheTurnTheWindowThreadSkipsItsWorkAndNotesChanges) {
    // A host thread handles a key, and the host keeps it inside its automation callback.
    std::promise<void> inside, resume;
    std::shared_future<void> resumed = resume.get_future().share();
    editor->onValue = [&inside, resumed](CControl*) {
        inside.set_value();
        resumed.wait();
    };
    editor->getFrame()->setEditView(editor->knob);
    std::thread other([this] {
        VstKeyCode up{0, VKEY_UP, 0};
        editor->onKeyDown(up);
    });
    inside.get_future().wait();

    // Meanwhile the window's thread: every piece of window work gives up at once.
    CFrame* frame = editor->getFrame();
    plinkwell::HeadlessWindow& window = editor->window();
    const long presents = window.presentCount();
    const long pumps = window.pumpCalls();
    editor->postUpdate();
    editor->idle();
    editor->doIdleStuff();
    EXPECT_EQ(editor->updates, 1) << "idle ran";
    EXPECT_EQ(window.pumpCalls(), pumps) << "the window's events were read";
    VstKeyCode up{0, VKEY_UP, 0};
    EXPECT_EQ(editor->onKeyDown(up), -1);
    EXPECT_EQ(frame->onKeyDown(up), -1) << "a key from a window procedure";
    EXPECT_FALSE(editor->onWheel(1));
    editor->draw(nullptr);
    frame->draw();
    EXPECT_EQ(window.presentCount(), presents) << "something was drawn";
    editor->setParameter(9, 0.5f);
    EXPECT_TRUE(editor->shown.empty()) << "shown while the other thread has the views";

    resume.set_value();
    other.join();
    EXPECT_NEAR(editor->knob->getValue(), 0.5f + kKeyStep, 1e-6f) << "only the other key";
    editor->idle();
    EXPECT_EQ(editor->updates, 2);
    ASSERT_EQ(editor->shown.size(), 1u);
    EXPECT_EQ(editor->shown[0].index, 9);
    EXPECT_EQ(editor->shown[0].thread, windowThread);
}

// A backend's idle thread steps in when the host has gone silent, judged by the editor's
// record of the host's visits: an idle refused because another thread has the turn is still
// the host's visit (two host threads idling, or the backend's thread at work, must not make
// the host look silent), while the backend's own idles, drags included, never are.
TEST_F(EditorThreads, EveryHostIdleCountsAsTheHostsVisitAndABackendThreadsIdlesNever) {
    using Clock = std::chrono::steady_clock;
    std::promise<void> holding, release;
    std::thread holder([&] {
        const AEffGUIEditor::WindowWork work(*editor, AEffGUIEditor::WindowWork::hostRequest);
        holding.set_value();
        release.get_future().wait();
    });
    holding.get_future().wait();
    const Clock::time_point beforeRefused = Clock::now();
    const long pumps = editor->window().pumpCalls();
    editor->idle();
    EXPECT_EQ(editor->window().pumpCalls(), pumps) << "the idle was not refused";
    EXPECT_GE(editor->lastHostVisit(), beforeRefused) << "a refused idle went unnoticed";
    release.set_value();
    holder.join();

    const Clock::time_point beforeDrag = Clock::now();
    editor->doIdleStuff(); // a drag loop on the host's thread
    EXPECT_GE(editor->lastHostVisit(), beforeDrag) << "a host-thread drag's idle went unnoticed";

    const Clock::time_point hostsLast = editor->lastHostVisit();
    std::thread([this] {
        const plinkwell::WindowSession::BackendIdle notTheHost;
        editor->idle();
        editor->doIdleStuff();
    }).join();
    EXPECT_EQ(editor->lastHostVisit(), hostsLast) << "the backend's idle counted as the host's";
    EXPECT_GT(editor->window().pumpCalls(), pumps) << "the backend's idle did not run";

    // An open or close counts when it is done, however long it took: a backend's thread
    // that saw the host silent for the whole of a slow open would otherwise take the turn
    // the moment the open gave it back.
    Clock::time_point beforeEnd;
    editor->close();
    {
        const AEffGUIEditor::WindowWork slowOpen(*editor, AEffGUIEditor::WindowWork::hostRequest);
        ASSERT_EQ(editor->open(nullptr), 1);
        beforeEnd = Clock::now();
    }
    EXPECT_GE(editor->lastHostVisit(), beforeEnd) << "the end of an open went unnoticed";
    {
        const AEffGUIEditor::WindowWork slowClose(*editor, AEffGUIEditor::WindowWork::hostRequest);
        editor->close();
        beforeEnd = Clock::now();
    }
    EXPECT_GE(editor->lastHostVisit(), beforeEnd) << "the end of a close went unnoticed";
    ASSERT_EQ(editor->open(nullptr), 1);
}

TEST_F(EditorThreads, CloseFromInsideAnEventTakesEffectWhenTheEventIsDone) {
    bool openInside = false;
    bool pointerAbandonedInside = false;
    float valueInside = 0;
    editor->onValue = [&](CControl* control) {
        editor->close();
        openInside = editor->getFrame() != nullptr;
        pointerAbandonedInside = editor->isPointerAbandoned();
        valueInside = control->getValue(); // the control is still on the stack
    };
    EXPECT_EQ(pressUp(), 1);
    EXPECT_TRUE(openInside) << "the views went while their event ran";
    EXPECT_TRUE(pointerAbandonedInside) << "a drag in the closing window would go on";
    EXPECT_NEAR(valueInside, 0.5f + kKeyStep, 1e-6f);
    EXPECT_EQ(editor->getFrame(), nullptr) << "the close was lost";
    EXPECT_EQ(TrackedKnob::alive, 0);
    EXPECT_FALSE(editor->isPointerAbandoned()) << "the next window would read no buttons";
}

struct ReopenCase {
    const char* what;
    bool closeFirst;
};

TEST_F(EditorThreads, OpenFromInsideAnEventKeepsTheOldViewsUntilTheEventIsDone) {
    // A host that reopens its editor when it hears automation, with or without a close first.
    const ReopenCase cases[] = {{"open again", false}, {"close, then open", true}};
    for (const ReopenCase& c : cases) {
        SCOPED_TRACE(c.what);
        CFrame* oldFrame = editor->getFrame();
        bool oldKnobAlive = false;
        bool reopened = false;
        editor->onValue = [&](CControl* control) {
            if (std::exchange(reopened, true))
                return;
            if (c.closeFirst)
                editor->close();
            editor->open(nullptr);
            oldKnobAlive = TrackedKnob::alive == 2 && control->getValue() > 0.5f;
        };
        EXPECT_EQ(pressUp(), 1);
        EXPECT_TRUE(oldKnobAlive) << "the old views went while their event ran";
        ASSERT_NE(editor->getFrame(), nullptr) << "the new window was closed";
        EXPECT_NE(editor->getFrame(), oldFrame);
        EXPECT_EQ(TrackedKnob::alive, 1) << "the old views outlived their event";
        EXPECT_EQ(editor->getFrame()->getNbViews(), 1);
        EXPECT_FALSE(editor->isPointerAbandoned());
    }
}

TEST_F(EditorThreads, OpenFromInsideADragEndsTheDragAndKeepsItsKnobUntilTheDragIsDone) {
    // The click comes straight to the frame, as a window procedure delivers it: the frame's
    // own turn makes it an event.
    editor->setKnobMode(kLinearMode);
    int notifications = 0;
    editor->onValue = [&](CControl*) {
        if (++notifications == 1)
            editor->open(nullptr);
    };
    const CPoint centre(30, 30);
    std::vector<plinkwell::PointerState> script;
    for (int i = 0; i <= 20; ++i)
        script.push_back({kLButton, CPoint(centre.h, centre.v - i)});
    editor->window().script(script);
    CFrame* oldFrame = editor->getFrame();
    CPoint where = centre;
    kittest::hostCalls().clear();
    oldFrame->mouse(oldFrame->backingContext(), where, kLButton);

    // The move that reopened and, at most, the pass that reads the buttons as released; not
    // the twenty moves of the script.
    EXPECT_LE(notifications, 2) << "the drag went on in the replaced window";
    EXPECT_EQ(TrackedKnob::alive, 1);
    ASSERT_NE(editor->getFrame(), nullptr);
    EXPECT_NE(editor->getFrame(), oldFrame);
    int gestureEnds = 0;
    for (const kittest::HostCall& call : kittest::hostCalls())
        gestureEnds += call.opcode == audioMasterEndEdit ? 1 : 0;
    EXPECT_EQ(gestureEnds, 1) << "the drag's gesture did not end";
    editor->setKnobMode(kCircularMode);
}

} // namespace
