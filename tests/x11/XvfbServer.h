#pragma once
// A private X server for one test process: Xvfb started on a display number it picks itself
// (-displayfd), a 1024 x 768 x 24 screen, no TCP listener, no reset when the last client
// leaves. The server runs until this object is destroyed, which terminates it and waits for
// it, so no server outlives the tests.
//
// When Xvfb is not installed, available() is false and skipReason() says so; tests then skip.

#include <string>
#include <sys/types.h>

namespace plinkwell::testing {

class XvfbServer {
public:
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool available() const { return !displayName.empty(); }
    // Why the server is not available (not installed, failed to start); empty otherwise.
    const std::string& skipReason() const { return failure; }
    // ":N", for XOpenDisplay.
    const std::string& name() const { return displayName; }

private:
    pid_t serverPid = -1;
    std::string displayName;
    std::string failure;
};

// The path of an executable found on PATH, or empty.
std::string findOnPath(const char* program);

} // namespace plinkwell::testing
