// The library's entry point. Hosts look up "VSTPluginMain" or "main"; both names lead to
// the same function. C++ does not allow a function called main that returns a pointer, so
// the second name is given at the assembler level.

#include "plugin/PlinkwellPluginWithEditor.h"

#include <new>

namespace {

AEffect* createPlinkwell(audioMasterCallback audioMaster) {
    if (audioMaster == nullptr)
        return nullptr;
    // A host that answers 0 to the version query is no VST 2 host.
    if (audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    try {
        auto* plugin = new plinkwell::PlinkwellPluginWithEditor(audioMaster);
        // An editor that could not be made, now or by an earlier instance: no effect.
        if (plinkwell::editorCreationFailed) {
            delete plugin;
            return nullptr;
        }
        return plugin->getAeffect();
    } catch (...) {
        // Out of memory while building the object or its voices: no effect.
        return nullptr;
    }
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback audioMaster) {
    return createPlinkwell(audioMaster);
}

__attribute__((visibility("default"))) AEffect*
plinkwellMainEntry(audioMasterCallback audioMaster) __asm__("main");
AEffect* plinkwellMainEntry(audioMasterCallback audioMaster) {
    return createPlinkwell(audioMaster);
}

} // extern "C"
