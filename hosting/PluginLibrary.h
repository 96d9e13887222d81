#pragma once
// A VST 2 plug-in module loaded into this process, as a host loads it: the system's loader
// (dlopen, or LoadLibraryW on Windows; hosting/LoadedModule.h), then the entry point looked
// up as "VSTPluginMain" first and "main" second (hosts differ in which name they use, so
// plug-ins export both). The module stays loaded as long as this
// object lives (in address-sanitizer builds, until the process ends); every PluginInstance
// made from it must be gone before it is destroyed.
// Loading and unloading happen on the caller's thread; lookups may come from any thread.

#include "vst2/AEffect.h"

#include <string>

namespace plinkwell {

// The exported entry point: takes the host callback, returns the plug-in's record or null.
using PluginEntryProc = AEffect*(VSTCALLBACK*)(audioMasterCallback);

class PluginLibrary {
public:
    explicit PluginLibrary(const std::string& path);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    // True when the file was loaded and an entry point was found.
    bool loaded() const { return entryPoint != nullptr; }
    // Why loading failed; empty when it succeeded.
    const std::string& error() const { return errorText; }
    const std::string& path() const { return libraryPath; }

    // The entry point found ("VSTPluginMain", else "main"); null when none was.
    PluginEntryProc entry() const { return entryPoint; }
    // Any exported symbol by name; null when the module does not export it.
    void* symbol(const char* name) const;

private:
    std::string libraryPath;
    std::string errorText;
    void* handle = nullptr;
    PluginEntryProc entryPoint = nullptr;
};

} // namespace plinkwell
