// The editor against its controller alone: built with no plug-in behind it (no AudioEffect
// owner), on a test controller that records edits and answers values and texts, it sends a
// drag as one edit, shows what the controller answers when told of a change, and draws the
// same picture as the real plug-in's editor in the same state. And the VST 2 plug-in as the
// editor's controller: each operation answers what the plug-in's own VST 2 operation does.

#include "tests/editor/PlinkwellEditorTest.h"
#include "tests/editor/RecordingController.h"
#include "tests/editor/ViewTestSupport.h"

#include <cstring>
#include <thread>
#include <vector>

namespace plinkwell::testing {
namespace {

constexpr int volume = 35;
constexpr int mix = 34;
constexpr int bodyType1 = 25;
constexpr int quality = 37;

// The linear knob drag moves the value by pixels / 200 over the whole range; the float
// steps of that sum stay well inside this.
constexpr float dragTolerance = 1e-5f;

class ControllerEditor : public ::testing::Test {
protected:
    void SetUp() override {
        for (int index = 0; index < editorParameterCount; ++index)
            controller.store(index, 0.5f);
        controller.tellEditor(editor.get());
    }
    void TearDown() override {
        // The knob mode is one value for the whole process: leave the host's default.
        editor->setKnobMode(kCircularMode);
        if (editor->isOpen())
            editor->close();
    }

    void openEditor() {
        ASSERT_EQ(editor->open(nullptr), 1);
        editor->getFrame()->draw(nullptr);
        editor->idle();
    }
    HeadlessWindow& window() const {
        return dynamic_cast<HeadlessWindow&>(*editor->getFrame()->platformWindow());
    }
    void drag(const std::vector<PointerState>& script) {
        window().script(script);
        CPoint where = script.front().where;
        editor->getFrame()->mouse(editor->getFrame()->backingContext(), where, kLButton);
    }
    float controlValueOf(int index) const { return editor->group(index).control->getValue(); }
    std::string readoutOf(int index) const { return editor->group(index).display->getText(); }

    RecordingController controller{editorParameterCount};
    // Nobody but the test owns it: there is no plug-in.
    std::unique_ptr<PlinkwellEditor> editor =
        std::make_unique<PlinkwellEditor>(nullptr, controller, createHeadlessWindow);
};

using Edit = RecordingController::Edit;

TEST_F(ControllerEditor, ADragIsBeginPerformsAndEndOfOneParameterOnTheController) {
    openEditor();
    editor->setKnobMode(kLinearMode);
    struct Drag {
        const char* what;
        int index;
        CPoint from, to; // window coordinates
        float expectedEnd;
    };
    // The "Main" panel's corner is (10, 130), the Volume knob's face (15, 29)..(55, 69) in
    // it: 20 pixels up in linear mode add 20 / 200. The "Filter" panel's corner is
    // (500, 20), the Mix slider (17, 29)..(31, 149) in it: above its top is the value 1.
    const Drag drags[] = {
        {"knob", volume, CPoint(45, 179), CPoint(45, 159), 0.5f + 20.0f / 200.0f},
        {"slider", mix, CPoint(524, 100), CPoint(524, 30), 1.0f},
    };
    for (const Drag& d : drags) {
        SCOPED_TRACE(d.what);
        const CPoint middle(d.from.h, (d.from.v + d.to.v) / 2);
        drag({{kLButton, d.from},
              {kLButton, middle},
              {kLButton, d.to},
              {kLButton, d.to},
              {0, d.to}});

        const std::vector<Edit> edits = controller.takeEdits();
        ASSERT_GE(edits.size(), 3u) << "begin, a value, end";
        EXPECT_EQ(edits.front().kind, Edit::begin);
        EXPECT_EQ(edits.front().index, d.index);
        EXPECT_EQ(edits.back().kind, Edit::end);
        EXPECT_EQ(edits.back().index, d.index);
        for (std::size_t i = 1; i + 1 < edits.size(); ++i) {
            EXPECT_EQ(edits[i].kind, Edit::perform) << "edit " << i;
            EXPECT_EQ(edits[i].index, d.index) << "edit " << i;
        }
        const float last = edits[edits.size() - 2].value;
        EXPECT_NEAR(last, d.expectedEnd, dragTolerance);
        EXPECT_EQ(controller.parameterValue(d.index), last);
        EXPECT_EQ(controlValueOf(d.index), last);
        EXPECT_EQ(readoutOf(d.index), controller.textOf(d.index));
    }
    EXPECT_GT(controller.hostIdles(), 0) << "the drag loops let the host idle";
}

TEST_F(ControllerEditor, AnArrowKeyIsOnePerformWithoutBeginOrEnd) {
    openEditor();
    editor->getFrame()->setEditView(editor->group(volume).control);
    VstKeyCode up{0, VKEY_UP, 0};
    EXPECT_EQ(editor->onKeyDown(up), 1);
    const std::vector<Edit> edits = controller.takeEdits();
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].kind, Edit::perform);
    EXPECT_EQ(edits[0].index, volume);
    EXPECT_NEAR(edits[0].value, 0.6f, 1e-6f) << "one wheel step of 0.1";
}

TEST_F(ControllerEditor, AHostChangeShownThroughTheControllerMovesTheControlAndItsReadout) {
    openEditor();
    struct Change {
        const char* what;
        int index;
        float value;
        bool fromAnotherThread;
    };
    const Change changes[] = {
        {"knob", volume, 0.25f, false},
        {"slider", mix, 0.8f, false},
        {"switch", quality, 1.0f, false},
        {"knob, other thread", bodyType1, 0.9f, true},
        {"slider, other thread", mix, 0.1f, true},
    };
    // A text that depends on the index and the value, so that a readout showing another
    // parameter's text, or a stale value's, is seen.
    controller.setTextRule([](int index, float value) {
        return std::to_string(index) + ":" + std::to_string(static_cast<int>(value * 100.0f));
    });
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        ASSERT_NE(controlValueOf(change.index), change.value) << "pick a value it does not show";
        controller.store(change.index, change.value);
        if (change.fromAnotherThread) {
            std::thread([&] { editor->setParameter(change.index, change.value); }).join();
            EXPECT_NE(controlValueOf(change.index), change.value) << "shown before idle";
            editor->idle();
        } else {
            editor->setParameter(change.index, change.value);
        }
        EXPECT_EQ(controlValueOf(change.index), change.value);
        if (editor->group(change.index).display != nullptr) {
            EXPECT_EQ(readoutOf(change.index), controller.textOf(change.index));
        }
    }
    EXPECT_TRUE(controller.takeEdits().empty()) << "a change shown is no edit";
}

TEST_F(ControllerEditor, DrawsThePlugInsEditorsPictureWhenAnsweringThePlugInsValuesAndTexts) {
    // The plug-in in a state of its own: another program and a few values set.
    InProcessHost host;
    const auto plugin = host.create<PlinkwellPluginWithEditor>(createHeadlessWindow);
    plugin->setProgram(4);
    plugin->setParameter(volume, 0.3f);
    plugin->setParameter(mix, 0.85f);
    plugin->setParameter(quality, 1.0f);
    std::vector<std::string> texts;
    for (int index = 0; index < editorParameterCount; ++index) {
        controller.store(index, plugin->getParameter(index));
        char text[256] = {};
        plugin->getParameterDisplay(index, text);
        texts.push_back(text);
    }
    controller.setTextRule([&texts](int index, float) { return texts[index]; });

    PlinkwellEditor& pluginEditor = *plugin->plinkwellEditor();
    ASSERT_EQ(pluginEditor.open(nullptr), 1);
    pluginEditor.getFrame()->draw(nullptr);
    pluginEditor.idle();
    openEditor();
    EXPECT_TRUE(viewtest::sameImage(*pluginEditor.getFrame()->backingContext(),
                                    *editor->getFrame()->backingContext(),
                                    CRect(0, 0, editorWidth, editorHeight)));
    pluginEditor.close();
}

// The plug-in as its editor's controller.
using PlugInController = EditorFixture;

TEST_F(PlugInController, ParametersAndTextsAreThePlugInsOwn) {
    plugin->setProgram(6);
    EditController& controller = *plugin;
    ASSERT_EQ(controller.parameterCount(), editorParameterCount);
    for (int index = -1; index <= editorParameterCount; ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(controller.parameterValue(index), plugin->getParameter(index));
        char expected[256] = {}, actual[256] = {};
        plugin->getParameterDisplay(index, expected);
        controller.parameterDisplay(index, actual, sizeof actual);
        EXPECT_STREQ(actual, expected);
        std::memset(expected, 0, sizeof expected);
        plugin->getParameterLabel(index, expected);
        std::strcpy(actual, "stale");
        controller.parameterUnit(index, actual, sizeof actual);
        EXPECT_STREQ(actual, expected) << "a parameter without a unit has an empty one";
    }
}

TEST_F(PlugInController, TextsAreCutToTheCallersBuffer) {
    EditController& controller = *plugin;
    char full[256] = {};
    plugin->getParameterDisplay(volume, full); // "-6.02" or longer: dB with places
    ASSERT_GT(std::strlen(full), 3u);
    char cut[4] = {'x', 'x', 'x', 'x'};
    controller.parameterDisplay(volume, cut, sizeof cut);
    EXPECT_EQ(std::string(cut), std::string(full, 3));
    char name[6];
    controller.programName(0, name, sizeof name);
    char fullName[64] = {};
    plugin->getProgramNameIndexed(0, 0, fullName);
    EXPECT_EQ(std::string(name), std::string(fullName).substr(0, 5));
}

TEST_F(PlugInController, ProgramsAreThePlugInsOwn) {
    EditController& controller = *plugin;
    EXPECT_EQ(controller.programCount(), 32);
    plugin->setProgram(5);
    EXPECT_EQ(controller.currentProgram(), 5);
    for (int index = 0; index < controller.programCount(); ++index) {
        char expected[64] = {}, actual[64] = {};
        plugin->getProgramNameIndexed(0, index, expected);
        controller.programName(index, actual, sizeof actual);
        EXPECT_STREQ(actual, expected) << "program " << index;
    }
    for (int index : {-1, 32}) {
        char actual[64] = "stale";
        controller.programName(index, actual, sizeof actual);
        EXPECT_STREQ(actual, "") << "program " << index;
    }
}

TEST_F(PlugInController, EditsAndIdleReachTheCoreAndTheHost) {
    openEditor();
    EditController& controller = *plugin;
    host.take();
    controller.beginParameterEdit(bodyType1);
    controller.performParameterEdit(bodyType1, 0.3f);
    controller.endParameterEdit(bodyType1);
    controller.hostIdle();

    const std::vector<HostMessage> sent = host.take();
    ASSERT_EQ(sent.size(), 4u);
    const VstInt32 opcodes[] = {audioMasterBeginEdit, audioMasterAutomate, audioMasterEndEdit,
                                audioMasterIdle};
    for (std::size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(sent[i].opcode, opcodes[i]) << "message " << i;
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(sent[i].index, bodyType1) << "message " << i;
    EXPECT_EQ(sent[1].opt, 0.3f) << "the host hears the value the editor sent";
    // The core stored it (snapped to the middle of its step), and the editor shows that.
    EXPECT_NEAR(plugin->getParameter(bodyType1), 3.5f / 12.0f, 1e-6f);
    EXPECT_EQ(controlValueOf(bodyType1), plugin->getParameter(bodyType1));
    EXPECT_EQ(readoutOf(bodyType1), displayOf(bodyType1));
}

} // namespace
} // namespace plinkwell::testing
