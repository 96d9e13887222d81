#include "editor/PlinkwellEditor.h"

#include "editor/BarSlider.h"
#include "editor/ChoiceSwitch.h"
#include "engine/ParameterIndex.h"

#include <initializer_list>

namespace plinkwell {

namespace {

// Bitmap resources of the module.
constexpr long backgroundBitmapId = 1; // 851 x 311, the window's surface
constexpr long knobFaceBitmapId = 2;   // 40 x 40
constexpr long knobHandleBitmapId = 3; // 7 x 7

// The palette (the fourth byte is always 0).
constexpr CColor grey = {128, 128, 128, 0};      // panel surround and background
constexpr CColor lightGrey = {192, 192, 192, 0}; // panel border and title tab
constexpr CColor lightBlue = {75, 183, 228, 0};  // panel interior, unselected switch text
constexpr CColor blue = {22, 112, 150, 0};       // caption, readout, slider and cell fills
constexpr CColor yellow = {228, 189, 31, 0};     // caption and readout text, slider bar

constexpr int panelCornerRadius = 14;
constexpr long knobInset = 8;
// Cells of the choice switches are stacked vertically; the selected cell is drawn no larger.
constexpr int stackedCells = 2;
constexpr int noExtraSize = 0;

// Where each panel sits in `panels` (by title) and in the window.
enum PanelSlot { mainPanel, stringAPanel, stringBPanel, filterPanel, lfoPanel, miscPanel };

struct PanelPlace {
    PanelSlot slot;
    const char* title;
    CRect area; // window coordinates
};

// The panels in the order they are built and added to the frame.
constexpr PanelPlace panelPlaces[] = {
    {mainPanel, "Main", CRect(10, 130, 130, 303)},
    {lfoPanel, "LFOs", CRect(140, 210, 490, 303)},
    {stringAPanel, "String A", CRect(140, 10, 490, 103)},
    {stringBPanel, "String B", CRect(140, 110, 490, 203)},
    {filterPanel, "Filter", CRect(500, 20, 840, 193)},
    {miscPanel, "Misc", CRect(500, 210, 840, 303)},
};

enum class ControlKind { knob, slider, choice };

constexpr int maxSwitchEntries = 3; // "Flt. Pos." has the most cells

// One parameter's place in the layout. Knobs use only the anchor's left and top; the
// slider's rectangle is `area`; a switch has its caption at `captionArea` and its cells at
// `area`, with `entries` as the cells' texts.
struct GroupPlace {
    PanelSlot panel;
    const char* caption;
    long index;
    ControlKind kind;
    CRect area;
    CRect captionArea = CRect();
    const char* entries[maxSwitchEntries] = {};
    int entryCount = 0;
};

// A knob's views hang off its anchor, a 35 x 35 square of which only the corner counts.
constexpr GroupPlace knobGroup(PanelSlot panel, const char* caption, long index, CCoord left,
                               CCoord top) {
    return {panel, caption, index, ControlKind::knob, CRect(left, top, left + 35, top + 35)};
}

constexpr GroupPlace sliderGroup(PanelSlot panel, const char* caption, long index,
                                 const CRect& area) {
    return {panel, caption, index, ControlKind::slider, area};
}

constexpr GroupPlace switchGroup(PanelSlot panel, const char* caption, long index,
                                 const CRect& captionArea, const CRect& area,
                                 std::initializer_list<const char*> entries) {
    GroupPlace place{panel, caption, index, ControlKind::choice, area, captionArea};
    for (const char* entry : entries)
        place.entries[place.entryCount++] = entry;
    return place;
}

// Every parameter's group, panel by panel in building order, and inside each panel in the
// order its views are created.
constexpr GroupPlace groupPlaces[] = {
    knobGroup(mainPanel, "Volume", param::volume, 15, 15),
    knobGroup(mainPanel, "Bright", param::bright, 65, 15),
    knobGroup(mainPanel, "Attack", param::attack, 15, 95),
    knobGroup(mainPanel, "Release", param::release, 65, 95),

    knobGroup(lfoPanel, "A Freq", param::lfoAFreq, 15, 15),
    knobGroup(lfoPanel, "A Amp", param::lfoAAmp, 65, 15),
    knobGroup(lfoPanel, "B Freq", param::lfoBFreq, 115, 15),
    knobGroup(lfoPanel, "B Amp", param::lfoBAmp, 165, 15),
    knobGroup(lfoPanel, "Wrp F", param::lfoWarpFreq, 240, 15),
    knobGroup(lfoPanel, "Wrp A", param::lfoWarpAmp, 290, 15),

    knobGroup(stringAPanel, "Decay", param::gainA, 15, 15),
    knobGroup(stringAPanel, "Cutoff", param::cutoffA, 65, 15),
    knobGroup(stringAPanel, "Saturation", param::saturationA, 115, 15),
    knobGroup(stringAPanel, "Coupling", param::leakAB, 190, 15),
    knobGroup(stringAPanel, "Quantize", param::quantizeNoise, 240, 15),
    knobGroup(stringAPanel, "Cpl Cutoff", param::leakageCut, 290, 15),

    knobGroup(stringBPanel, "Decay", param::gainB, 15, 15),
    knobGroup(stringBPanel, "Cutoff", param::cutoffB, 65, 15),
    knobGroup(stringBPanel, "Saturation", param::saturationB, 115, 15),
    knobGroup(stringBPanel, "Detune", param::detuneB, 165, 15),
    switchGroup(stringBPanel, "Polarity", param::lineBPolarity, CRect(209, 15, 259, 27),
                CRect(215, 39, 253, 65), {"- ive", "+ ive"}),
    knobGroup(stringBPanel, "Coupling", param::leakBA, 290, 15),

    sliderGroup(filterPanel, "Mix", param::mix, CRect(15, 15, 45, 163)),
    switchGroup(filterPanel, "Flt. Pos.", param::filterPos, CRect(49, 15, 99, 27),
                CRect(55, 32, 93, 71), {"A > B", "B > A", "Output"}),
    knobGroup(filterPanel, "Filter 1", param::bodyType1, 130, 15),
    knobGroup(filterPanel, "Filter 2", param::bodyType2, 180, 15),
    knobGroup(filterPanel, "Warp", param::warp, 230, 15),
    knobGroup(filterPanel, "Res.", param::reso, 280, 15),
    knobGroup(filterPanel, "Order", param::filterOrder, 55, 95),
    knobGroup(filterPanel, "Attack", param::filterAttack, 130, 95),
    knobGroup(filterPanel, "Decay", param::filterDecay, 180, 95),
    knobGroup(filterPanel, "Sustain", param::filterSustain, 230, 95),
    knobGroup(filterPanel, "Release", param::filterRelease, 280, 95),

    switchGroup(miscPanel, "Quality", param::quality, CRect(9, 15, 59, 27), CRect(15, 39, 53, 65),
                {"normal", "high"}),
    knobGroup(miscPanel, "Voices", param::polyphony, 105, 15),
    knobGroup(miscPanel, "Rand Pan", param::randomPan, 180, 15),
    knobGroup(miscPanel, "Vel > Vol", param::velToVol, 230, 15),
    knobGroup(miscPanel, "Vel > Brt", param::velToBright, 280, 15),
};
static_assert(std::size(groupPlaces) == PlinkwellEditor::parameterCount);
static_assert(PlinkwellEditor::parameterCount == param::count);

} // namespace

PlinkwellEditor::PlinkwellEditor(AudioEffect* owner, EditController& controller,
                                 PlatformWindowFactory windowFactory)
    : AEffGUIEditor(owner, controller, windowFactory) {
    background = new CBitmap(backgroundBitmapId);
    rect.top = 0;
    rect.left = 0;
    rect.bottom = static_cast<VstInt16>(background->getHeight());
    rect.right = static_cast<VstInt16>(background->getWidth());
    for (auto& entry : controlGroups)
        entry = nullptr;
    // Group records are kept in layout order; each parameter points at its own.
    for (std::size_t i = 0; i < std::size(groupPlaces); ++i)
        controlGroups[groupPlaces[i].index] = &groups[i];
}

PlinkwellEditor::~PlinkwellEditor() {
    // Always closed, never judged by the frame alone: the frame pointer belongs to whoever
    // has the window's turn. A host that closed the editor from inside a callback of the
    // idle thread's drag and then unloads us at once would otherwise find the frame
    // already taken by that thread's deferred close, skip the close and release the
    // background while the idle thread is still deleting the frame that holds it. Closing
    // waits for that thread's turn to end; a close with nothing open is harmless.
    close();
    if (background != nullptr)
        background->forget();
    background = nullptr;
}

long PlinkwellEditor::open(void* ptr) {
    // The views are built as window work: the window's other thread leaves them alone
    // until they stand.
    const WindowWork work(*this, WindowWork::hostRequest);
    AEffGUIEditor::open(ptr);

    frame = new CFrame(CRect(0, 0, background->getWidth(), background->getHeight()), ptr, this,
                       windowFactory());
    frame->setBackground(background);
    knobFace = new CBitmap(knobFaceBitmapId);
    knobHandle = new CBitmap(knobHandleBitmapId);
    buildPanels();
    // The knobs hold their own references.
    knobFace->forget();
    knobHandle->forget();
    knobFace = nullptr;
    knobHandle = nullptr;
    return 1;
}

void PlinkwellEditor::buildPanels() {
    for (const PanelPlace& place : panelPlaces) {
        auto* panel = new SectionPanel(place.area, frame, grey, lightBlue, lightGrey,
                                       panelCornerRadius, place.title, blue);
        panels[place.slot] = panel;
        for (std::size_t i = 0; i < std::size(groupPlaces); ++i) {
            const GroupPlace& item = groupPlaces[i];
            if (item.panel != place.slot)
                continue;
            ControlGroup& group = *controlGroups[item.index];
            switch (item.kind) {
            case ControlKind::knob:
                addKnobGroup(panel, group, item.area, item.caption, item.index);
                break;
            case ControlKind::slider:
                addSliderGroup(panel, group, item.area, item.caption, item.index);
                break;
            case ControlKind::choice:
                addSwitchGroup(panel, group, item.captionArea, item.area, item.caption, item.index,
                               item.entries, item.entryCount);
                break;
            }
        }
        frame->addView(panel);
    }
}

ParamLabel* PlinkwellEditor::makeCaption(const CRect& area, const char* caption) {
    auto* label = new ParamLabel(area, caption);
    label->setFont(kNormalFontSmall);
    label->setFontColor(yellow);
    label->setBackColor(blue);
    return label;
}

ValueDisplay* PlinkwellEditor::makeReadout(const CRect& area, long index) {
    auto* readout = new ValueDisplay(area);
    readout->setFont(kNormalFontSmall);
    readout->setFontColor(yellow);
    readout->setBackColor(blue);
    controller.parameterDisplay(static_cast<int>(index), readout->getText(),
                                ValueDisplay::textCapacity);
    return readout;
}

void PlinkwellEditor::addKnobGroup(SectionPanel* panel, ControlGroup& group, const CRect& anchor,
                                   const char* caption, long index) {
    const CCoord left = anchor.left;
    const CCoord top = anchor.top;
    // Caption 12 pixels high, the knob 14 below its top, the readout 2 below the knob.
    ParamLabel* label = makeCaption(CRect(left - 6, top, left + 44, top + 12), caption);
    const CRect knobArea(left, top + 14, left + knobFace->getWidth(),
                         top + 14 + knobFace->getHeight());
    auto* control = new CKnob(knobArea, this, index, knobFace, knobHandle, CPoint(0, 0));
    control->setValue(controller.parameterValue(static_cast<int>(index)));
    control->setInsetValue(knobInset);
    ValueDisplay* readout =
        makeReadout(CRect(left - 6, knobArea.bottom + 2, left + 44, knobArea.bottom + 14), index);
    panel->addView(label);
    panel->addView(control);
    panel->addView(readout);
    group = {label, control, readout};
}

void PlinkwellEditor::addSliderGroup(SectionPanel* panel, ControlGroup& group, const CRect& area,
                                     const char* caption, long index) {
    ParamLabel* label =
        makeCaption(CRect(area.left - 6, area.top, area.left + 24, area.top + 12), caption);
    const CRect sliderArea(area.left + 2, area.top + 14, area.right - 14, area.bottom - 14);
    auto* control = new BarSlider(sliderArea, this, index, blue, yellow, kVertical | kBipolar);
    control->setValue(controller.parameterValue(static_cast<int>(index)));
    ValueDisplay* readout = makeReadout(CRect(sliderArea.left - 6, sliderArea.bottom + 2,
                                              sliderArea.left + 24, sliderArea.bottom + 14),
                                        index);
    panel->addView(label);
    panel->addView(control);
    panel->addView(readout);
    group = {label, control, readout};
}

void PlinkwellEditor::addSwitchGroup(SectionPanel* panel, ControlGroup& group,
                                     const CRect& captionArea, const CRect& switchArea,
                                     const char* caption, long index, const char* const* entries,
                                     int entryCount) {
    ParamLabel* label = makeCaption(captionArea, caption);
    auto* control = new ChoiceSwitch(switchArea, this, index, entries[0], entries[0], blue, yellow,
                                     blue, lightBlue, noExtraSize, stackedCells);
    control->setFont(kNormalFontSmall);
    for (int i = 1; i < entryCount; ++i)
        control->addEntry(entries[i], entries[i]);
    control->setValue(controller.parameterValue(static_cast<int>(index)));
    panel->addView(label);
    panel->addView(control);
    group = {label, control, nullptr};
}

void PlinkwellEditor::close() {
    // The kit deletes the frame, which deletes the panels and every view in them (the views
    // release their bitmap references), now or, when the host closes from inside the
    // window's own event handling, once that event is done. The group records keep stale
    // pointers that nothing reads while the frame is gone.
    AEffGUIEditor::close();
}

void PlinkwellEditor::setParameter(long index, float /*value*/) {
    if (index < 0 || index >= parameterCount)
        return;
    // On any other thread than the window's the kit only notes the change, and its next
    // idle calls here again on the window's thread.
    const WindowWork work = parameterWork(index);
    if (!work || frame == nullptr)
        return;
    showParameter(index);
    postUpdate();
}

void PlinkwellEditor::showParameter(long index) {
    const ControlGroup& group = *controlGroups[index];
    if (group.control != nullptr)
        group.control->setValue(controller.parameterValue(static_cast<int>(index)));
    if (group.display != nullptr) {
        controller.parameterDisplay(static_cast<int>(index), group.display->getText(),
                                    ValueDisplay::textCapacity);
        group.display->setDirty();
    }
}

void PlinkwellEditor::valueChanged(CDrawContext* context, CControl* control) {
    // The instrument stores the value and tells the host; it calls back setParameter, which
    // shows the stored value.
    controller.performParameterEdit(static_cast<int>(control->getTag()), control->getValue());
    if (context != nullptr)
        control->update(context);
}

} // namespace plinkwell
