#pragma once
// Output files that appear whole or not at all. A TemporaryOutput reserves a fresh file beside
// the target (same folder, so the final rename stays on one file system and is atomic); the
// writer fills that temporary file through temporaryPath(), then commit() renames it over the
// target. If commit() is never reached (an error, an exception, an early return) the
// destructor removes the temporary file, so a failed render leaves neither a partial target
// nor a stray temporary behind.
//
// The temporary file is created at construction with the permissions an ordinary new file
// gets (0666 less the umask), so a missing or unwritable folder is reported before any work
// is done. One thread at a time.
//
// A target that is a link is written through: the file it names is replaced and the link
// stays. A target that is a device, a pipe or a socket (/dev/null, /dev/stdout) is written
// into directly, as there is nothing to rename it over; such an output is not atomic.

#include <cstddef>
#include <string>
#include <vector>

namespace plinkwell::render {

class TemporaryOutput {
public:
    // Creates the temporary file beside targetPath; RenderError when the folder does not exist
    // or cannot be written ("out/song.wav: cannot create a file in 'out': No such file or
    // directory").
    explicit TemporaryOutput(std::string targetPath);
    ~TemporaryOutput();
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;

    const std::string& targetPath() const { return target; }
    // The file to write: exists and is empty after construction. It ends in the target's
    // extension, for libraries that look at it.
    const std::string& temporaryPath() const { return temporary; }
    bool committed() const { return isCommitted; }
    // True when temporaryPath() is the target itself, a device or a pipe written directly.
    bool writesInPlace() const { return direct; }

    // Renames the temporary file over the target (replacing an existing target); RenderError
    // when that fails, after which the temporary file is gone too. Calling it twice throws.
    void commit();

private:
    std::string target;
    std::string replaced; // the file the rename replaces: the target, or the file it links to
    std::string temporary;
    bool direct = false;
    bool isCommitted = false;
};

// Removes every temporary file that a TemporaryOutput holds now, for a signal handler that is
// about to end the process at once (async-signal-safe: it only reads and unlinks).
void removeTemporaryFilesNow();

// Writes bytes to path through a TemporaryOutput: the whole file, flushed to disk, then
// renamed into place. RenderError on any failure, with no file left behind.
void writeFileAtomically(const std::string& path, const std::vector<unsigned char>& bytes);

// Reads a whole file, refusing files longer than maxBytes (a guard against being handed a
// device or a huge file by mistake). RenderError naming the file when it cannot be read
// ("song.mid: cannot open: No such file or directory") or is too long.
std::vector<unsigned char> readWholeFile(const std::string& path, std::size_t maxBytes);

} // namespace plinkwell::render
