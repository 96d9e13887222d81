// plinkwell-render: plays MIDI files, note lists and sound files through the Plinkwell
// plug-in into sound files, and lists, loads and saves its programs. See --help.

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

// Set by the signal handler (any thread the signal lands on); read by the render loop.
std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

// The first interrupt asks the render loop to stop cleanly; a second one ends the tool at once,
// for work that never looks at the flag (reading and resampling a long input sound). No output
// file exists yet during that work, and the render loop sees the first one within a block.
extern "C" void requestStop(int signal) {
    if (stopRequested.exchange(true, std::memory_order_relaxed)) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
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
        return 0;
    } catch (const UsageError& error) {
        return fail(error.what(), usageStatus);
    } catch (const std::exception& error) {
        return fail(error.what(), failureStatus);
    }
}

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    const int status = run(std::vector<std::string>(argv + 1, argv + argc));
    plinkwell::render::releaseDrawingCaches();
    return status;
}
