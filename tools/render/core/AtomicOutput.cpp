#include "tools/render/core/AtomicOutput.h"

#include "tools/render/core/RenderError.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace plinkwell::render {
namespace {

std::string systemMessage(int error) {
    return std::strerror(error);
}

// The folder part of a path as the user wrote it ("." for a bare file name), for messages.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// The extension of the path's last component, dot included, or empty.
std::string extensionOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot <= nameStart)
        return {};
    return path.substr(dot);
}

// Candidate temporary names differ by process and by a counter, so two renders into the same
// folder never pick the same name; O_EXCL makes the final choice race-free.
std::string temporaryCandidate(const std::string& target, unsigned attempt) {
    static unsigned sequence = 0;
    const std::string extension = extensionOf(target);
    const std::string stem = target.substr(0, target.size() - extension.size());
    return stem + ".partial-" + std::to_string(::getpid()) + "-" + std::to_string(sequence++) +
           "-" + std::to_string(attempt) + extension;
}

// Attempts before giving up on finding a free temporary name; a collision needs another
// process with our pid, so more than one retry is already unusual.
constexpr unsigned kNameAttempts = 100;

// Permissions of an ordinary new file; the umask trims them.
constexpr mode_t kNewFileMode = 0666;

// The temporary files that exist now, for removeTemporaryFilesNow(), which a signal handler
// calls: slots of plain pointers, filled and emptied without locks.
constexpr std::size_t kTrackedFiles = 8;
std::atomic<const char*> liveTemporaries[kTrackedFiles];
static_assert(std::atomic<const char*>::is_always_lock_free,
              "a signal handler reads the temporary files' names");

void track(const char* path) {
    for (auto& slot : liveTemporaries) {
        const char* empty = nullptr;
        if (slot.compare_exchange_strong(empty, path, std::memory_order_relaxed))
            return;
    }
    // More live outputs than slots does not happen in the tool (it writes one at a time); such
    // a file is still removed by its owner, only not by removeTemporaryFilesNow().
}

void untrack(const char* path) {
    for (auto& slot : liveTemporaries) {
        const char* expected = path;
        if (slot.compare_exchange_strong(expected, nullptr, std::memory_order_relaxed))
            return;
    }
}

// Where the file is written: through a link to the file it names (the link stays a link),
// and a name that is not a link as it is. A link to a file not there yet is followed too.
std::string resolvedTarget(const std::string& target) {
    // As many links in a row as the system follows before it calls it a loop.
    constexpr int mostLinks = 40;
    std::filesystem::path path = target;
    std::error_code error;
    for (int hop = 0; hop < mostLinks && std::filesystem::is_symlink(path, error); ++hop) {
        const std::filesystem::path link = std::filesystem::read_symlink(path, error);
        if (error)
            break;
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    return path.string();
}

// A device, a pipe or a socket: a name that a rename would replace by a plain file.
bool isSpecialFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) &&
           !S_ISDIR(status.st_mode);
}

} // namespace

void removeTemporaryFilesNow() {
    for (auto& slot : liveTemporaries) {
        const char* path = slot.load(std::memory_order_relaxed);
        if (path != nullptr)
            ::unlink(path);
    }
}

TemporaryOutput::TemporaryOutput(std::string targetPath) : target(std::move(targetPath)) {
    if (target.empty() || target.back() == '/')
        throw RenderError("'" + target + "': not a file name");
    if (isSpecialFile(target)) {
        // /dev/null, /dev/stdout and the like are written into as they are: nothing to rename.
        temporary = target;
        direct = true;
        return;
    }
    const std::string destination = resolvedTarget(target);
    replaced = destination;
    for (unsigned attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string candidate = temporaryCandidate(destination, attempt);
        const int descriptor =
            ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
        if (descriptor >= 0) {
            ::close(descriptor);
            temporary = std::move(candidate);
            track(temporary.c_str());
            return;
        }
        if (errno != EEXIST)
            throw RenderError(target + ": cannot create a file in '" + folderOf(target) +
                              "': " + systemMessage(errno));
    }
    throw RenderError(target + ": no free temporary name in '" + folderOf(target) + "'");
}

TemporaryOutput::~TemporaryOutput() {
    // Removed before it is forgotten, so that a signal in between finds it still listed.
    if (!isCommitted && !direct && !temporary.empty()) {
        ::unlink(temporary.c_str());
        untrack(temporary.c_str());
    }
}

void TemporaryOutput::commit() {
    if (isCommitted)
        throw RenderError(target + ": already written");
    if (direct) {
        isCommitted = true;
        return;
    }
    if (::rename(temporary.c_str(), replaced.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        untrack(temporary.c_str());
        temporary.clear();
        throw RenderError(target + ": cannot write: " + systemMessage(error));
    }
    // Forgotten only once renamed: a signal before finds the temporary name and removes it,
    // one after finds it gone.
    untrack(temporary.c_str());
    isCommitted = true;
}

void writeFileAtomically(const std::string& path, const std::vector<unsigned char>& bytes) {
    TemporaryOutput output(path);
    const int descriptor = ::open(output.temporaryPath().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (descriptor < 0)
        throw RenderError(path + ": cannot write: " + systemMessage(errno));
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t step = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (step < 0 && errno == EINTR)
            continue;
        if (step <= 0) {
            const int error = step < 0 ? errno : EIO;
            ::close(descriptor);
            throw RenderError(path + ": cannot write: " + systemMessage(error));
        }
        written += static_cast<std::size_t>(step);
    }
    // The data reaches the disk before the name does, so a crash cannot leave a target that
    // exists but is empty. (A device or a pipe has no disk to reach.)
    const bool synced = output.writesInPlace() || ::fsync(descriptor) == 0;
    const int syncError = errno;
    if (::close(descriptor) != 0 || !synced)
        throw RenderError(path + ": cannot write: " + systemMessage(synced ? errno : syncError));
    output.commit();
}

std::vector<unsigned char> readWholeFile(const std::string& path, std::size_t maxBytes) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        throw RenderError(path + ": cannot open: " + systemMessage(errno));
    struct stat status {};
    if (::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode)) {
        ::close(descriptor);
        throw RenderError(path + ": is a folder, not a file");
    }
    // Read in pieces rather than trusting the size stat reports: pipes and devices have none.
    constexpr std::size_t kPiece = 64 * 1024;
    std::vector<unsigned char> bytes;
    while (true) {
        const std::size_t used = bytes.size();
        bytes.resize(used + kPiece);
        const ssize_t step = ::read(descriptor, bytes.data() + used, kPiece);
        if (step < 0 && errno == EINTR) {
            bytes.resize(used);
            continue;
        }
        if (step < 0) {
            const int error = errno;
            ::close(descriptor);
            throw RenderError(path + ": cannot read: " + systemMessage(error));
        }
        bytes.resize(used + static_cast<std::size_t>(step));
        if (step == 0)
            break;
        if (bytes.size() > maxBytes) {
            ::close(descriptor);
            throw RenderError(path + ": longer than " + std::to_string(maxBytes) +
                              " bytes, too long for this kind of file");
        }
    }
    ::close(descriptor);
    return bytes;
}

} // namespace plinkwell::render
