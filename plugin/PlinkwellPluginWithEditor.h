#pragma once
// The instrument with its editor layer: the PlinkwellPlugin core, which builds, renders and
// is tested without any window system, plus the editor, made once the core is complete and
// told of every parameter change. This is what the shipped module hands to hosts (and what
// the editor's tests and the snapshot tool build); the core library links no drawing kit.
//
// Threads: as the core. setParameter may come from any thread, the audio thread included;
// the editor's own setParameter only marks the change for the window's next idle there.

#include "plugin/PlinkwellPlugin.h"

#include <atomic>

namespace plinkwell {

class PlinkwellEditor;

// Set, for the rest of the process, when an instance could not create its editor; the
// entry point then refuses every instance. Written and read by whichever thread calls the
// entry point.
extern std::atomic<bool> editorCreationFailed;

class PlinkwellPluginWithEditor final : public PlinkwellPlugin {
public:
    // Builds the core, then the editor, which registers itself with this object (setting
    // the has-editor flag); the base owns it from then on. Out of memory for the editor
    // leaves the instrument without one and sets editorCreationFailed.
    explicit PlinkwellPluginWithEditor(audioMasterCallback audioMaster);
    ~PlinkwellPluginWithEditor() override;

    // The core's operation, then the editor shows the stored value.
    void setParameter(VstInt32 index, float value) override;

    // The editor made at construction (null only when construction failed to make one).
    PlinkwellEditor* plinkwellEditor() const { return editorLayer; }

private:
    // Owned through the base (which deletes it last); this typed copy lets setParameter
    // reach the editor's own setParameter. Set once at construction.
    PlinkwellEditor* editorLayer = nullptr;
};

} // namespace plinkwell
