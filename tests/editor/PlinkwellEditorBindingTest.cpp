// Plug-in and editor in step, both ways: parameter changes from any thread reach the
// controls and readouts (from other threads only at the next idle), user changes reach the
// plug-in and the host as automation between the edges of a gesture, and the window's
// lifecycle rebuilds everything from the current values.

#include "tests/editor/ArrowKeySteps.h"
#include "tests/editor/PlinkwellEditorTest.h"

#include <cmath>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace plinkwell::testing {
namespace {

// The linear knob drag moves the value by pixels / 200 over the whole range; the float
// steps of that sum stay well inside this.
constexpr float dragTolerance = 1e-5f;

// Parameter indexes used below, by short name.
constexpr int volume = 35;
constexpr int mix = 34;
constexpr int bodyType1 = 25;
constexpr int quality = 37;
constexpr int polyphony = 36;

// Runs `work` on a thread of its own, as host automation or the audio thread would.
template <typename Work> void onAnotherThread(Work work) {
    std::thread(work).join();
}

using EditorBinding = EditorFixture;

struct HostChange {
    const char* what;
    int index;
    float value;
};

// A knob, the slider, a switch, and a knob whose parameter the plug-in snaps to the
// middle of one of twelve steps (so the control must show the stored, not the sent value).
const HostChange hostChanges[] = {
    {"knob", volume, 0.25f},           {"slider", mix, 0.8f},
    {"switch", quality, 1.0f},         {"snapped knob", bodyType1, 0.3f},
    {"stepped knob", polyphony, 0.6f},
};

TEST_F(EditorBinding, ChangeFromAnotherThreadShowsOnlyAtTheNextIdle) {
    openEditor();
    for (const HostChange& change : hostChanges) {
        SCOPED_TRACE(change.what);
        const float shownBefore = controlValueOf(change.index);
        const std::string readoutBefore = readoutOf(change.index);
        ASSERT_NE(shownBefore, change.value) << "pick a value that differs from the program's";

        onAnotherThread([&] { plugin->setParameter(change.index, change.value); });
        EXPECT_EQ(controlValueOf(change.index), shownBefore) << "changed before idle";
        EXPECT_EQ(readoutOf(change.index), readoutBefore) << "rewritten before idle";

        editor->idle();
        EXPECT_EQ(controlValueOf(change.index), plugin->getParameter(change.index));
        EXPECT_EQ(readoutOf(change.index), displayOf(change.index));
        EXPECT_FALSE(editor->group(change.index).control->isDirty()) << "idle draws it";
    }
}

TEST_F(EditorBinding, ChangesFromTheAudioThreadWithTheWindowOpenAllocateNothing) {
    // What the audio thread does to the open editor: MIDI controllers set parameters, and
    // a program change sets all of them, one after the other.
    openEditor();
    constexpr int otherProgram = 7;
    long allocations = -1;
    onAnotherThread([&] {
        const long before = allocationsOnThisThread;
        for (int round = 0; round < 2; ++round)
            for (int index = 0; index < editorParameterCount; ++index)
                plugin->setParameter(index, round == 0 ? 0.2f : 0.9f);
        plugin->setProgram(otherProgram);
        allocations = allocationsOnThisThread - before;
    });
    if (allocationsCounted) { // the threads are exercised either way
        EXPECT_EQ(allocations, 0);
    }
    editor->idle();
    for (int index = 0; index < editorParameterCount; ++index)
        EXPECT_EQ(controlValueOf(index), plugin->programBank().program(otherProgram).value(index))
            << "parameter " << index;
}

TEST_F(EditorBinding, ChangeOnTheWindowThreadShowsAtOnce) {
    openEditor();
    for (const HostChange& change : hostChanges) {
        SCOPED_TRACE(change.what);
        plugin->setParameter(change.index, change.value);
        EXPECT_EQ(controlValueOf(change.index), plugin->getParameter(change.index));
        EXPECT_EQ(readoutOf(change.index), displayOf(change.index));
    }
}

TEST_F(EditorBinding, ProgramChangeFromAnotherThreadShowsEveryValueAfterIdle) {
    openEditor();
    constexpr int otherProgram = 3;
    onAnotherThread([&] { plugin->setProgram(otherProgram); });
    editor->idle();
    for (int index = 0; index < editorParameterCount; ++index) {
        EXPECT_EQ(controlValueOf(index), plugin->programBank().program(otherProgram).value(index))
            << "parameter " << index;
        if (editor->group(index).display != nullptr) {
            EXPECT_EQ(readoutOf(index), displayOf(index)) << "parameter " << index;
        }
    }
}

TEST_F(EditorBinding, ControlChangeReachesThePlugInAndTheHostAsAutomation) {
    openEditor();
    struct UserChange {
        int index;
        float value;
    };
    const UserChange changes[] = {{volume, 0.25f}, {bodyType1, 0.3f}, {quality, 1.0f}};
    for (const UserChange& change : changes) {
        SCOPED_TRACE(change.index);
        CControl* control = editor->group(change.index).control;
        control->setValue(change.value);
        editor->valueChanged(nullptr, control);

        // The host hears the value the control reported, once.
        const std::vector<HostMessage> sent = host.takeEdits();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].opcode, audioMasterAutomate);
        EXPECT_EQ(sent[0].index, change.index);
        EXPECT_EQ(sent[0].opt, change.value);
        // The plug-in stored it (snapping the body type), and the control shows what it stored.
        const float stored = plugin->getParameter(change.index);
        if (change.index == bodyType1) {
            EXPECT_NEAR(stored, 3.5f / 12.0f, 1e-6f) << "the middle of the fourth of twelve steps";
        } else {
            EXPECT_EQ(stored, change.value);
        }
        EXPECT_EQ(control->getValue(), stored);
        if (editor->group(change.index).display != nullptr) {
            EXPECT_EQ(readoutOf(change.index), displayOf(change.index));
        }
    }
}

TEST_F(EditorBinding, ArrowKeyChangeWithoutContextIsSentAndDrawnAtTheNextIdle) {
    openEditor();
    CControl* knob = editor->group(volume).control;
    const float before = knob->getValue();
    frame()->setEditView(knob);
    VstKeyCode up{0, VKEY_UP, 0};
    EXPECT_EQ(editor->onKeyDown(up), 1);

    const std::vector<HostMessage> sent = host.takeEdits();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].opcode, audioMasterAutomate);
    EXPECT_NEAR(sent[0].opt, before + 0.1f, 1e-6f) << "one wheel step";
    EXPECT_EQ(plugin->getParameter(volume), sent[0].opt);
    EXPECT_TRUE(knob->isDirty()) << "no context came, so nothing drew it yet";
    editor->idle();
    EXPECT_FALSE(knob->isDirty());
}

// Where an arrow key goes, step by step in one freshly opened window: to the knob under
// the pointer, else to the control last clicked, else to none. (It used to reach
// "Vel > Brt", the last control built, wherever the pointer was.)
TEST_F(EditorBinding, ArrowKeysGoToTheKnobUnderThePointerElseTheOneLastClickedElseToNone) {
    using namespace arrowkeys;
    openEditor();
    editor->setKnobMode(kLinearMode);
    for (int index : startsMidRange)
        plugin->setParameter(index, 0.5f);
    editor->idle();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.click) {
            CPoint where(step.clickAt.x, step.clickAt.y);
            window().script({{kLButton, where}});
            frame()->mouse(frame()->backingContext(), where, kLButton);
        }
        float before[editorParameterCount];
        for (int index = 0; index < editorParameterCount; ++index)
            before[index] = plugin->getParameter(index);
        window().setPointer(CPoint(step.pointer.x, step.pointer.y));
        VstKeyCode up{0, VKEY_UP, 0};
        EXPECT_EQ(editor->onKeyDown(up), step.changed == noParameter ? -1 : 1);
        editor->idle();
        for (int index = 0; index < editorParameterCount; ++index) {
            const float expected = before[index] + (index == step.changed ? keyStep : 0.0f);
            EXPECT_NEAR(plugin->getParameter(index), expected, 1e-6f) << "parameter " << index;
            EXPECT_EQ(controlValueOf(index), plugin->getParameter(index)) << "parameter " << index;
        }
    }
}

TEST_F(EditorBinding, KnobDragIsOneGestureOfIncreasingAutomation) {
    openEditor();
    editor->setKnobMode(kLinearMode);
    // Low enough that the drag stays clear of the top of the range.
    plugin->setParameter(volume, 0.3f);
    CControl* knob = editor->group(volume).control;
    const float start = knob->getValue();
    host.take();
    // The "Main" panel's top-left corner is (10, 130); the knob sits at (15, 29) inside it.
    const CPoint centre(10 + 15 + 20, 130 + 29 + 20);
    const CPoint up10(centre.h, centre.v - 10);
    const CPoint up20(centre.h, centre.v - 20);
    window().script({{kLButton, centre}, {kLButton, up10}, {kLButton, up20}, {0, up20}});
    CPoint where = centre;
    frame()->mouse(frame()->backingContext(), where, kLButton);

    const std::vector<HostMessage> sent = host.takeEdits();
    ASSERT_GE(sent.size(), 4u) << "begin, two values, end";
    EXPECT_EQ(sent.front().opcode, audioMasterBeginEdit);
    EXPECT_EQ(sent.front().index, volume);
    EXPECT_EQ(sent.back().opcode, audioMasterEndEdit);
    EXPECT_EQ(sent.back().index, volume);
    float previous = start;
    for (std::size_t i = 1; i + 1 < sent.size(); ++i) {
        EXPECT_EQ(sent[i].opcode, audioMasterAutomate) << "message " << i;
        EXPECT_EQ(sent[i].index, volume) << "message " << i;
        EXPECT_GT(sent[i].opt, previous) << "message " << i;
        previous = sent[i].opt;
    }
    const float expected = start + 20.0f / 200.0f; // 20 pixels up in linear mode
    EXPECT_NEAR(previous, expected, dragTolerance);
    EXPECT_NEAR(plugin->getParameter(volume), expected, dragTolerance);
    EXPECT_EQ(knob->getValue(), plugin->getParameter(volume));
    EXPECT_EQ(readoutOf(volume), displayOf(volume));
}

TEST_F(EditorBinding, SliderDragIsOneGestureEndingAtTheStoredValue) {
    openEditor();
    // The "Filter" panel's corner is (500, 20); the slider spans (17, 29)..(31, 149) in it.
    const CCoord x = 500 + 24;
    const CPoint from(x, 20 + 120), middle(x, 20 + 100), to(x, 20 + 60);
    window().script({{kLButton, from}, {kLButton, middle}, {kLButton, to}, {0, to}});
    CPoint where = from;
    frame()->mouse(frame()->backingContext(), where, kLButton);

    const std::vector<HostMessage> sent = host.takeEdits();
    ASSERT_GE(sent.size(), 3u) << "begin, a value, end";
    EXPECT_EQ(sent.front().opcode, audioMasterBeginEdit);
    EXPECT_EQ(sent.front().index, mix);
    EXPECT_EQ(sent.back().opcode, audioMasterEndEdit);
    EXPECT_EQ(sent.back().index, mix);
    for (std::size_t i = 1; i + 1 < sent.size(); ++i) {
        EXPECT_EQ(sent[i].opcode, audioMasterAutomate) << "message " << i;
        EXPECT_EQ(sent[i].index, mix) << "message " << i;
    }
    EXPECT_EQ(sent[sent.size() - 2].opt, plugin->getParameter(mix)) << "the last value sent";
    EXPECT_EQ(controlValueOf(mix), plugin->getParameter(mix));
    EXPECT_EQ(readoutOf(mix), displayOf(mix));
}

TEST_F(EditorBinding, WindowThreadDoesNotWaitWhileAnotherThreadDoesWindowWork) {
    // A host thread turns a knob with an arrow key and is held inside the host callback,
    // mid-work; meanwhile the window's thread changes another parameter. That change must
    // neither wait nor touch the views, and shows at the next idle.
    openEditor();
    frame()->setEditView(editor->group(volume).control);
    std::promise<void> inside, resume;
    host.setHook([&, once = std::make_shared<std::once_flag>()](const HostMessage& m) {
        if (m.opcode == audioMasterAutomate)
            std::call_once(*once, [&] {
                inside.set_value();
                resume.get_future().wait();
            });
    });
    std::thread other([&] {
        VstKeyCode up{0, VKEY_UP, 0};
        editor->onKeyDown(up);
    });
    inside.get_future().wait();

    const float mixShown = controlValueOf(mix);
    plugin->setParameter(mix, 0.7f); // returns at once: the views are the other thread's
    EXPECT_EQ(controlValueOf(mix), mixShown);
    resume.set_value();
    other.join();

    editor->idle();
    EXPECT_EQ(controlValueOf(mix), 0.7f);
    EXPECT_EQ(readoutOf(mix), displayOf(mix));
}

TEST_F(EditorBinding, HostClosingTheEditorFromInsideAnAutomationCallbackClosesAfterTheEvent) {
    // A host that closes the window when it hears automation (its own close shortcut, a
    // track switch) calls close while the knob's key handling is still on the stack (in a
    // real window a drag's loop is, in the same way, inside the window's idle work): the
    // views must outlive that handling (the address sanitizer sees any later use), and the
    // window closes as soon as the event is done.
    plugin->setParameter(volume, 0.3f);
    openEditor();
    host.setHook([this](const HostMessage& m) {
        if (m.opcode == audioMasterAutomate && editor->isOpen())
            editor->close();
    });
    frame()->setEditView(editor->group(volume).control);
    VstKeyCode up{0, VKEY_UP, 0};
    editor->onKeyDown(up);
    host.setHook(nullptr);
    EXPECT_FALSE(editor->isOpen()) << "the close was lost";
    EXPECT_GT(plugin->getParameter(volume), 0.3f) << "the change was lost";
    editor->idle();

    openEditor();
    EXPECT_EQ(controlValueOf(volume), plugin->getParameter(volume));
}

TEST_F(EditorBinding, HostReopeningTheEditorFromInsideADragKeepsTheDraggedKnobUntilTheDragEnds) {
    // A host that rebuilds its editor window when it hears automation (a track switch
    // that follows the edited parameter, say): the open comes while the knob's drag loop
    // runs. The old views must outlive the loop (the address sanitizer sees any later use),
    // the drag ends with its gesture, and the new window shows the stored value.
    openEditor();
    editor->setKnobMode(kLinearMode);
    plugin->setParameter(volume, 0.3f);
    host.setHook([this, reopened = false](const HostMessage& m) mutable {
        if (m.opcode == audioMasterAutomate && !std::exchange(reopened, true))
            editor->open(nullptr);
    });
    const CPoint centre(10 + 15 + 20, 130 + 29 + 20);
    std::vector<PointerState> script;
    for (int i = 0; i <= 20; ++i)
        script.push_back({kLButton, CPoint(centre.h, centre.v - i)});
    window().script(script);
    CFrame* dragged = frame();
    CPoint where = centre;
    host.take();
    dragged->mouse(dragged->backingContext(), where, kLButton);
    host.setHook(nullptr);

    ASSERT_TRUE(editor->isOpen());
    EXPECT_NE(frame(), dragged) << "the host's open was lost";
    const std::vector<HostMessage> sent = host.takeEdits();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().opcode, audioMasterEndEdit) << "the gesture did not end";
    EXPECT_LE(sent.size(), 4u) << "begin, at most two values, end: the drag went on";
    frame()->draw(nullptr);
    editor->idle();
    EXPECT_EQ(controlValueOf(volume), plugin->getParameter(volume));
    EXPECT_EQ(readoutOf(volume), displayOf(volume));
}

TEST_F(EditorBinding, IndexesOutsideTheParameterSetAreIgnored) {
    openEditor();
    const long presentsBefore = window().presentCount();
    for (long index : {-1L, 38L, 39L, 63L, 64L, 1000L}) {
        editor->setParameter(index, 0.5f);
        onAnotherThread([&] { editor->setParameter(index, 0.5f); });
    }
    editor->idle();
    EXPECT_EQ(window().presentCount(), presentsBefore) << "something was redrawn";
    for (int index = 0; index < editorParameterCount; ++index)
        EXPECT_EQ(controlValueOf(index), plugin->getParameter(index)) << "parameter " << index;
}

TEST_F(EditorBinding, ChangesWhileClosedAreIgnoredAndShownAtTheNextOpen) {
    openEditor();
    editor->close();
    ASSERT_FALSE(editor->isOpen());
    plugin->setParameter(volume, 0.1f);
    onAnotherThread([&] { plugin->setParameter(mix, 0.9f); });
    editor->idle(); // a host may idle a closed editor

    openEditor();
    EXPECT_EQ(controlValueOf(volume), 0.1f);
    EXPECT_EQ(readoutOf(volume), displayOf(volume));
    EXPECT_EQ(controlValueOf(mix), 0.9f);
    EXPECT_EQ(readoutOf(mix), displayOf(mix));
}

TEST_F(EditorBinding, ReopeningRebuildsEveryGroupWithTheCurrentValues) {
    openEditor();
    plugin->setProgram(5);
    editor->close();
    plugin->setParameter(volume, 0.3f);
    ASSERT_EQ(editor->open(nullptr), 1);
    ASSERT_EQ(frame()->getNbViews(), PlinkwellEditor::panelCount);
    for (int index = 0; index < editorParameterCount; ++index) {
        EXPECT_EQ(controlValueOf(index), plugin->getParameter(index)) << "parameter " << index;
        if (editor->group(index).display != nullptr) {
            EXPECT_EQ(readoutOf(index), displayOf(index)) << "parameter " << index;
        }
    }
}

TEST_F(EditorBinding, OpeningAgainWithoutClosingKeepsOneFreshWindow) {
    openEditor();
    plugin->setParameter(volume, 0.2f);
    ASSERT_EQ(editor->open(nullptr), 1);
    EXPECT_EQ(frame()->getNbViews(), PlinkwellEditor::panelCount);
    EXPECT_EQ(controlValueOf(volume), 0.2f);
    EXPECT_EQ(readoutOf(volume), displayOf(volume));
}

TEST_F(EditorBinding, IdleDuringALongDragLeavesTheSamePictureAsAFreshWindow) {
    // A drag that outlasts the kit's 100 ms idle interval: the idle inside the drag loop
    // redraws the dirty readout while the click's context is still shifted to the panel.
    openEditor();
    editor->setKnobMode(kLinearMode);
    plugin->setParameter(volume, 0.3f);
    editor->idle();
    const CPoint centre(10 + 15 + 20, 130 + 29 + 20);
    std::vector<PointerState> script;
    constexpr int passes = 60; // each early return of the rate limit waits 4 ms
    for (int i = 0; i <= passes; ++i)
        script.push_back({kLButton, CPoint(centre.h, centre.v - i / 4)});
    script.push_back({0, CPoint(centre.h, centre.v - passes / 4)});
    window().script(script);
    CPoint where = centre;
    frame()->mouse(frame()->backingContext(), where, kLButton);
    editor->idle();
    ASSERT_GT(window().ticks(), 100u) << "the drag should span an idle";

    // The same value shown by a window that never saw a drag.
    InProcessHost freshHost;
    const auto fresh = freshHost.create<PlinkwellPluginWithEditor>(createHeadlessWindow);
    fresh->setParameter(volume, plugin->getParameter(volume));
    PlinkwellEditor& freshEditor = *fresh->plinkwellEditor();
    ASSERT_EQ(freshEditor.open(nullptr), 1);
    freshEditor.getFrame()->draw(nullptr);
    freshEditor.idle();
    const CDrawContext& dragged = *frame()->backingContext();
    const CDrawContext& expected = *freshEditor.getFrame()->backingContext();
    long mismatches = 0;
    for (long y = 0; y < editorHeight; ++y)
        for (long x = 0; x < editorWidth; ++x)
            if (dragged.getPixel(x, y) != expected.getPixel(x, y) && mismatches++ == 0)
                ADD_FAILURE() << "first difference at (" << x << ", " << y << ")";
    EXPECT_EQ(mismatches, 0);
    freshEditor.close();
}

} // namespace
} // namespace plinkwell::testing
