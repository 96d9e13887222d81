#include "hosting/LoadedModule.h"

#include <dlfcn.h>

namespace plinkwell {

ModuleHandle openModule(const std::string& path, std::string& error) {
    // RTLD_LOCAL keeps the module's symbols out of the global namespace, so two plug-ins
    // built from similar code cannot bind to each other's functions.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        error = reason != nullptr ? reason : "dlopen failed";
    }
    return handle;
}

void* moduleSymbol(ModuleHandle module, const char* name) {
    return dlsym(module, name);
}

void closeModule(ModuleHandle module) {
    dlclose(module);
}

} // namespace plinkwell
