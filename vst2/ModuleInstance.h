#pragma once
// The plug-in module's own handle as the system gives it when the library loads (on
// Windows the DLL's HMODULE, stored by DllMain): the kit loads the bitmap resources and
// registers its window class with it. Null where the system has no such handle (Linux) or
// before the library was told it loaded.

namespace plinkwell {

// Called once from the module's load notification, before any entry point runs.
void setPluginModuleInstance(void* module);

// The handle stored at load time, or null.
void* pluginModuleInstance();

} // namespace plinkwell
