#pragma once
// The plug-in's editor: one fixed window, the size of the background bitmap (851 x 311),
// with six titled panels holding a control for each of the 38 parameters (34 knobs, the
// "Mix" bar slider, three choice switches), each with its caption and, for knobs and the
// slider, a readout of the parameter's display text. A control's tag is its parameter
// index. The editor reaches the instrument only through its controller
// (guikit/EditController.h): it reads values and texts there, and passes each change of a
// control there as an edit, which also tells the host.
//
// Closed (no frame) after construction and after close; open (frame and all views) between
// open and close. Each open builds every view afresh from the controller's current values.
//
// Threads: the kit's editor base keeps the window's work on one thread at a time, defers
// a close asked for from inside the window's own event handling, and notes parameter
// changes from other threads for its next idle (AEffGUIEditor.h). This editor builds its
// views inside that discipline (open) and shows a change only when the kit lets it
// (setParameter), so no readout is ever drawn half-written.

#include "editor/ControlGroup.h"
#include "editor/SectionPanel.h"
#include "guikit/Kit.h"

namespace plinkwell {

class PlinkwellEditor : public AEffGUIEditor, public CControlListener {
public:
    static constexpr int parameterCount = 38;
    static constexpr int panelCount = 6;

    // `owner`, the VST 2 plug-in that registers and deletes the editor, may be null (see
    // AEffGUIEditor); `controller` must outlive the editor; `windowFactory` makes the
    // window of each open.
    PlinkwellEditor(AudioEffect* owner, EditController& controller,
                    PlatformWindowFactory windowFactory);
    ~PlinkwellEditor() override;

    long open(void* ptr) override;
    void close() override;
    // The instrument stored a new value of parameter `index`; `value` is not used, the
    // control shows what the controller answers.
    void setParameter(long index, float value) override;

    void valueChanged(CDrawContext* context, CControl* control) override;

    // For tests and tools: the views of parameter `index` (valid while open) and the panels
    // in the order "Main", "String A", "String B", "Filter", "LFOs", "Misc" (null while
    // closed).
    const ControlGroup& group(int index) const { return *controlGroups[index]; }
    SectionPanel* panel(int index) const { return frame != nullptr ? panels[index] : nullptr; }
    bool isOpen() const { return frame != nullptr; }

private:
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
    // Brings parameter `index`'s control and readout up to the controller's value.
    void showParameter(long index);

    ControlGroup* controlGroups[parameterCount] = {};
    SectionPanel* panels[panelCount] = {};
    ControlGroup groups[parameterCount];
    CBitmap* background = nullptr;
    CBitmap* knobFace = nullptr;
    CBitmap* knobHandle = nullptr;
};

} // namespace plinkwell
