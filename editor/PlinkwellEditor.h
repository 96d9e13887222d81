#pragma once
// The plug-in's editor: one fixed window, the size of the background bitmap (851 x 311),
// with six titled panels holding a control for each of the 38 parameters (34 knobs, the
// "Mix" bar slider, three choice switches), each with its caption and, for knobs and the
// slider, a readout of the plug-in's display string. A control's tag is its parameter
// index; the editor listens to every control and passes changes to the plug-in with
// setParameterAutomated, which also tells the host.
//
// Closed (no frame) after construction and after close; open (frame and all views) between
// open and close. Each open builds every view afresh from the plug-in's current values.
// A close asked for from inside the window's own event handling (a host callback made
// while a key or drag is handled) takes effect as soon as that event is done.
//
// Threads. open, close, idle, keys, wheel and drawing run on the window's thread: the
// host's user-interface thread, or, in hosts that stop calling idle, the X11 window's idle
// thread. One mutex serialises that work; idle and the host's key, wheel and draw requests
// only try to take it and skip their turn when the other thread holds it, so the two never
// wait for each other. setParameter comes from any thread that changes a parameter: on the
// window's thread it updates the control and readout at once; on any other (automation,
// program changes, MIDI controllers on the audio thread) it only sets the parameter's bit
// in an atomic set, without locking, allocating or drawing, and the next idle reads the
// value and display string from the plug-in and redraws. So no readout is ever drawn
// half-written.

#include "editor/ControlGroup.h"
#include "editor/SectionPanel.h"
#include "guikit/Kit.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace plinkwell {

class PlinkwellEditor : public AEffGUIEditor, public CControlListener {
public:
    static constexpr int parameterCount = 38;
    static constexpr int panelCount = 6;

    explicit PlinkwellEditor(AudioEffect* effect);
    ~PlinkwellEditor() override;

    long open(void* ptr) override;
    void close() override;
    void idle() override;
    long onKeyDown(VstKeyCode& keyCode) override;
    long onKeyUp(VstKeyCode& keyCode) override;
    bool onWheel(float distance) override;
    void draw(ERect* area) override;
    // The plug-in stored a new value of parameter `index`; `value` is not used, the control
    // shows what the plug-in stored.
    void setParameter(long index, float value) override;

    void valueChanged(CDrawContext* context, CControl* control) override;

    // For tests and tools: the views of parameter `index` (valid while open) and the panels
    // in the order "Main", "String A", "String B", "Filter", "LFOs", "Misc" (null while
    // closed).
    const ControlGroup& group(int index) const { return *controlGroups[index]; }
    SectionPanel* panel(int index) const { return panels[index]; }
    bool isOpen() const { return frame != nullptr; }

private:
    // Holds the window mutex for a stretch of the window's work and names the thread doing
    // it, so setParameter calls made from inside that work apply at once.
    class WindowWork;

    // Deletes the frame and every view in it; with the window mutex held.
    void destroyWindow();
    void buildPanels();
    void addKnobGroup(SectionPanel* panel, ControlGroup& group, const CRect& anchor,
                      const char* caption, long index);
    void addSliderGroup(SectionPanel* panel, ControlGroup& group, const CRect& area,
                        const char* caption, long index);
    void addSwitchGroup(SectionPanel* panel, ControlGroup& group, const CRect& captionArea,
                        const CRect& switchArea, const char* caption, long index,
                        const char* const* entries, int entryCount);
    ParamLabel* makeCaption(const CRect& area, const char* caption);
    ValueDisplay* makeReadout(const CRect& area, long index);
    // Brings parameter `index`'s control and readout up to the plug-in's stored value.
    void showParameter(long index);
    void showPendingParameters();

    ControlGroup* controlGroups[parameterCount] = {};
    SectionPanel* panels[panelCount] = {};
    ControlGroup groups[parameterCount];
    CBitmap* background = nullptr;
    CBitmap* knobFace = nullptr;
    CBitmap* knobHandle = nullptr;

    // Parameters changed by other threads since the last idle, one bit per index; set by
    // any thread, taken by the window's thread.
    std::atomic<std::uint64_t> pendingParameters{0};
    // The thread that opened the window, and the one doing window work right now (none
    // outside it); written by the window's threads, read by setParameter on any thread.
    std::atomic<std::thread::id> windowThread{};
    std::atomic<std::thread::id> workingThread{};
    std::recursive_mutex windowMutex;
    // Guarded by windowMutex: how many stretches of window work the holder is inside, and
    // whether a close asked for inside them waits for the outermost one to end.
    int workDepth = 0;
    bool closeDeferred = false;
};

} // namespace plinkwell
