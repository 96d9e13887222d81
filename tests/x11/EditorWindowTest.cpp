// The editor in a real X server, reached as a host reaches it: the built Plinkwell.so
// loaded with dlopen, its editor opened through the dispatcher in a parent window that the
// test creates, idled with effEditIdle, and used with synthetic input (XTest) and a
// synthetic XDND drag. The window's pixels are compared with the headless picture that
// editor_snapshot draws of the same state.

// Google Test first: Xlib's macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include "hosting/EventListPlayer.h"
#include "hosting/PluginInstance.h"
#include "hosting/PluginLibrary.h"
#include "tests/editor/ArrowKeySteps.h"
#include "tests/editor/EditorWindowPlaces.h"
#include "tests/x11/X11TestSupport.h"
#include "tests/x11/XvfbServer.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace plinkwell::testing {
namespace {

using namespace places;

// After a lost connection libX11 releases the display's own lock once more than it took
// it; harmless with glibc's mutexes, but the thread sanitizer stops the test there.
#if defined(__SANITIZE_THREAD__)
constexpr bool threadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool threadSanitizer = true;
#else
constexpr bool threadSanitizer = false;
#endif
#else
constexpr bool threadSanitizer = false;
#endif

constexpr VstIntPtr linearKnobs = 2;   // the host's knob mode: linear drags
constexpr VstIntPtr circularKnobs = 0; // the default

// Both pictures come from the same drawing code on the same fonts, so they should agree
// pixel for pixel; the allowance only absorbs a server that rounds colours differently
// (a channel step or two) on the antialiased edges of text.
constexpr int channelTolerance = 2;
constexpr double mismatchedPixelShareTolerance = 0.001;

// Waiting limits for exchanges that need several round trips; a passing run takes a few
// tens of milliseconds.
constexpr int exchangeLimitMs = 3000;

XvfbServer& server() {
    static XvfbServer instance;
    return instance;
}

PluginLibrary& pluginLibrary() {
    static PluginLibrary library([] {
        const char* path = std::getenv("PLINKWELL_LIBRARY");
        return std::string(path != nullptr ? path : "");
    }());
    return library;
}

struct Comparison {
    bool sameSize = false;
    long mismatched = 0;
    int firstX = -1, firstY = -1;
    std::uint32_t expected = 0, actual = 0;
};

Comparison compare(const Picture& actual, const Picture& expected) {
    Comparison result;
    result.sameSize = actual.width == expected.width && actual.height == expected.height;
    if (!result.sameSize)
        return result;
    for (int y = 0; y < actual.height; ++y)
        for (int x = 0; x < actual.width; ++x) {
            const std::uint32_t a = actual.at(x, y), e = expected.at(x, y);
            bool close = true;
            for (int shift : {0, 8, 16}) {
                const int difference = int((a >> shift) & 0xFF) - int((e >> shift) & 0xFF);
                close = close && std::abs(difference) <= channelTolerance;
            }
            if (!close) {
                if (result.mismatched == 0) {
                    result.firstX = x;
                    result.firstY = y;
                    result.expected = e;
                    result.actual = a;
                }
                ++result.mismatched;
            }
        }
    return result;
}

::testing::AssertionResult looksLike(const Picture& actual, const Picture& expected) {
    const Comparison c = compare(actual, expected);
    if (!c.sameSize)
        return ::testing::AssertionFailure()
               << "size " << actual.width << " x " << actual.height << ", expected "
               << expected.width << " x " << expected.height;
    const double share = double(c.mismatched) / (double(actual.width) * actual.height);
    if (share <= mismatchedPixelShareTolerance)
        return ::testing::AssertionSuccess();
    char first[96];
    std::snprintf(first, sizeof first, "first at (%d, %d): expected %06x, actual %06x", c.firstX,
                  c.firstY, c.expected, c.actual);
    // Both pictures go to the temporary folder, to be looked at.
    const std::string stem = (std::filesystem::temp_directory_path() /
                              ("plinkwell-x11-" + std::to_string(::getpid()) + "-"))
                                 .string();
    writePng(actual, stem + "actual.png");
    writePng(expected, stem + "expected.png");
    return ::testing::AssertionFailure()
           << c.mismatched << " pixels differ; " << first << "; pictures in " << stem << "*.png";
}

// The headless picture of a fresh instance at program 0; `options` are editor_snapshot's
// (--set INDEX=VALUE, --drop X,Y,PATH).
Picture headlessPicture(const std::string& options = "") {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("plinkwell-x11-reference-" + std::to_string(::getpid()) + ".png");
    std::string command =
        std::string("\"") + PLINKWELL_SNAPSHOT_TOOL + "\" \"" + file.string() + "\"";
    if (!options.empty())
        command += " " + options;
    if (std::system(command.c_str()) != 0)
        return {};
    Picture picture = readPng(file.string());
    std::filesystem::remove(file);
    return picture;
}

// The module draws its text through the process's cairo and fontconfig; their caches are
// handed back at exit so leak checkers see a clean process.
class DrawingCaches : public ::testing::Environment {
public:
    void TearDown() override {
        cairo_debug_reset_static_data();
        FcFini();
    }
};
const auto* const drawingCaches = ::testing::AddGlobalTestEnvironment(new DrawingCaches);

class EditorWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (server().available())
            setenv("DISPLAY", server().name().c_str(), 1);
    }

    void SetUp() override {
        if (!server().available())
            GTEST_SKIP() << server().skipReason();
        ASSERT_TRUE(pluginLibrary().loaded()) << pluginLibrary().error();
        display = XOpenDisplay(server().name().c_str());
        ASSERT_NE(display, nullptr);
        parent = makeParent();
        instance = PluginInstance::create(pluginLibrary());
        ASSERT_NE(instance, nullptr);
        instance->open();
    }

    void TearDown() override {
        if (instance != nullptr) {
            instance->dispatch(effSetEditKnobMode, 0, circularKnobs);
            if (editorOpen)
                closeEditor();
            instance.reset();
        }
        if (display != nullptr)
            XCloseDisplay(display);
    }

    Window makeParent() {
        Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), parentX, parentY,
                                            editorWidth, editorHeight, 0, 0, 0);
        XMapWindow(display, window);
        XSync(display, False);
        return window;
    }

    void openEditor() {
        ASSERT_EQ(instance->dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(parent)), 1);
        editorOpen = true;
        idleFor(3);
    }
    void closeEditor() {
        instance->dispatch(effEditClose);
        editorOpen = false;
    }
    void idle() {
        instance->dispatch(effEditIdle);
        XSync(display, False);
    }
    void idleFor(int times) {
        for (int i = 0; i < times; ++i)
            idle();
    }
    Window editorWindow() {
        const std::vector<Window> children = childrenOf(display, parent);
        return children.size() == 1 ? children.front() : None;
    }
    float parameter(int index) { return instance->parameter(index); }
    std::vector<HostCall> callsWithOpcode(std::initializer_list<VstInt32> opcodes) {
        std::vector<HostCall> chosen;
        for (const HostCall& call : instance->hostCalls())
            for (VstInt32 opcode : opcodes)
                if (call.opcode == opcode)
                    chosen.push_back(call);
        return chosen;
    }

    // Waits, without idling, until `done` answers true or the time limit passes; `own` is
    // the waiting thread's connection.
    static bool waitFor(Display* own, const std::function<bool()>& done) {
        return pumpUntil(
            own, [] {}, done, exchangeLimitMs);
    }

    // A hand on the "Volume" knob, on connection `hand`: presses, waits until the plug-in
    // has begun the gesture, moves up `steps` times by `stepPixels`, each time waiting for
    // the automation the move causes, and releases, waiting for the gesture's end. Waiting
    // on the plug-in rather than on the clock keeps a busy machine from merging moves.
    // Answers false when a stage did not come within the limit.
    bool dragVolumeUp(Display* hand, int steps, int stepPixels) {
        const int x = parentX + volumeKnobX, y = parentY + volumeKnobY;
        fakeMotion(hand, x, y);
        fakeButton(hand, Button1, true);
        bool arrived =
            waitFor(hand, [&] { return instance->countHostCalls(audioMasterBeginEdit) >= 1; });
        for (int i = 1; arrived && i <= steps; ++i) {
            fakeMotion(hand, x, y - i * stepPixels);
            arrived =
                waitFor(hand, [&] { return instance->countHostCalls(audioMasterAutomate) >= i; });
        }
        fakeButton(hand, Button1, false);
        return waitFor(hand, [&] { return instance->countHostCalls(audioMasterEndEdit) >= 1; }) &&
               arrived;
    }

    // Checks the host calls of one upward drag of `steps` moves from `start`: the gesture's
    // edges around one rising value per move, ending `steps * stepPixels` pixels higher
    // (linear knobs cross the whole range in 200 pixels).
    void expectRisingGesture(float start, int steps, int stepPixels) {
        const std::vector<HostCall> calls =
            callsWithOpcode({audioMasterAutomate, audioMasterBeginEdit, audioMasterEndEdit});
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
        EXPECT_NEAR(parameter(volume), start + float(steps * stepPixels) / 200.0f, 1e-5f);
    }

    Display* display = nullptr;
    Window parent = None;
    std::unique_ptr<PluginInstance> instance;
    bool editorOpen = false;
};

void pause(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

TEST_F(EditorWindow, OpenMakesOneChildOfTheEditorsSizeAndCloseLeavesNothingBehind) {
    // One round first, so that what libraries and sanitizers start once per process (font
    // caches, a sanitizer's own thread) is in the baseline; every later round must end
    // where it began.
    openEditor();
    closeEditor();
    const int filesBefore = openFileCount();
    const int threadsBefore = threadCount();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first open" : "reopened");
        openEditor();
        const Window child = editorWindow();
        ASSERT_NE(child, None) << "the parent should hold exactly one child";
        XWindowAttributes attributes;
        ASSERT_TRUE(XGetWindowAttributes(display, child, &attributes));
        EXPECT_EQ(attributes.x, 0);
        EXPECT_EQ(attributes.y, 0);
        EXPECT_EQ(attributes.width, editorWidth);
        EXPECT_EQ(attributes.height, editorHeight);
        EXPECT_EQ(attributes.map_state, IsViewable);

        closeEditor();
        XSync(display, False);
        EXPECT_TRUE(childrenOf(display, parent).empty()) << "a window survived the close";
        EXPECT_EQ(openFileCount(), filesBefore) << "a connection survived the close";
        EXPECT_EQ(threadCount(), threadsBefore) << "a thread survived the close";
    }
}

TEST_F(EditorWindow, APlayingInstanceOpensNoConnectionUntilItsEditorOpens) {
    // Loading, building and playing must not reach for the X server: a render farm has
    // none, and a host that never shows the editor should not pay for one.
    constexpr float sampleRate = 44100.0f;
    constexpr VstInt32 blockSize = 256;
    const int filesBefore = openFileCount();
    const int threadsBefore = threadCount();
    auto second = PluginInstance::create(pluginLibrary());
    ASSERT_NE(second, nullptr);
    second->start(sampleRate, blockSize);
    StereoBuffer out;
    EventListPlayer player(*second, blockSize);
    player.render({noteOnEvent(0, 60, 100), controllerEvent(100, 1, 64)}, 4096, out);
    EXPECT_EQ(openFileCount(), filesBefore) << "a connection or file was opened";
    EXPECT_EQ(threadCount(), threadsBefore) << "a thread was started";
}

TEST_F(EditorWindow, WindowShowsTheSamePictureAsTheHeadlessSnapshot) {
    const Picture reference = headlessPicture();
    ASSERT_EQ(reference.width, editorWidth) << "editor_snapshot gave no picture";
    openEditor();
    EXPECT_TRUE(looksLike(screenshot(display, editorWindow()), reference));
}

TEST_F(EditorWindow, HostThatNeverIdlesStillGetsAPaintedEditor) {
    const Picture reference = headlessPicture();
    ASSERT_EQ(reference.width, editorWidth);
    ASSERT_EQ(instance->dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(parent)), 1);
    editorOpen = true;
    // No effEditIdle at all: the window's own idle thread has to paint.
    const bool painted = pumpUntil(
        display, [] { pause(10); },
        [&] { return compare(screenshot(display, editorWindow()), reference).mismatched == 0; },
        exchangeLimitMs);
    EXPECT_TRUE(painted);
    EXPECT_TRUE(looksLike(screenshot(display, editorWindow()), reference));
}

TEST_F(EditorWindow, DraggingAKnobUpSendsOneGestureOfRisingAutomation) {
    openEditor();
    instance->dispatch(effSetEditKnobMode, 0, linearKnobs);
    // Low enough that the drag stays clear of the top of the range.
    instance->setParameter(volume, 0.3f);
    idle();
    const float start = parameter(volume);
    instance->clearHostCalls();
    constexpr int steps = 8;
    constexpr int stepPixels = 4;
    // The hand moves on a thread and connection of its own while the host idles here, as
    // a user's hand moves while the host's loop runs.
    std::atomic<bool> done{false}, completed{false};
    std::thread hand([&] {
        Display* own = XOpenDisplay(server().name().c_str());
        completed = dragVolumeUp(own, steps, stepPixels);
        XCloseDisplay(own);
        done = true;
    });
    pumpUntil(
        display, [&] { idle(); }, [&] { return done.load(); }, 4 * exchangeLimitMs);
    hand.join();
    idleFor(3);
    ASSERT_TRUE(completed) << "a stage of the drag never reached the host";
    expectRisingGesture(start, steps, stepPixels);

    // The window shows the knob and readout at the stored value.
    char setting[64];
    std::snprintf(setting, sizeof setting, "--set %d=%.9g", volume, double(parameter(volume)));
    EXPECT_TRUE(looksLike(screenshot(display, editorWindow()), headlessPicture(setting)));
}

TEST_F(EditorWindow, IdleFromTwoHostThreadsWhileAnotherSetsParametersEndsAtTheStoredValues) {
    // Hosts differ in which thread idles the editor; some use more than one. Two threads
    // idle at once while a third (automation, or the audio thread's controllers) keeps
    // changing knobs and the slider. Afterwards the window shows exactly the stored values.
    openEditor();
    const int changed[] = {35, 0, 1, 2, 34, 22}; // Volume, Bright, Attack, Release, Mix, Warp
    constexpr int rounds = 200;
    std::atomic<bool> stop{false};
    const auto idler = [&] {
        while (!stop)
            instance->dispatch(effEditIdle);
    };
    std::thread first(idler), second(idler);
    std::thread automation([&] {
        for (int round = 0; round < rounds; ++round)
            for (int index : changed)
                instance->setParameter(index, float((round * 7 + index) % 101) / 100.0f);
    });
    automation.join();
    stop = true;
    first.join();
    second.join();

    std::string settings;
    for (int index : changed) {
        char setting[64];
        std::snprintf(setting, sizeof setting, " --set %d=%.9g", index, double(parameter(index)));
        settings += setting;
    }
    const Picture reference = headlessPicture(settings);
    ASSERT_EQ(reference.width, editorWidth) << "editor_snapshot gave no picture";
    // A host's idle only tries for the turn: the window's own idle thread may hold it, having
    // stepped in while this loaded machine kept every host thread off the processor for the
    // host's silence, and then the host's next idles do nothing. And our screenshot travels
    // on another connection than the window's drawing, which the server may serve first. So
    // the host idles until the window shows the stored values, as a host's loop would; a
    // change that was lost never shows.
    pumpUntil(
        display, [&] { idle(); },
        [&] { return compare(screenshot(display, editorWindow()), reference).mismatched == 0; },
        exchangeLimitMs);
    EXPECT_TRUE(looksLike(screenshot(display, editorWindow()), reference));
}

TEST_F(EditorWindow, HostThatNeverIdlesStillDeliversDrags) {
    ASSERT_EQ(instance->dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(parent)), 1);
    editorOpen = true;
    instance->dispatch(effSetEditKnobMode, 0, linearKnobs);
    instance->setParameter(volume, 0.3f);
    const float start = parameter(volume);
    instance->clearHostCalls();
    // No effEditIdle at all: the window's own idle thread takes the click and runs the drag.
    constexpr int steps = 5;
    constexpr int stepPixels = 4;
    ASSERT_TRUE(dragVolumeUp(display, steps, stepPixels))
        << "a stage of the drag never reached the host";
    expectRisingGesture(start, steps, stepPixels);
}

// A host that never idles its editor and closes it as soon as it hears automation: the
// close comes on the window's own idle thread, from inside the drag it is running.
struct ClosingHost {
    static VstIntPtr VSTCALLBACK callback(AEffect* effect, VstInt32 opcode, VstInt32, VstIntPtr,
                                          void*, float) {
        if (opcode == audioMasterVersion)
            return 2400;
        if (opcode == audioMasterAutomate && effect != nullptr && !closed.exchange(true)) {
            effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
            closeReturned = true;
        }
        if (opcode == audioMasterEndEdit)
            ++gestureEnds;
        return 0;
    }
    static inline std::atomic<bool> closed{false};
    // The close made inside the callback has returned: a host unloads a plug-in only when
    // none of its threads is still inside one of the plug-in's calls.
    static inline std::atomic<bool> closeReturned{false};
    static inline std::atomic<int> gestureEnds{0};
};

// A plug-in made on ClosingHost with its editor open in the parent window, its "Volume" knob
// held and moved until the host has closed the editor from inside the automation callback
// of the idle thread's drag. The button stays down.
class ClosingHostWindow : public EditorWindow {
protected:
    VstIntPtr dispatch(VstInt32 opcode, VstIntPtr value = 0, void* ptr = nullptr) {
        return effect->dispatcher(effect, opcode, 0, value, ptr, 0.0f);
    }

    // False when the plug-in or its editor could not be made.
    bool openAndDragUntilTheHostCloses() {
        ClosingHost::closed = false;
        ClosingHost::closeReturned = false;
        ClosingHost::gestureEnds = 0;
        effect = pluginLibrary().entry()(ClosingHost::callback);
        if (effect == nullptr)
            return false;
        dispatch(effOpen);
        dispatch(effSetEditKnobMode, linearKnobs);
        if (dispatch(effEditOpen, 0, reinterpret_cast<void*>(parent)) != 1)
            return false;
        const int x = parentX + volumeKnobX, y = parentY + volumeKnobY;
        fakeMotion(display, x, y);
        fakeButton(display, Button1, true);
        for (int i = 1; i <= 3 && !ClosingHost::closed; ++i) {
            fakeMotion(display, x, y - 4 * i);
            waitFor(display, [] { return ClosingHost::closed.load(); });
        }
        return true;
    }

    AEffect* effect = nullptr;
};

TEST_F(ClosingHostWindow, HostClosingFromInsideTheIdleThreadsDragClosesWhenTheDragEnds) {
    ASSERT_TRUE(openAndDragUntilTheHostCloses());
    fakeButton(display, Button1, false);
    EXPECT_TRUE(ClosingHost::closed) << "no automation came";
    EXPECT_TRUE(waitFor(display, [] { return ClosingHost::gestureEnds.load() == 1; }))
        << "the drag did not end";
    EXPECT_TRUE(waitFor(display, [&] { return childrenOf(display, parent).empty(); }))
        << "the window outlived the drag";
    dispatch(effEditClose); // a host's second close is harmless
    dispatch(effSetEditKnobMode, circularKnobs);
    dispatch(effClose);
}

// The same host, but it unloads the plug-in right after the close it made inside the
// callback, with the button still held: the unload ends the drag, waits for the idle
// thread's deferred close and takes the window with it, whatever point that thread has
// reached, instead of tearing the editor down under it.
TEST_F(ClosingHostWindow, HostUnloadingRightAfterClosingInsideTheIdleThreadsDragEndsItCleanly) {
    ASSERT_TRUE(openAndDragUntilTheHostCloses());
    EXPECT_TRUE(ClosingHost::closed) << "no automation came";
    ASSERT_TRUE(waitFor(display, [] { return ClosingHost::closeReturned.load(); }));
    dispatch(effSetEditKnobMode, circularKnobs);
    dispatch(effClose); // deletes the plug-in and its editor while the button is down
    EXPECT_EQ(ClosingHost::gestureEnds.load(), 1) << "the drag did not end with the unload";
    EXPECT_TRUE(waitFor(display, [&] { return childrenOf(display, parent).empty(); }))
        << "the window outlived the plug-in";
    fakeButton(display, Button1, false);
}

// A host that never idles closes the editor from its own thread while the user still holds
// a knob: the drag runs on the window's idle thread, and the close must end it rather than
// wait for the button to come up (a host holding a lock of its own around the close would
// otherwise freeze until then).
TEST_F(EditorWindow, HostClosingFromItsOwnThreadDuringADragDoesNotWaitForTheRelease) {
    ASSERT_EQ(instance->dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(parent)), 1);
    editorOpen = true;
    instance->dispatch(effSetEditKnobMode, 0, linearKnobs);
    const int x = parentX + volumeKnobX, y = parentY + volumeKnobY;
    fakeMotion(display, x, y);
    fakeButton(display, Button1, true);
    ASSERT_TRUE(waitFor(display, [&] {
        return instance->countHostCalls(audioMasterBeginEdit) >= 1;
    })) << "the drag never began";

    std::atomic<bool> closed{false};
    std::thread host([&] {
        instance->dispatch(effEditClose);
        closed = true;
    });
    const bool closedWhileHeld = waitFor(display, [&] { return closed.load(); });
    fakeButton(display, Button1, false); // lets a close that waits for the release finish
    host.join();
    editorOpen = false;
    EXPECT_TRUE(closedWhileHeld) << "the close waited for the button to be released";
    EXPECT_EQ(instance->countHostCalls(audioMasterEndEdit), 1) << "the gesture did not end";
    EXPECT_TRUE(childrenOf(display, parent).empty()) << "the window outlived the close";
}

TEST_F(EditorWindow, WheelAndArrowKeysStepTheKnobUnderThePointer) {
    openEditor();
    instance->dispatch(effSetEditKnobMode, 0, linearKnobs);
    const float start = parameter(volume);
    fakeMotion(display, parentX + volumeKnobX, parentY + volumeKnobY);

    struct Step {
        const char* what;
        std::function<void()> act;
        float change;
    };
    const Step steps[] = {
        {"wheel up", [&] { fakeButton(display, 4, true), fakeButton(display, 4, false); }, 0.1f},
        {"wheel down", [&] { fakeButton(display, 5, true), fakeButton(display, 5, false); }, -0.1f},
        // A click without motion makes the knob take the keys and changes nothing.
        {"click", [&] { fakeButton(display, Button1, true), fakeButton(display, Button1, false); },
         0.0f},
        {"right arrow",
         [&] { fakeKey(display, XK_Right, true), fakeKey(display, XK_Right, false); }, 0.1f},
        {"shift + left arrow",
         [&] {
             fakeKey(display, XK_Shift_L, true);
             fakeKey(display, XK_Left, true);
             fakeKey(display, XK_Left, false);
             fakeKey(display, XK_Shift_L, false);
         },
         -0.01f},
    };
    float expected = start;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const int gesturesBefore = instance->countHostCalls(audioMasterEndEdit);
        step.act();
        expected += step.change;
        // Idle until the step has shown its effect (the click: its gesture has ended).
        pumpUntil(
            display, [&] { idle(); },
            [&] {
                return step.change == 0.0f
                           ? instance->countHostCalls(audioMasterEndEdit) > gesturesBefore
                           : std::abs(parameter(volume) - expected) < 1e-5f;
            },
            exchangeLimitMs);
        idleFor(3);
        EXPECT_NEAR(parameter(volume), expected, 1e-5f);
    }
}

TEST_F(EditorWindow, ArrowKeysGoToTheKnobUnderThePointerElseTheOneLastClickedElseToNone) {
    // Step by step in one freshly opened window. (The Up arrow used to reach "Vel > Brt",
    // the last control built, wherever the pointer was.)
    using namespace arrowkeys;
    constexpr int parameterCount = 38;
    openEditor();
    instance->dispatch(effSetEditKnobMode, 0, linearKnobs);
    for (int index : startsMidRange)
        instance->setParameter(index, 0.5f);
    idleFor(3);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.click) {
            const int clicksBefore = instance->countHostCalls(audioMasterEndEdit);
            fakeMotion(display, parentX + step.clickAt.x, parentY + step.clickAt.y);
            fakeButton(display, Button1, true);
            fakeButton(display, Button1, false);
            // A knob's click is handled once its gesture has ended; a click elsewhere shows
            // nothing to wait for.
            const bool onKnob =
                step.clickAt.x == velToVolKnob.x && step.clickAt.y == velToVolKnob.y;
            if (onKnob)
                pumpUntil(
                    display, [&] { idle(); },
                    [&] { return instance->countHostCalls(audioMasterEndEdit) > clicksBefore; },
                    exchangeLimitMs);
            idleFor(3);
        }
        float before[parameterCount];
        for (int index = 0; index < parameterCount; ++index)
            before[index] = parameter(index);
        fakeMotion(display, parentX + step.pointer.x, parentY + step.pointer.y);
        fakeKey(display, XK_Up, true);
        fakeKey(display, XK_Up, false);
        if (step.changed != noParameter)
            pumpUntil(
                display, [&] { idle(); },
                [&] { return parameter(step.changed) != before[step.changed]; }, exchangeLimitMs);
        idleFor(3);
        for (int index = 0; index < parameterCount; ++index) {
            const float expected = before[index] + (index == step.changed ? keyStep : 0.0f);
            EXPECT_NEAR(parameter(index), expected, 1e-6f) << "parameter " << index;
        }
    }
}

TEST_F(EditorWindow, ControlClickResetsTheKnobWithoutAGesture) {
    openEditor();
    instance->setParameter(volume, 0.9f);
    idle();
    instance->clearHostCalls();
    fakeMotion(display, parentX + volumeKnobX, parentY + volumeKnobY);
    fakeKey(display, XK_Control_L, true);
    fakeButton(display, Button1, true);
    fakeButton(display, Button1, false);
    fakeKey(display, XK_Control_L, false);
    pumpUntil(
        display, [&] { idle(); }, [&] { return instance->countHostCalls(audioMasterAutomate) > 0; },
        exchangeLimitMs);
    idleFor(3);
    const std::vector<HostCall> calls =
        callsWithOpcode({audioMasterAutomate, audioMasterBeginEdit, audioMasterEndEdit});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].opcode, audioMasterAutomate);
    EXPECT_EQ(calls[0].opt, 0.5f) << "the knob's default value";
    EXPECT_EQ(parameter(volume), 0.5f);
}

struct DropCase {
    const char* what;
    const char* type;
    std::string payload;
    bool accepted;
    bool captionShowsFile;
    std::vector<std::string> alsoOffered = {};
};

TEST_F(EditorWindow, DragAndDropReachesTheCaptionUnderThePointer) {
    const std::string path = "/tmp/plinkwell drop/a b%.wav";
    const std::string uri = "file:///tmp/plinkwell%20drop/a%20b%25.wav";
    const Picture plain = headlessPicture();
    const Picture dropped = headlessPicture("--drop \"" + std::to_string(volumeCaptionX) + "," +
                                            std::to_string(volumeCaptionY) + "," + path + "\"");
    ASSERT_EQ(plain.width, editorWidth);
    ASSERT_EQ(dropped.width, editorWidth);
    ASSERT_GT(compare(dropped, plain).mismatched, 0) << "the drop should change the caption";

    const DropCase cases[] = {
        {"an offered type we do not take", "image/png", "PNG", false, false},
        {"plain text, which captions ignore", "text/plain", "hello", true, false},
        {"a file among many offered types",
         "text/uri-list",
         uri + "\r\n",
         true,
         true,
         {"text/x-moz-url", "application/x-kde-cutselection", "image/png"}},
        {"a file", "text/uri-list", "# one file\r\n" + uri + "\r\n", true, true},
    };
    openEditor();
    const Window target = editorWindow();
    ASSERT_NE(target, None);
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.what);
        DragSource source(display, c.type, c.payload, c.alsoOffered);
        source.enter(target);
        source.position(target, parentX + volumeCaptionX, parentY + volumeCaptionY);
        ASSERT_TRUE(pumpUntil(
            display, [&] { idle(), source.serviceEvents(); }, [&] { return source.statusReceived; },
            exchangeLimitMs));
        EXPECT_EQ(source.statusAccepted, c.accepted);
        source.drop(target);
        ASSERT_TRUE(pumpUntil(
            display, [&] { idle(), source.serviceEvents(); },
            [&] { return source.finishedReceived; }, exchangeLimitMs));
        EXPECT_EQ(source.finishedAccepted, c.accepted);
        EXPECT_EQ(source.selectionRequests, c.accepted ? 1 : 0);
        if (c.accepted) {
            EXPECT_EQ(source.finishedAction, XInternAtom(display, "XdndActionCopy", False));
        }
        idleFor(3);
        EXPECT_TRUE(looksLike(screenshot(display, target), c.captionShowsFile ? dropped : plain));
    }
}

TEST_F(EditorWindow, ParentThatVanishesDoesNotTakeTheHostDown) {
    openEditor();
    XDestroyWindow(display, parent);
    XSync(display, False);
    idleFor(3);
    closeEditor();

    parent = makeParent();
    openEditor();
    EXPECT_NE(editorWindow(), None) << "reopening in a new parent works";
}

TEST_F(EditorWindow, KillingThePlugInsConnectionDoesNotEndTheHost) {
    // xkill on the editor's window closes the connection that owns it, the plug-in's own:
    // Xlib's default reaction to a lost connection is to exit the process, the host's.
    if (threadSanitizer)
        GTEST_SKIP() << "libX11's unbalanced unlock after a lost connection stops the thread "
                        "sanitizer";
    openEditor();
    const Window child = editorWindow();
    ASSERT_NE(child, None);
    XKillClient(display, child);
    XSync(display, False);
    idleFor(3);
    instance->setParameter(volume, 0.25f);
    idleFor(3);
    closeEditor();
    EXPECT_EQ(parameter(volume), 0.25f);

    openEditor();
    EXPECT_NE(editorWindow(), None) << "reopening on a new connection works";
}

TEST_F(EditorWindow, AnXErrorOnThePlugInsConnectionDoesNotDeadenThePointer) {
    // An Enter from a window that does not exist, claiming a long type list: reading that
    // list fails with an X error on the plug-in's connection.
    constexpr Window noSuchSource = 0x1FFFFFF0;
    constexpr long versionAndManyTypes = 5L << 24 | 1;
    openEditor();
    XEvent enter{};
    enter.xclient.type = ClientMessage;
    enter.xclient.window = editorWindow();
    enter.xclient.message_type = XInternAtom(display, "XdndEnter", False);
    enter.xclient.format = 32;
    enter.xclient.data.l[0] = static_cast<long>(noSuchSource);
    enter.xclient.data.l[1] = versionAndManyTypes;
    XSendEvent(display, editorWindow(), False, NoEventMask, &enter);
    XSync(display, False);
    idleFor(3);

    // The wheel needs the live pointer position to find the knob.
    const float start = parameter(volume);
    fakeMotion(display, parentX + volumeKnobX, parentY + volumeKnobY);
    fakeButton(display, 5, true);
    fakeButton(display, 5, false);
    pumpUntil(
        display, [&] { idle(); }, [&] { return parameter(volume) != start; }, exchangeLimitMs);
    EXPECT_NEAR(parameter(volume), start - 0.1f, 1e-5f);
}

std::atomic<int> hostErrorCount{0};
int countHostError(Display*, XErrorEvent*) {
    ++hostErrorCount;
    return 0;
}

int hostLostConnection(Display*) {
    return 0;
}

TEST_F(EditorWindow, HostsOwnErrorHandlerHearsOnlyItsOwnErrorsAndIsBackAfterClose) {
    // Xlib keeps one error handler per process, shared by the host and the plug-in, and
    // one for lost connections.
    constexpr Window noSuchWindow = 0x1FFFFFF0;
    hostErrorCount = 0;
    const auto previous = XSetErrorHandler(countHostError);
    const auto previousLost = XSetIOErrorHandler(hostLostConnection);
    openEditor();
    XMapWindow(display, noSuchWindow);
    XSync(display, False);
    EXPECT_EQ(hostErrorCount.load(), 1) << "the host's error went astray";

    // The plug-in's own errors (its window gone with the parent, destroyed again at close)
    // stay with the plug-in.
    XDestroyWindow(display, parent);
    XSync(display, False);
    idleFor(3);
    closeEditor();
    EXPECT_EQ(hostErrorCount.load(), 1) << "the plug-in's errors reached the host";
    EXPECT_EQ(XSetErrorHandler(previous), countHostError) << "the host's handler is not back";
    EXPECT_EQ(XSetIOErrorHandler(previousLost), hostLostConnection)
        << "the host's handler of lost connections is not back";
    parent = makeParent(); // for the fixture's teardown
}

TEST(EditorWithoutAServer, OpeningWhereNoXServerAnswersIsHarmless) {
    // A host whose display cannot be reached (here: a display number nobody serves).
    ASSERT_TRUE(pluginLibrary().loaded()) << pluginLibrary().error();
    const char* saved = std::getenv("DISPLAY");
    const std::string previous = saved != nullptr ? saved : "";
    setenv("DISPLAY", ":65000", 1);
    {
        auto instance = PluginInstance::create(pluginLibrary());
        ASSERT_NE(instance, nullptr);
        instance->open();
        const int threadsBefore = threadCount();
        constexpr Window someParent = 0x200001;
        EXPECT_EQ(instance->dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(someParent)), 1);
        instance->dispatch(effEditIdle);
        instance->setParameter(volume, 0.25f);
        instance->dispatch(effEditIdle);
        instance->dispatch(effEditClose);
        EXPECT_EQ(instance->parameter(volume), 0.25f);
        EXPECT_EQ(threadCount(), threadsBefore);
    }
    if (saved != nullptr)
        setenv("DISPLAY", previous.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

TEST(EditorWithoutAServer, WithNoDisplayNamedThePlugInPlaysAndItsEditorIsHarmless) {
    // A render farm or a headless session: DISPLAY unset. Loading, playing and even an
    // editor opened by a host that does not care must work; only the window is missing.
    constexpr float sampleRate = 44100.0f;
    constexpr VstInt32 blockSize = 512;
    constexpr std::int64_t frames = 8192;
    constexpr float audibleLevel = 1e-3f; // a plucked note starts far above this
    constexpr int filterSustain = 29;     // what the modulation wheel (controller 1) sets
    ASSERT_TRUE(pluginLibrary().loaded()) << pluginLibrary().error();
    const char* saved = std::getenv("DISPLAY");
    const std::string previous = saved != nullptr ? saved : "";
    unsetenv("DISPLAY");
    {
        auto instance = PluginInstance::create(pluginLibrary());
        ASSERT_NE(instance, nullptr);
        instance->start(sampleRate, blockSize);
        StereoBuffer out;
        EventListPlayer player(*instance, blockSize);
        player.render({noteOnEvent(0, 60, 100)}, frames, out);
        EXPECT_GT(*std::max_element(out.left.begin(), out.left.end()), audibleLevel);

        const int threadsBefore = threadCount();
        constexpr Window someParent = 0x200001;
        EXPECT_EQ(instance->dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(someParent)), 1);
        instance->dispatch(effEditIdle);
        // The modulation wheel sets a parameter on the audio thread with the editor open.
        player.render({controllerEvent(0, 1, 127), noteOnEvent(10, 64, 100)}, frames, out);
        EXPECT_GT(*std::max_element(out.left.begin(), out.left.end()), audibleLevel);
        instance->dispatch(effEditIdle);
        instance->dispatch(effEditClose);
        EXPECT_EQ(instance->parameter(filterSustain), 1.0f) << "controller value 127 of 127";
        EXPECT_EQ(threadCount(), threadsBefore);
    }
    if (saved != nullptr)
        setenv("DISPLAY", previous.c_str(), 1);
}

} // namespace
} // namespace plinkwell::testing
