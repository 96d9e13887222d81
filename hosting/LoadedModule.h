#pragma once
// The system's loader behind PluginLibrary: opens a shared library by path, looks up an
// exported symbol, closes it again. One implementation per platform (hosting/posix/ with
// dlopen, hosting/windows/ with LoadLibraryW); the build picks the folder.

#include <string>

namespace plinkwell {

// An opaque handle of a loaded module; null when none.
using ModuleHandle = void*;

// Loads the library at `path` (UTF-8) with all its symbols bound now. Returns null and
// sets `error` to the loader's reason when that fails.
ModuleHandle openModule(const std::string& path, std::string& error);

// The exported symbol `name`, or null when the module does not export it.
void* moduleSymbol(ModuleHandle module, const char* name);

// Unloads a module that openModule returned.
void closeModule(ModuleHandle module);

} // namespace plinkwell
