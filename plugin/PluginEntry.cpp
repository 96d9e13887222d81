// The library's entry point. Hosts look up "VSTPluginMain" or "main"; both names lead to
// the same function. C++ does not allow a function called main that returns a pointer, so
// on Linux the second name is given at the assembler level; a Windows DLL names its exports
// in its module-definition file.

#if defined(PLINKWELL_INSTRUMENT_ONLY)
#include "plugin/PlinkwellPlugin.h"
#elif defined(_WIN32)
#include "guikit/win32/CreateWin32Window.h"
#include "plugin/PlinkwellPluginWithEditor.h"
#else
#include "guikit/x11/CreateX11Window.h"
#include "plugin/PlinkwellPluginWithEditor.h"
#endif

#include <new>

namespace {

#if !defined(PLINKWELL_INSTRUMENT_ONLY)
// The one place that chooses the editor's window system: its windows are children of the
// host's, Win32 windows for the DLL and X11 windows for the Linux module.
#if defined(_WIN32)
constexpr plinkwell::PlatformWindowFactory hostWindowFactory = plinkwell::createWin32Window;
#else
constexpr plinkwell::PlatformWindowFactory hostWindowFactory = plinkwell::createX11Window;
#endif
#endif

AEffect* createPlinkwell(audioMasterCallback audioMaster) {
    if (audioMaster == nullptr)
        return nullptr;
    // A host that answers 0 to the version query is no VST 2 host.
    if (audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    try {
#if defined(PLINKWELL_INSTRUMENT_ONLY)
        // A build for a system whose window backend the kit does not have yet: the
        // instrument without an editor (the has-editor flag stays clear).
        auto* plugin = new plinkwell::PlinkwellPlugin(audioMaster);
#else
        auto* plugin = new plinkwell::PlinkwellPluginWithEditor(audioMaster, hostWindowFactory);
        // An editor that could not be made, now or by an earlier instance: no effect.
        if (plinkwell::editorCreationFailed) {
            delete plugin;
            return nullptr;
        }
#endif
        return plugin->getAeffect();
    } catch (...) {
        // Out of memory while building the object or its voices: no effect.
        return nullptr;
    }
}

} // namespace

extern "C" {

#if defined(_WIN32)
// The DLL's module-definition file (plugin/windows/Plinkwell.def) exports this function
// under both names.
AEffect* VSTCALLBACK VSTPluginMain(audioMasterCallback audioMaster) {
    return createPlinkwell(audioMaster);
}
#else
__attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback audioMaster) {
    return createPlinkwell(audioMaster);
}

__attribute__((visibility("default"))) AEffect*
plinkwellMainEntry(audioMasterCallback audioMaster) __asm__("main");
AEffect* plinkwellMainEntry(audioMasterCallback audioMaster) {
    return createPlinkwell(audioMaster);
}
#endif

} // extern "C"
