#include "hosting/LoadedModule.h"

#include <windows.h>

#include <cstdio>

namespace plinkwell {

namespace {

// The path as the wide string the loader takes; empty when it is no valid UTF-8.
std::wstring widened(const std::string& path) {
    if (path.empty())
        return {};
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(),
                                           static_cast<int>(path.size()), nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()),
                        wide.data(), length);
    return wide;
}

// The system's text for an error code, without its trailing line break, and the code.
std::string describeError(DWORD code) {
    char text[512] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, text, sizeof text, nullptr);
    std::string reason(text, length);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r'))
        reason.pop_back();
    char number[32];
    std::snprintf(number, sizeof number, "error %lu", static_cast<unsigned long>(code));
    return reason.empty() ? std::string(number) : reason + " (" + number + ")";
}

} // namespace

ModuleHandle openModule(const std::string& path, std::string& error) {
    const std::wstring widePath = widened(path);
    if (widePath.empty()) {
        error = "LoadLibrary failed: the path is empty or not UTF-8";
        return nullptr;
    }
    // No message box when the file or a DLL it needs is missing: the caller reports it.
    const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryW(widePath.c_str());
    const DWORD code = GetLastError();
    SetErrorMode(previousMode);
    if (module == nullptr)
        error = "LoadLibrary failed: " + describeError(code);
    return reinterpret_cast<ModuleHandle>(module);
}

void* moduleSymbol(ModuleHandle module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void closeModule(ModuleHandle module) {
    FreeLibrary(static_cast<HMODULE>(module));
}

} // namespace plinkwell
