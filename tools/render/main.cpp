// plinkwell-render: plays MIDI files, note lists and sound files through the Plinkwell
// plug-in into sound files, and lists, loads and saves its programs. See --help.

#include "tools/render/core/AtomicOutput.h"
#include "tools/render/core/Options.h"
#include "tools/render/core/RenderError.h"
#include "tools/render/core/Spectrogram.h"
#include "tools/render/core/Tool.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr int failureStatus = 1;
constexpr int usageStatus = 2;
// As shells report a command a signal ended: 130 for Ctrl-C, 129 for a closed terminal,
// 141 for a closed pipe, 143 for SIGTERM.
constexpr int signalStatusBase = 128;

// Set by the signal handler (any thread the signal lands on); read by the render loop.
std::atomic<bool> stopRequested{false};
// The first signal that asked to stop.
std::atomic<int> stopSignal{0};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free int");

// Ctrl-C, SIGTERM, a terminal closed under the tool (SIGHUP) and a reader of its output gone
// (SIGPIPE) all ask the render loop to stop cleanly, which removes what it was writing. A
// second interrupt, termination or hang-up ends the tool at once, for work that never looks at
// the flag (reading and resampling a long input sound), after removing the temporary files
// that exist: a closed terminal sends SIGHUP twice, once from the terminal and once from the
// shell passing it on to its jobs. SIGPIPE never ends it at once: every further write to the
// closed pipe raises it again.
extern "C" void requestStop(int signal) {
    int none = 0;
    const bool first = stopSignal.compare_exchange_strong(none, signal, std::memory_order_relaxed);
    stopRequested.store(true, std::memory_order_relaxed);
    if (!first && signal != SIGPIPE) {
        plinkwell::render::removeTemporaryFilesNow();
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
}

int interruptedStatus() {
    return signalStatusBase + stopSignal.load(std::memory_order_relaxed);
}

// The plug-in built beside the tool: found from where the executable lies, so a moved build
// folder still works, else at the path it was built at.
std::string defaultLibrary() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const std::filesystem::path candidate = self.parent_path() / PLINKWELL_LIBRARY_FROM_TOOL;
        if (std::filesystem::exists(candidate, error))
            return candidate.lexically_normal().string();
    }
    return PLINKWELL_DEFAULT_LIBRARY;
}

int fail(const std::string& problem, int status) {
    std::fprintf(stderr, "plinkwell-render: %s\n", problem.c_str());
    return status;
}

int run(const std::vector<std::string>& arguments) {
    using namespace plinkwell::render;
    try {
        const Options options = parseOptions(arguments);
        ToolContext context;
        context.defaultLibrary = defaultLibrary();
        context.stop = &stopRequested;
        runTool(options, context);
        // A listing cut short by a closed pipe, say: nothing was left half-written.
        return stopRequested.load(std::memory_order_relaxed) ? interruptedStatus() : 0;
    } catch (const Interrupted& error) {
        return fail(error.what(), interruptedStatus());
    } catch (const UsageError& error) {
        return fail(error.what(), usageStatus);
    } catch (const std::exception& error) {
        return fail(error.what(), failureStatus);
    }
}

} // namespace

int main(int argc, char** argv) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        std::signal(signal, requestStop);
    const int status = run(std::vector<std::string>(argv + 1, argv + argc));
    plinkwell::render::releaseDrawingCaches();
    return status;
}
