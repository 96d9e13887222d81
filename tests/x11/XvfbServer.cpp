#include "tests/x11/XvfbServer.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace plinkwell::testing {

namespace {

// Xvfb writes its display number to the -displayfd descriptor once it accepts clients; a
// cold start takes well under a second, so this only guards against a hung server.
constexpr int startTimeoutMs = 10000;

} // namespace

std::string findOnPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::istringstream entries(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(entries, folder, ':')) {
        if (folder.empty())
            continue;
        std::string candidate = folder + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

XvfbServer::XvfbServer() {
    const std::string xvfb = findOnPath("Xvfb");
    if (xvfb.empty()) {
        failure = "Xvfb is not installed (package xvfb); the X server tests need it";
        return;
    }
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        failure = std::string("pipe failed: ") + std::strerror(errno);
        return;
    }
    const std::string fdText = std::to_string(pipeEnds[1]);
    serverPid = fork();
    if (serverPid == 0) {
        close(pipeEnds[0]);
        // Keep the server's chatter about missing fonts and extensions out of test logs.
        const int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0) {
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
        }
        // -noreset: by default the server resets when its last client leaves, and refuses
        // connections meanwhile; tests close every connection between them.
        execl(xvfb.c_str(), "Xvfb", "-displayfd", fdText.c_str(), "-screen", "0", "1024x768x24",
              "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeEnds[1]);
    if (serverPid < 0) {
        close(pipeEnds[0]);
        failure = std::string("fork failed: ") + std::strerror(errno);
        return;
    }
    std::string number;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(startTimeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd waitFor{pipeEnds[0], POLLIN, 0};
        if (poll(&waitFor, 1, static_cast<int>(left.count())) <= 0)
            break;
        char c = 0;
        if (read(pipeEnds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close(pipeEnds[0]);
    if (number.empty()) {
        failure = "Xvfb did not report a display number";
        return;
    }
    displayName = ":" + number;
}

XvfbServer::~XvfbServer() {
    if (serverPid <= 0)
        return;
    kill(serverPid, SIGTERM);
    int status = 0;
    while (waitpid(serverPid, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace plinkwell::testing
