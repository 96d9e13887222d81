#pragma once
// Runs the built plinkwell-render as a user would (posix_spawn, its own stdout and stderr
// captured through pipes) and reads the sound files it writes, for the end-to-end tests.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace plinkwell::render::testing {

struct ToolResult {
    int exitCode = -1; // -1 when the tool did not exit normally
    int killedBy = 0;  // the signal that ended the tool, when one did
    std::string out;
    std::string err;
};

// The tool's stderr as lines.
inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> found;
    std::string current;
    for (char c : text) {
        if (c == '\n') {
            found.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        found.push_back(current);
    return found;
}

// Where the tool's stderr goes: a pipe, as in scripts and logs, or a pseudo-terminal, as
// when a user runs it by hand (then it shows its progress and notes there).
enum class Messages { toPipe, toTerminal };

// Runs the tool with the arguments; when interruptWhen is given, it is asked every few
// milliseconds while the tool runs, and the tool gets the signals (SIGINT unless others are
// named) once it answers true. Several signals arrive together: the tool is stopped while
// they are sent, as when a closed terminal and the shell each send one at once. The tool runs
// in workingFolder when one is given, else in the tests' own.
inline ToolResult runTool(const std::vector<std::string>& arguments,
                          const std::function<bool()>& interruptWhen = {},
                          Messages messages = Messages::toPipe,
                          const std::vector<int>& signals = {SIGINT},
                          const std::string& workingFolder = {}) {
    ToolResult result;
    int outPipe[2];
    int errPipe[2];
    if (pipe(outPipe) != 0) {
        ADD_FAILURE() << "pipe failed";
        return result;
    }
    // The terminal's master side reads like the pipe's; its slave side is the tool's stderr.
    const bool terminal = messages == Messages::toTerminal;
    if (terminal ? openpty(&errPipe[0], &errPipe[1], nullptr, nullptr, nullptr) != 0
                 : pipe(errPipe) != 0) {
        ADD_FAILURE() << (terminal ? "openpty failed" : "pipe failed");
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    if (!workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());

    std::vector<std::string> words{PLINKWELL_RENDER_TOOL};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, PLINKWELL_RENDER_TOOL, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    close(errPipe[1]);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << PLINKWELL_RENDER_TOOL;
        close(outPipe[0]);
        close(errPipe[0]);
        return result;
    }

    pollfd streams[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    constexpr int pollMs = 10;
    bool interrupted = false;
    while (open > 0) {
        if (poll(streams, 2, pollMs) < 0 && errno != EINTR)
            break;
        if (interruptWhen && !interrupted && interruptWhen()) {
            const bool together = signals.size() > 1;
            if (together)
                kill(child, SIGSTOP);
            for (int signal : signals)
                kill(child, signal);
            if (together)
                kill(child, SIGCONT);
            interrupted = true;
        }
        for (int i = 0; i < 2; ++i) {
            if (streams[i].fd < 0 || (streams[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            char buffer[4096];
            const ssize_t got = read(streams[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else {
                close(streams[i].fd);
                streams[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.killedBy = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

struct Sound {
    int sampleRate = 0;
    int channels = 0;
    int format = 0;
    std::vector<float> left, right;
    std::size_t frames() const { return left.size(); }
};

// The file's samples as floats; an empty Sound (and a test failure) when it cannot be read.
inline Sound readSound(const std::string& path) {
    Sound sound;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        ADD_FAILURE() << "cannot read " << path << ": " << sf_strerror(nullptr);
        return sound;
    }
    sound.sampleRate = info.samplerate;
    sound.channels = info.channels;
    sound.format = info.format;
    std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    const auto channels = static_cast<std::size_t>(info.channels);
    for (std::size_t i = 0; i < static_cast<std::size_t>(info.frames); ++i) {
        sound.left.push_back(samples[i * channels]);
        sound.right.push_back(samples[i * channels + (channels > 1 ? 1 : 0)]);
    }
    return sound;
}

// Writes a sound file of the given channels (each the same length) in the given format.
inline void writeSound(const std::string& path, int sampleRate,
                       const std::vector<std::vector<float>>& channels,
                       int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = static_cast<int>(channels.size());
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<float> interleaved;
    for (std::size_t i = 0; i < channels[0].size(); ++i)
        for (const auto& channel : channels)
            interleaved.push_back(channel[i]);
    sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(channels[0].size()));
    sf_close(file);
}

} // namespace plinkwell::render::testing
