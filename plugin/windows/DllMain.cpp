// The DLL's load notification: keeps the module's handle, which the kit needs to find the
// bitmap resources and to register its window class. Nothing else may happen here (the
// system's loader lock is held), so the instrument is only built by the entry point.

#include "vst2/ModuleInstance.h"

#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    // Thread notifications stay on: the statically linked C and C++ runtimes use them.
    if (reason == DLL_PROCESS_ATTACH)
        plinkwell::setPluginModuleInstance(module);
    return TRUE;
}
