#include "vst2/ModuleInstance.h"

#include <atomic>

namespace plinkwell {

namespace {

// Written once by the loader's thread while the library loads; read later by whichever
// thread opens an editor.
std::atomic<void*> moduleInstance{nullptr};

} // namespace

void setPluginModuleInstance(void* module) {
    moduleInstance.store(module, std::memory_order_relaxed);
}

void* pluginModuleInstance() {
    return moduleInstance.load(std::memory_order_relaxed);
}

} // namespace plinkwell
