#pragma once
// The instrument with its editor layer: the PlinkwellPlugin core, which builds, renders and
// is tested without any window system, plus the editor, made once the core is complete and
// told of every parameter change. This is what the shipped module hands to hosts (and what
// the editor's tests and the snapshot tool build); the core library links no drawing kit.
//
// The editor reaches the instrument through its controller (guikit/EditController.h), and
// this object is that controller: each of its operations is one of the plug-in's own VST 2
// operations, so an edit reaches the core and the host exactly as a VST 2 editor's would.
//
// Threads: as the core. setParameter may come from any thread, the audio thread included;
// the editor's own setParameter only marks the change for the window's next idle there.
// The controller's operations come from the editor's window work (EditController.h).

#include "guikit/EditController.h"
#include "guikit/PlatformWindow.h"
#include "plugin/PlinkwellPlugin.h"

#include <atomic>

namespace plinkwell {

class PlinkwellEditor;

// Set, for the rest of the process, when an instance could not create its editor; the
// entry point then refuses every instance. Written and read by whichever thread calls the
// entry point.
extern std::atomic<bool> editorCreationFailed;

class PlinkwellPluginWithEditor final : public PlinkwellPlugin, public EditController {
public:
    // Builds the core, then the editor, which registers itself with this object (setting
    // the has-editor flag); the base owns it from then on. Out of memory for the editor
    // leaves the instrument without one and sets editorCreationFailed. `windowFactory` is
    // the window system the editor opens on: the backend's for the module's entry point,
    // the headless window's for tests and tools.
    PlinkwellPluginWithEditor(audioMasterCallback audioMaster, PlatformWindowFactory windowFactory);
    // Deletes the editor (closing its window) while the core and the controller it reads
    // still exist.
    ~PlinkwellPluginWithEditor() override;

    // The core's operation, then the editor shows the stored value.
    void setParameter(VstInt32 index, float value) override;
    // A mapped MIDI controller's value: the editor shows it.
    void showParameter(VstInt32 index, float value) override;

    // The editor's controller: getParameter, getParameterDisplay, getParameterLabel;
    // beginEdit, setParameterAutomated, endEdit; the program count, getProgram,
    // getProgramNameIndexed; masterIdle.
    int parameterCount() const override;
    float parameterValue(int index) override;
    void parameterDisplay(int index, char* text, std::size_t capacity) override;
    void parameterUnit(int index, char* text, std::size_t capacity) override;
    void beginParameterEdit(int index) override;
    void performParameterEdit(int index, float value) override;
    void endParameterEdit(int index) override;
    int programCount() override;
    int currentProgram() override;
    void programName(int index, char* text, std::size_t capacity) override;
    void hostIdle() override;

    // The editor made at construction (null only when construction failed to make one).
    PlinkwellEditor* plinkwellEditor() const { return editorLayer; }

private:
    // Registered with the base, which would delete it last; the destructor deletes it
    // first instead. This typed copy lets setParameter reach the editor's own
    // setParameter. Set once at construction.
    PlinkwellEditor* editorLayer = nullptr;
};

} // namespace plinkwell
