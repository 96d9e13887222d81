// The library's entry point. Hosts look up "VSTPluginMain" or "main"; both names lead to
// the same function. C++ does not allow a function called main that returns a pointer, so
// on Linux the second name is given at the assembler level; a Windows DLL names its exports
// in its module-definition file.

#if defined(PLINKWELL_INSTRUMENT_ONLY)
#include "plugin/PlinkwellPlugin.h"
#else
#include "plugin/PlinkwellPluginWithEditor.h"
#endif

#include <new>

namespace {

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
        auto* plugin = new plinkwell::PlinkwellPluginWithEditor(audioMaster);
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
