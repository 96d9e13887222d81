// The editor layer on top of the instrument: the one place that creates the editor, and the
// editor's controller over the plug-in's own operations.

#include "plugin/PlinkwellPluginWithEditor.h"

#include "editor/PlinkwellEditor.h"

#include <cstring>
#include <new>

namespace plinkwell {

std::atomic<bool> editorCreationFailed{false};

namespace {

// The VST 2 text operations write without knowing the buffer's size: they get one as large
// as any host gives for these texts, from which the controller's caller gets what fits.
constexpr std::size_t hostTextSize = 256;

void copyCut(const char* source, char* text, std::size_t capacity) {
    if (capacity == 0)
        return;
    const std::size_t length = strnlen(source, capacity - 1);
    std::memcpy(text, source, length);
    text[length] = '\0';
}

} // namespace

PlinkwellPluginWithEditor::PlinkwellPluginWithEditor(audioMasterCallback audioMaster,
                                                     PlatformWindowFactory windowFactory)
    : PlinkwellPlugin(audioMaster) {
    // The core is complete (program 0 applied, voices reset): the editor registers itself
    // with this object, which from now on tells it of every parameter change and answers
    // it as its controller.
    try {
        editorLayer = new PlinkwellEditor(this, *this, windowFactory);
    } catch (const std::bad_alloc&) {
        setEditor(nullptr); // nothing half-built stays registered
        editorCreationFailed = true;
    }
}

PlinkwellPluginWithEditor::~PlinkwellPluginWithEditor() {
    // A host that unloads us with the window still open: the editor closes it while the
    // parameters and voices it reads, and this controller, still exist (the core's members
    // and the controller go next, the base's own delete of the editor last).
    if (editorLayer != nullptr) {
        setEditor(nullptr);
        delete editorLayer;
        editorLayer = nullptr;
    }
}

void PlinkwellPluginWithEditor::setParameter(VstInt32 index, float value) {
    PlinkwellPlugin::setParameter(index, value);
    showParameter(index, value);
}

void PlinkwellPluginWithEditor::showParameter(VstInt32 index, float value) {
    if (editorLayer != nullptr)
        editorLayer->setParameter(index, value);
}

int PlinkwellPluginWithEditor::parameterCount() const {
    return numParams;
}

float PlinkwellPluginWithEditor::parameterValue(int index) {
    return getParameter(index);
}

void PlinkwellPluginWithEditor::parameterDisplay(int index, char* text, std::size_t capacity) {
    char display[hostTextSize] = {};
    getParameterDisplay(index, display);
    copyCut(display, text, capacity);
}

void PlinkwellPluginWithEditor::parameterUnit(int index, char* text, std::size_t capacity) {
    char label[hostTextSize] = {}; // left alone for a parameter without a unit
    getParameterLabel(index, label);
    copyCut(label, text, capacity);
}

void PlinkwellPluginWithEditor::beginParameterEdit(int index) {
    beginEdit(index);
}

void PlinkwellPluginWithEditor::performParameterEdit(int index, float value) {
    setParameterAutomated(index, value);
}

void PlinkwellPluginWithEditor::endParameterEdit(int index) {
    endEdit(index);
}

int PlinkwellPluginWithEditor::programCount() {
    return numPrograms;
}

int PlinkwellPluginWithEditor::currentProgram() {
    return getProgram();
}

void PlinkwellPluginWithEditor::programName(int index, char* text, std::size_t capacity) {
    char name[hostTextSize] = {};
    getProgramNameIndexed(0, index, name); // leaves it empty for no such program
    copyCut(name, text, capacity);
}

void PlinkwellPluginWithEditor::hostIdle() {
    masterIdle();
}

} // namespace plinkwell
