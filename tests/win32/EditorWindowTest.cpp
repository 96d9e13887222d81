// The editor under wine, reached as a Windows host reaches it: Plinkwell.dll loaded with
// LoadLibrary, its editor opened through the dispatcher in a parent window that the test
// creates, and the test's thread pumping messages as a host's user-interface thread does,
// without ever calling effEditIdle. Input is synthetic (SendInput and SetCursorPos from a
// second thread, which drive the system cursor and the button state that the kit's drag
// loops poll; a WM_DROPFILES posted as the shell posts it).
//
// Pictures: the window must show exactly what the same editor draws headless in this
// process (the same drawing code and the same GDI text), and outside the text it must show
// exactly what the Linux build draws headless (the kit draws every shape itself; only the
// glyphs come from each platform's fonts), so the text rectangles are left out of that
// comparison and nothing else.

#include <gtest/gtest.h>

#include "editor/PlinkwellEditor.h"
#include "guikit/headless/CreateHeadlessWindow.h"
#include "hosting/PluginInstance.h"
#include "hosting/PluginLibrary.h"
#include "plugin/PlinkwellPluginWithEditor.h"
#include "tests/editor/EditorWindowPlaces.h"
#include "tests/support/InProcessHost.h"
#include "tests/win32/Win32TestSupport.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace plinkwell::testing {
namespace {

using namespace places;
// A point on the frame's bare background (left clear of every panel).
constexpr int backgroundX = 3;
constexpr int backgroundY = 305;

// Where a panel's title is drawn, in the panel's coordinates (SectionPanel's title tab).
constexpr CRect panelTitleArea(23, 1, 68, 13);

constexpr VstIntPtr linearKnobs = 2; // the host's knob mode: linear drags
constexpr float linearKnobPixelsPerRange = 200.0f;
constexpr float wheelStep = 0.1f;       // the knobs' wheel and arrow-key increment
constexpr float shiftFineness = 1.5f;   // Shift drags 1.5 times the pixels for the range
constexpr float shiftWheelStep = 0.01f; // Shift makes wheel steps a tenth

// A passing exchange takes a few tens of milliseconds under wine.
constexpr int exchangeLimitMs = 5000;
// Long enough for the first paint and for the window's own idle timer (the host never
// idles) to run a few times.
constexpr int settleMs = 150;

// The host's window, shared by the tests: under wine with no window manager, destroying a
// top-level window waits two seconds for a manager that never answers.
ParentWindow& sharedParent() {
    static ParentWindow window(parentX, parentY, editorWidth, editorHeight);
    return window;
}

// A second host window, beside the first, for a second instance's editor.
ParentWindow& secondParent() {
    static ParentWindow window(parentX, parentY + editorHeight + 10, editorWidth, editorHeight);
    return window;
}

PluginLibrary& pluginLibrary() {
    static PluginLibrary library([] {
        const char* path = std::getenv("PLINKWELL_LIBRARY");
        return std::string(path != nullptr ? path : "");
    }());
    return library;
}

// The editor drawn headless in this process at program 0, after `change` (given the
// open editor), as editor_snapshot draws it; and the rectangles that hold text.
struct HeadlessEditor {
    Picture picture;
    std::vector<CRect> textAreas; // window coordinates
};

HeadlessEditor drawHeadless(const std::function<void(CFrame&)>& change = {}) {
    HeadlessEditor result;
    InProcessHost host;
    const auto plugin = host.create<PlinkwellPluginWithEditor>(createHeadlessWindow);
    PlinkwellEditor* editor = plugin->plinkwellEditor();
    editor->open(nullptr);
    CFrame* frame = editor->getFrame();
    frame->draw(nullptr);
    if (change)
        change(*frame);
    editor->idle();
    const CDrawContext* image = frame->backingContext();
    result.picture.width = static_cast<int>(image->getWidth());
    result.picture.height = static_cast<int>(image->getHeight());
    for (long y = 0; y < image->getHeight(); ++y)
        for (long x = 0; x < image->getWidth(); ++x) {
            const CColor c = image->getPixel(x, y);
            result.picture.pixels.push_back((std::uint32_t(c.red) << 16) |
                                            (std::uint32_t(c.green) << 8) | c.blue);
        }
    for (int slot = 0; slot < PlinkwellEditor::panelCount; ++slot) {
        const CRect& panel = editor->panel(slot)->getViewSize();
        result.textAreas.push_back(CRect(panelTitleArea).offset(panel.left, panel.top));
    }
    for (int index = 0; index < PlinkwellEditor::parameterCount; ++index) {
        const ControlGroup& group = editor->group(index);
        const CRect& panel = group.label->getParentView()->getViewSize();
        std::vector<const CView*> texts{group.label};
        if (group.display != nullptr)
            texts.push_back(group.display);
        else
            texts.push_back(group.control); // a choice switch: cells of text
        for (const CView* view : texts)
            result.textAreas.push_back(CRect(view->getViewSize()).offset(panel.left, panel.top));
    }
    editor->close();
    return result;
}

::testing::AssertionResult samePixels(const Picture& actual, const Picture& expected,
                                      const std::vector<CRect>& leftOut = {}) {
    if (actual.width != expected.width || actual.height != expected.height)
        return ::testing::AssertionFailure()
               << "size " << actual.width << " x " << actual.height << ", expected "
               << expected.width << " x " << expected.height;
    long differing = 0;
    char first[128] = "";
    for (int y = 0; y < actual.height; ++y)
        for (int x = 0; x < actual.width; ++x) {
            bool skipped = false;
            for (const CRect& area : leftOut)
                skipped = skipped || area.pointInside(CPoint(x, y));
            if (skipped || actual.at(x, y) == expected.at(x, y))
                continue;
            if (differing++ == 0)
                std::snprintf(first, sizeof first, "first at (%d, %d): expected %06x, actual %06x",
                              x, y, unsigned(expected.at(x, y)), unsigned(actual.at(x, y)));
        }
    if (differing == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differing << " pixels differ; " << first;
}

Picture part(const Picture& picture, const CRect& area) {
    Picture piece;
    piece.width = static_cast<int>(area.width());
    piece.height = static_cast<int>(area.height());
    for (long y = area.top; y < area.bottom; ++y)
        for (long x = area.left; x < area.right; ++x)
            piece.pixels.push_back(picture.at(static_cast<int>(x), static_cast<int>(y)));
    return piece;
}

class EditorWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pluginLibrary().loaded()) << pluginLibrary().error();
        parent = &sharedParent();
        ASSERT_NE(parent->handle(), nullptr);
        instance = PluginInstance::create(pluginLibrary());
        ASSERT_NE(instance, nullptr);
        instance->open();
    }

    void TearDown() override {
        if (hand.joinable())
            hand.join();
        if (instance != nullptr && editorOpen)
            closeEditor();
        instance.reset();
    }

    // Opens the editor and pumps until its first picture is up (the window's own timer
    // and WM_PAINT draw it: the test never idles the editor).
    void openEditor() {
        ASSERT_EQ(instance->dispatch(effEditOpen, 0, 0, parent->handle()), 1);
        editorOpen = true;
        child = parent->onlyChild();
        ASSERT_NE(child, nullptr) << "the parent should hold exactly one child";
        pumpMessages(settleMs);
    }
    void closeEditor() {
        instance->dispatch(effEditClose);
        editorOpen = false;
        pumpMessages(0);
    }

    // Runs `script` on a second thread (the hand) while this thread pumps messages, until
    // the script is done; false when it did not end within the limit.
    bool act(const std::function<void()>& script) {
        std::atomic<bool> done{false};
        hand = std::thread([&] {
            script();
            done = true;
        });
        // Each of the script's own waits has the exchange limit.
        constexpr int scriptWaits = 4;
        const bool ended = pumpMessages(scriptWaits * exchangeLimitMs, [&] { return done.load(); });
        hand.join();
        pumpMessages(settleMs / 4);
        return ended;
    }
    // Waits on the hand's thread for `count` host calls of `opcode`.
    bool waitForCalls(VstInt32 opcode, int count) {
        for (int waited = 0; waited < exchangeLimitMs; waited += 5) {
            if (instance->countHostCalls(opcode) >= count)
                return true;
            Sleep(5);
        }
        return false;
    }
    int screenX(int windowX) const { return parentX + windowX; }
    int screenY(int windowY) const { return parentY + windowY; }
    // A click on the frame's bare background: the editor's window takes the focus (keys
    // and the wheel go to the focus window) and no control changes.
    bool clickBackground() {
        return act([&] {
            moveCursor(screenX(backgroundX), screenY(backgroundY));
            pressLeftButton(true);
            Sleep(30);
            pressLeftButton(false);
        });
    }

    std::vector<HostCall> gestureCalls() const {
        std::vector<HostCall> chosen;
        for (const HostCall& call : instance->hostCalls())
            if (call.opcode == audioMasterAutomate || call.opcode == audioMasterBeginEdit ||
                call.opcode == audioMasterEndEdit)
                chosen.push_back(call);
        return chosen;
    }

    ParentWindow* parent = nullptr;
    std::unique_ptr<PluginInstance> instance;
    HWND child = nullptr;
    bool editorOpen = false;
    std::thread hand;
};

TEST_F(EditorWindow, IsOneChildAtTheOriginOfTheEditorsSizeAndCloseRemovesIt) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first open" : "reopened");
        openEditor();
        EXPECT_TRUE(GetWindowLongW(child, GWL_STYLE) & WS_CHILD);
        EXPECT_TRUE(IsWindowVisible(child));
        RECT area{};
        GetWindowRect(child, &area);
        EXPECT_EQ(area.left, parentX);
        EXPECT_EQ(area.top, parentY);
        EXPECT_EQ(area.right - area.left, editorWidth);
        EXPECT_EQ(area.bottom - area.top, editorHeight);
        closeEditor();
        EXPECT_EQ(GetWindow(parent->handle(), GW_CHILD), nullptr) << "a window survived";
        EXPECT_FALSE(IsWindow(child));
    }
}

TEST_F(EditorWindow, TwoInstancesEditorsLiveSideBySideInTheModulesOneWindowClass) {
    // Closing one leaves the other drawing, and a window made after both closed (when the
    // module's class was unregistered with its last window) works as the first did.
    std::unique_ptr<PluginInstance> other = PluginInstance::create(pluginLibrary());
    ASSERT_NE(other, nullptr);
    other->open();
    ASSERT_EQ(other->dispatch(effEditOpen, 0, 0, secondParent().handle()), 1);
    const HWND otherChild = secondParent().onlyChild();
    ASSERT_NE(otherChild, nullptr);
    openEditor();
    wchar_t firstClass[64] = {}, otherClass[64] = {};
    GetClassNameW(child, firstClass, 64);
    GetClassNameW(otherChild, otherClass, 64);
    EXPECT_STREQ(firstClass, otherClass);
    other->dispatch(effEditClose);
    pumpMessages(settleMs);
    EXPECT_TRUE(samePixels(capture(child), drawHeadless().picture)) << "the remaining editor";
    closeEditor();
    openEditor();
    EXPECT_TRUE(samePixels(capture(child), drawHeadless().picture)) << "opened afresh";
}

TEST_F(EditorWindow, ShowsTheHeadlessPictureWithoutTheHostEverIdling) {
    openEditor();
    const Picture shown = capture(child);
    EXPECT_TRUE(samePixels(shown, drawHeadless().picture));
    // The README's picture of the editor under wine is this screenshot.
    if (const char* keep = std::getenv("PLINKWELL_KEEP_SCREENSHOT")) {
        EXPECT_TRUE(writeBmp(keep, shown)) << keep;
    }
}

TEST_F(EditorWindow, AChangeFromAnotherThreadShowsWithoutTheHostIdling) {
    openEditor();
    // Automation from a thread that is not the window's only marks the parameter; the
    // window's own timer brings the knob and its readout up to date.
    std::thread automation([&] { instance->setParameter(volume, 0.25f); });
    automation.join();
    pumpMessages(settleMs);
    EXPECT_TRUE(samePixels(capture(child), drawHeadless([](CFrame& frame) {
                                               frame.getEditor()->getEffect()->setParameter(volume,
                                                                                            0.25f);
                                           }).picture));
}

TEST_F(EditorWindow, DrawsEveryShapeAsTheLinuxBuildDoesOnlyTheGlyphsDiffer) {
    const char* linuxSnapshot = std::getenv("PLINKWELL_LINUX_SNAPSHOT");
    ASSERT_NE(linuxSnapshot, nullptr) << "PLINKWELL_LINUX_SNAPSHOT names the Linux picture";
    Picture linuxPicture;
    ASSERT_TRUE(readBmp(linuxSnapshot, linuxPicture)) << linuxSnapshot;
    openEditor();
    const Picture shown = capture(child);
    const HeadlessEditor headless = drawHeadless();
    EXPECT_TRUE(samePixels(shown, linuxPicture, headless.textAreas));
    // The text really is drawn there (and the left-out areas are no larger than the text):
    // each caption holds glyphs of its own colour on the Windows picture.
    const CRect caption(volumeCaptionX - 20, volumeCaptionY - 5, volumeCaptionX + 20,
                        volumeCaptionY + 5);
    const Picture captionPixels = part(shown, caption);
    constexpr std::uint32_t yellow = 0xE4BD1F;
    long yellowPixels = 0;
    for (std::uint32_t pixel : captionPixels.pixels)
        yellowPixels += pixel == yellow;
    EXPECT_GT(yellowPixels, 10) << "the \"Volume\" caption shows no glyphs";
}

TEST_F(EditorWindow, ADragOnAKnobIsOneGestureOfRisingValues) {
    openEditor();
    instance->dispatch(effSetEditKnobMode, 0, linearKnobs);
    const float start = instance->parameter(volume);
    instance->clearHostCalls();
    constexpr int steps = 4;
    constexpr int stepPixels = 5;
    bool arrived = true;
    ASSERT_TRUE(act([&] {
        const int x = screenX(volumeKnobX), y = screenY(volumeKnobY);
        moveCursor(x, y);
        pressLeftButton(true);
        arrived = waitForCalls(audioMasterBeginEdit, 1);
        // Each move waits for the value it causes, so a busy machine cannot merge moves.
        for (int i = 1; arrived && i <= steps; ++i) {
            moveCursor(x, y - i * stepPixels);
            arrived = waitForCalls(audioMasterAutomate, i);
        }
        pressLeftButton(false);
        arrived = waitForCalls(audioMasterEndEdit, 1) && arrived;
    }));
    EXPECT_TRUE(arrived) << "a stage of the gesture did not reach the host";
    const std::vector<HostCall> calls = gestureCalls();
    ASSERT_EQ(calls.size(), std::size_t(steps) + 2) << "begin, one value per move, end";
    EXPECT_EQ(calls.front().opcode, audioMasterBeginEdit);
    EXPECT_EQ(calls.front().index, volume);
    EXPECT_EQ(calls.back().opcode, audioMasterEndEdit);
    EXPECT_EQ(calls.back().index, volume);
    float previous = start;
    for (std::size_t i = 1; i + 1 < calls.size(); ++i) {
        EXPECT_EQ(calls[i].opcode, audioMasterAutomate) << "call " << i;
        EXPECT_EQ(calls[i].index, volume) << "call " << i;
        EXPECT_GT(calls[i].opt, previous) << "call " << i;
        previous = calls[i].opt;
    }
    EXPECT_NEAR(instance->parameter(volume),
                start + float(steps * stepPixels) / linearKnobPixelsPerRange, 1e-5f);
    // And the window shows the knob where the plug-in stored it, at once (no host idle).
    const float stored = instance->parameter(volume);
    EXPECT_TRUE(samePixels(capture(child), drawHeadless([stored](CFrame& frame) {
                                               frame.getEditor()->getEffect()->setParameter(volume,
                                                                                            stored);
                                           }).picture));
}

TEST_F(EditorWindow, ShiftHeldAtTheClickMakesTheDragFine) {
    openEditor();
    instance->dispatch(effSetEditKnobMode, 0, linearKnobs);
    const float start = instance->parameter(volume);
    constexpr int travel = 30;
    bool arrived = true;
    ASSERT_TRUE(act([&] {
        const int x = screenX(volumeKnobX), y = screenY(volumeKnobY);
        moveCursor(x, y);
        holdKey(VK_SHIFT, true);
        pressLeftButton(true);
        arrived = waitForCalls(audioMasterBeginEdit, 1);
        moveCursor(x, y - travel);
        arrived = arrived && waitForCalls(audioMasterAutomate, 1);
        pressLeftButton(false);
        arrived = waitForCalls(audioMasterEndEdit, 1) && arrived;
        holdKey(VK_SHIFT, false);
    }));
    EXPECT_TRUE(arrived);
    EXPECT_NEAR(instance->parameter(volume),
                start + float(travel) / (linearKnobPixelsPerRange * shiftFineness), 1e-5f);
}

TEST_F(EditorWindow, TheWheelStepsTheKnobUnderThePointer) {
    openEditor();
    ASSERT_TRUE(clickBackground());
    const float start = instance->parameter(volume);
    ASSERT_TRUE(act([&] {
        moveCursor(screenX(volumeKnobX), screenY(volumeKnobY));
        Sleep(30);
        turnWheel(1);
        waitForCalls(audioMasterAutomate, 1);
    }));
    EXPECT_NEAR(instance->parameter(volume), start + wheelStep, 1e-5f);
    ASSERT_TRUE(act([&] {
        turnWheel(-2);
        waitForCalls(audioMasterAutomate, 2);
    }));
    EXPECT_NEAR(instance->parameter(volume), start - wheelStep, 1e-5f);
    // Hosts that keep the wheel send it as a vendor message; it goes to the knob under the
    // pointer just the same.
    constexpr VstInt32 wheelVendor = 0x73744341;   // 'stCA'
    constexpr VstIntPtr wheelMessage = 0x57686565; // 'Whee'
    EXPECT_EQ(instance->dispatch(effVendorSpecific, wheelVendor, wheelMessage, nullptr, 1.0f), 1);
    EXPECT_NEAR(instance->parameter(volume), start, 1e-5f);
    // With Shift held, a notch is a tenth of the step.
    ASSERT_TRUE(act([&] {
        holdKey(VK_SHIFT, true);
        turnWheel(1);
        waitForCalls(audioMasterAutomate, 4);
        holdKey(VK_SHIFT, false);
    }));
    EXPECT_NEAR(instance->parameter(volume), start + shiftWheelStep, 1e-5f);
}

TEST_F(EditorWindow, AnArrowKeyStepsTheKnobThatWasClickedAndShowsIt) {
    openEditor();
    instance->dispatch(effSetEditKnobMode, 0, linearKnobs);
    const float start = instance->parameter(volume);
    // A click without movement: a gesture without a change, and the knob takes the keys.
    ASSERT_TRUE(act([&] {
        moveCursor(screenX(volumeKnobX), screenY(volumeKnobY));
        pressLeftButton(true);
        waitForCalls(audioMasterBeginEdit, 1);
        pressLeftButton(false);
        waitForCalls(audioMasterEndEdit, 1);
    }));
    ASSERT_NEAR(instance->parameter(volume), start, 1e-6f);
    const std::size_t keysBefore = parent->keysReceived().size();
    ASSERT_TRUE(act([&] {
        pressKey(VK_UP);
        waitForCalls(audioMasterAutomate, 1);
    }));
    EXPECT_NEAR(instance->parameter(volume), start + wheelStep, 1e-5f);
    EXPECT_EQ(parent->keysReceived().size(), keysBefore) << "a key the knob used reached the host";
    // Drawn at once, although the host never idles.
    const float stored = instance->parameter(volume);
    EXPECT_TRUE(samePixels(capture(child), drawHeadless([stored](CFrame& frame) {
                                               frame.getEditor()->getEffect()->setParameter(volume,
                                                                                            stored);
                                           }).picture));
}

TEST_F(EditorWindow, KeysNoViewWantsGoOnToTheHostsWindow) {
    openEditor();
    ASSERT_TRUE(clickBackground()); // the focus, and no control to step
    const float start = instance->parameter(volume);
    const std::size_t keysBefore = parent->keysReceived().size();
    ASSERT_TRUE(act([&] {
        pressKey(VK_UP);    // an arrow with no control to step
        pressKey(VK_F5);    // a key the kit has no code for
        pressKey(VK_SPACE); // one it has a code for, but no view uses
        Sleep(50);
    }));
    const std::vector<WPARAM> keys(parent->keysReceived().begin() +
                                       static_cast<std::ptrdiff_t>(keysBefore),
                                   parent->keysReceived().end());
    EXPECT_EQ(keys, (std::vector<WPARAM>{VK_UP, VK_F5, VK_SPACE}));
    EXPECT_EQ(instance->parameter(volume), start);
    EXPECT_EQ(instance->countHostCalls(audioMasterAutomate), 0);
}

TEST_F(EditorWindow, ADroppedFileIsShownOnTheCaptionItFellOn) {
    openEditor();
    // Outside Latin-1 and the system's ANSI page: only a UTF-8 path shows these letters.
    const std::string path = "Z:\\tmp\\Kl\xc4\x85tw\xc4\x99 \xc5\x81\xc3\xb3"
                             "d\xc5\xba.wav";
    ASSERT_TRUE(postFileDrop(child, path, volumeCaptionX, volumeCaptionY));
    pumpMessages(settleMs);
    const HeadlessEditor dropped = drawHeadless([&](CFrame& frame) {
        std::string copy = path;
        void* items[] = {copy.data()};
        CPoint where(volumeCaptionX, volumeCaptionY);
        frame.onDrop(items, 1, kDropFiles, where);
    });
    const Picture shown = capture(child);
    EXPECT_TRUE(samePixels(shown, dropped.picture));
    EXPECT_FALSE(samePixels(part(shown, CRect(19, 145, 69, 157)),
                            part(drawHeadless().picture, CRect(19, 145, 69, 157))))
        << "the caption still shows its own text";
}

TEST_F(EditorWindow, AParentDestroyedBeforeTheCloseLeavesTheEditorClosable) {
    {
        ParentWindow ownParent(parentX, parentY, editorWidth, editorHeight);
        parent = &ownParent;
        openEditor();
    } // the host's window goes first, taking ours with it
    EXPECT_FALSE(IsWindow(child));
    instance->dispatch(effEditIdle);
    closeEditor();
    // A new window in another parent works as before.
    parent = &sharedParent();
    openEditor();
    EXPECT_TRUE(samePixels(capture(child), drawHeadless().picture));
}

} // namespace
} // namespace plinkwell::testing
