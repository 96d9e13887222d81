// The editor layer on top of the instrument: the one place that creates the editor.

#include "plugin/PlinkwellPluginWithEditor.h"

#include "editor/PlinkwellEditor.h"

#include <new>

namespace plinkwell {

std::atomic<bool> editorCreationFailed{false};

PlinkwellPluginWithEditor::PlinkwellPluginWithEditor(audioMasterCallback audioMaster)
    : PlinkwellPlugin(audioMaster) {
    // The core is complete (program 0 applied, voices reset): the editor registers itself
    // with this object, which from now on owns it and tells it of every parameter change.
    try {
        editorLayer = new PlinkwellEditor(this);
    } catch (const std::bad_alloc&) {
        setEditor(nullptr); // nothing half-built stays registered
        editorCreationFailed = true;
    }
}

PlinkwellPluginWithEditor::~PlinkwellPluginWithEditor() {
    // A host that unloads us with the window still open: close it while the parameters
    // and voices it reads still exist (the core's members go next). The base destructor
    // deletes the editor itself.
    if (editorLayer != nullptr && editorLayer->isOpen())
        editorLayer->close();
}

void PlinkwellPluginWithEditor::setParameter(VstInt32 index, float value) {
    PlinkwellPlugin::setParameter(index, value);
    if (editorLayer != nullptr)
        editorLayer->setParameter(index, value);
}

} // namespace plinkwell
