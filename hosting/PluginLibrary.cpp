#include "hosting/PluginLibrary.h"

#include "hosting/LoadedModule.h"

namespace plinkwell {

PluginLibrary::PluginLibrary(const std::string& path) : libraryPath(path) {
    handle = openModule(path, errorText);
    if (handle == nullptr)
        return;
    void* found = symbol("VSTPluginMain");
    if (found == nullptr)
        found = symbol("main");
    if (found == nullptr) {
        errorText = "no entry point: neither VSTPluginMain nor main is exported";
        return;
    }
    entryPoint = reinterpret_cast<PluginEntryProc>(found);
}

#if defined(__SANITIZE_ADDRESS__)
#define PLINKWELL_KEEP_MODULES_LOADED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLINKWELL_KEEP_MODULES_LOADED 1
#endif
#endif

PluginLibrary::~PluginLibrary() {
#ifndef PLINKWELL_KEEP_MODULES_LOADED
    if (handle != nullptr)
        closeModule(handle);
#else
    // Under the address sanitizer the module stays mapped: the leak check at exit must be
    // able to see the module's own start-up allocations (a statically linked C++ runtime
    // keeps its exception pool there) and to name the frames of anything really leaked.
    (void)handle;
#endif
}

void* PluginLibrary::symbol(const char* name) const {
    if (handle == nullptr)
        return nullptr;
    return moduleSymbol(handle, name);
}

} // namespace plinkwell
