// The test programs' main on Windows: GoogleTest's own, after installing a last-chance
// handler for faults. Without it a crash inside the DLL under wine ends the program with
// little more than an exit code; with it the test fails with the fault's code, address and
// the module (and offset in it) the address belongs to, which a map file or objdump turns
// into a function.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>

namespace {

LONG WINAPI reportFault(EXCEPTION_POINTERS* fault) {
    const EXCEPTION_RECORD& record = *fault->ExceptionRecord;
    const auto address = reinterpret_cast<std::uintptr_t>(record.ExceptionAddress);
    char module[MAX_PATH] = "unknown module";
    std::uintptr_t offset = address;
    HMODULE owner = nullptr;
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCSTR>(record.ExceptionAddress), &owner) &&
        owner != nullptr) {
        GetModuleFileNameA(owner, module, sizeof module);
        offset = address - reinterpret_cast<std::uintptr_t>(owner);
    }
    std::fprintf(stderr, "FATAL: exception 0x%08lx at address 0x%p (%s+0x%llx)",
                 static_cast<unsigned long>(record.ExceptionCode), record.ExceptionAddress, module,
                 static_cast<unsigned long long>(offset));
    // An access violation also says what it touched.
    if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2)
        std::fprintf(stderr, ", %s 0x%llx",
                     record.ExceptionInformation[0] == 0   ? "reading"
                     : record.ExceptionInformation[0] == 1 ? "writing"
                                                           : "executing",
                     static_cast<unsigned long long>(record.ExceptionInformation[1]));
    std::fputc('\n', stderr);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

int main(int argc, char** argv) {
    SetUnhandledExceptionFilter(reportFault);
    // No system dialog for a missing DLL or a fault: a test run has nobody to click it.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
