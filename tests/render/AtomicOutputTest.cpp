// Output files appear whole or not at all: the temporary file beside the target, the rename
// on commit, the clean-up on every failure, and whole-file reading with its size guard.

#include "tools/render/core/AtomicOutput.h"
#include "tests/render/ScratchFolder.h"
#include "tools/render/core/RenderError.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace plinkwell::render::testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;
using Names = std::vector<std::string>;

// Reads through stream buffer iterators, which skip no whitespace, so every byte arrives
// unchanged. A file that cannot be opened gives an empty result, so a check for emptiness needs a
// separate check that the file exists.
Bytes contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes straight to the path, truncating what was there, without the code under test. The tests
// use it both to prepare old files and to play the part of a renderer filling the temporary file.
void writePlain(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// umask() can only be read by setting it, so the mask is cleared and put back at once. It belongs
// to the whole process: no other thread should create files in between.
mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// In the test pattern i * 31 repeats every 256 bytes, and i / 256 shifts each such block by one:
// byte 0 is 0 but byte 256 is 1. A block of 256 lost or written twice therefore shows in the
// comparison.
TEST(AtomicOutput, WritesTheWholeFileAndLeavesNothingElse) {
    ScratchFolder folder;
    Bytes bytes(100000);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 31 + i / 256);
    writeFileAtomically(folder.file("song.wav"), bytes);
    EXPECT_EQ(folder.names(), Names{"song.wav"});
    EXPECT_EQ(contentsOf(folder.file("song.wav")), bytes);

    // Writing again replaces the file, and an empty file is a file too.
    writeFileAtomically(folder.file("song.wav"), {});
    EXPECT_EQ(folder.names(), Names{"song.wav"});
    // A missing file would also read as empty; the check of the folder's names just before rules
    // that out.
    EXPECT_TRUE(contentsOf(folder.file("song.wav")).empty());
}

TEST(AtomicOutput, GivesANewFileTheUsualPermissions) {
    ScratchFolder folder;
    writeFileAtomically(folder.file("bank.fxb"), {1, 2, 3});
    struct stat status {};
    ASSERT_EQ(::stat(folder.file("bank.fxb").c_str(), &status), 0);
    // The mask 0777 drops the file type bits that st_mode also carries. With a umask of 022 the
    // expected mode is 0644, so a temporary file private to its owner must not pass that mode on
    // to the target.
    EXPECT_EQ(status.st_mode & 0777, 0666 & ~currentUmask());
}

TEST(AtomicOutput, ReservesATemporaryFileBesideTheTargetWithItsExtension) {
    ScratchFolder folder;
    const std::string target = folder.file("take.flac");
    TemporaryOutput output(target);
    EXPECT_EQ(output.targetPath(), target);
    const fs::path temporary = output.temporaryPath();
    // A rename is atomic only within one file system, which is why the temporary file has to sit
    // in the target's own folder.
    EXPECT_EQ(temporary.parent_path(), folder.path());
    EXPECT_EQ(temporary.extension(), ".flac");
    EXPECT_NE(temporary.filename(), "take.flac");
    // The file exists, empty, from construction on, so its name is already taken when a second
    // output looks for one.
    EXPECT_TRUE(fs::is_regular_file(temporary));
    EXPECT_EQ(fs::file_size(temporary), 0u);
    EXPECT_FALSE(fs::exists(target)) << "the target appears only on commit";

    // Two outputs for the same target never share a temporary file.
    TemporaryOutput second(target);
    EXPECT_NE(second.temporaryPath(), output.temporaryPath());
}

// The inner scope ends the output's life before the final checks, so they also show that the
// destructor leaves a committed file alone. The new content is shorter than the old, so a byte
// left over from {9, 9, 9} would show.
TEST(AtomicOutput, CommitMovesTheTemporaryFileOverTheTarget) {
    ScratchFolder folder;
    const std::string target = folder.file("out.wav");
    writePlain(target, {9, 9, 9});
    {
        TemporaryOutput output(target);
        writePlain(output.temporaryPath(), {1, 2});
        EXPECT_EQ(contentsOf(target), (Bytes{9, 9, 9})) << "the old file stays until commit";
        output.commit();
        EXPECT_TRUE(output.committed());
        // A commit is allowed once: the temporary file has already been moved away.
        EXPECT_THROW(output.commit(), RenderError);
    }
    EXPECT_EQ(folder.names(), Names{"out.wav"});
    EXPECT_EQ(contentsOf(target), (Bytes{1, 2}));
}

TEST(AtomicOutput, AnOutputNeverCommittedLeavesTheFolderAsItWas) {
    ScratchFolder folder;
    writePlain(folder.file("keep.wav"), {7});
    try {
        TemporaryOutput output(folder.file("keep.wav"));
        writePlain(output.temporaryPath(), {1, 2, 3, 4});
        // The exception unwinds the scope, so the destructor alone must remove the half-written
        // temporary file. The abandoned output further down covers the same duty on a normal exit
        // and without an old target.
        throw RenderError("the render failed half way");
    } catch (const RenderError&) {
    }
    { TemporaryOutput abandoned(folder.file("new.wav")); }
    EXPECT_EQ(folder.names(), Names{"keep.wav"});
    EXPECT_EQ(contentsOf(folder.file("keep.wav")), (Bytes{7}));
}

// Each row fails for a different reason, yet the folder must look the same after each. The
// system's own error text is part of two expected messages.
TEST(AtomicOutput, FailuresAreReportedAndLeaveNoFileBehind) {
    ScratchFolder folder;
    fs::create_directory(folder.path() / "taken.wav"); // a folder where the file should go
    const struct {
        const char* what;
        std::string target;
        std::string expectedMessage;
    } cases[] = {
        {"missing folder", folder.file("absent/out.wav"),
         folder.file("absent/out.wav") + ": cannot create a file in '" + folder.file("absent") +
             "': No such file or directory"},
        {"target is a folder", folder.file("taken.wav"),
         folder.file("taken.wav") + ": cannot write: Is a directory"},
        {"no file name", folder.file("sub/"), "not a file name"},
    };
    for (const auto& c : cases) {
        try {
            writeFileAtomically(c.target, {1, 2, 3});
            ADD_FAILURE() << c.what << ": written";
        } catch (const RenderError& error) {
            // The expected text may be just a part of the message, as for the target without a
            // file name.
            EXPECT_NE(std::string(error.what()).find(c.expectedMessage), std::string::npos)
                << c.what << ": expected \"" << c.expectedMessage << "\" in \"" << error.what()
                << "\"";
        }
        EXPECT_EQ(folder.names(), Names{"taken.wav"}) << c.what;
        // A temporary file left inside the folder that stands at the target's path would not show
        // among the outer names.
        EXPECT_TRUE(fs::is_empty(folder.path() / "taken.wav")) << c.what;
    }
}

TEST(AtomicOutput, WritesThroughALinkAndIntoADeviceInsteadOfReplacingThem) {
    ScratchFolder folder;
    // A second folder makes the link lead out of its own, so a file written beside the link
    // instead of beside the real target would be noticed.
    ScratchFolder elsewhere;
    // A link to a file in another folder: the file there is replaced, the link stays.
    const std::string linked = elsewhere.file("take.wav");
    writePlain(linked, {9});
    fs::create_symlink(linked, folder.file("take.wav"));
    writeFileAtomically(folder.file("take.wav"), {1, 2, 3});
    EXPECT_TRUE(fs::is_symlink(folder.file("take.wav")));
    EXPECT_EQ(contentsOf(linked), (Bytes{1, 2, 3}));
    EXPECT_EQ(elsewhere.names(), Names{"take.wav"});
    // A link to a file not written yet, by a relative name.
    fs::create_symlink("mix.wav", folder.file("latest.wav"));
    // The relative name mix.wav counts from the link's folder, not from the working directory, and
    // its target does not exist yet.
    writeFileAtomically(folder.file("latest.wav"), {6});
    EXPECT_TRUE(fs::is_symlink(folder.file("latest.wav")));
    EXPECT_EQ(contentsOf(folder.file("mix.wav")), (Bytes{6}));

    // A link to a device (as /dev/stdout is one): written into, never replaced by a file. The
    // link is the test's own, so a failure replaces it and not the system's /dev/null.
    fs::create_symlink("/dev/null", folder.file("discard.fxp"));
    writeFileAtomically(folder.file("discard.fxp"), {4, 5});
    {
        TemporaryOutput output(folder.file("discard.fxp"));
        // For a device there is no temporary file: temporaryPath() is the target path itself, and
        // neither commit nor the destructor may remove the link.
        EXPECT_TRUE(output.writesInPlace());
        EXPECT_EQ(output.temporaryPath(), folder.file("discard.fxp"));
        output.commit();
    }
    EXPECT_TRUE(fs::is_symlink(folder.file("discard.fxp")));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    // The list is compared in order, so names() has to return the names sorted.
    EXPECT_EQ(folder.names(), (Names{"discard.fxp", "latest.wav", "mix.wav", "take.wav"}));
}

TEST(AtomicOutput, ReadsWholeFilesAndRefusesTooLongOnesAndFolders) {
    ScratchFolder folder;
    // Longer than one read piece, so the pieces must be joined in order.
    Bytes bytes(200000);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i ^ (i >> 8));
    writePlain(folder.file("big.bin"), bytes);
    // The limit is inclusive: 200000 bytes pass with a limit of 200000 and are refused with
    // 199999.
    EXPECT_EQ(readWholeFile(folder.file("big.bin"), bytes.size()), bytes);
    EXPECT_THROW(readWholeFile(folder.file("big.bin"), bytes.size() - 1), RenderError);
    // On Linux a folder can be opened for reading and fails only when read, so a check on opening
    // alone would not be enough.
    EXPECT_THROW(readWholeFile(folder.path().string(), 1000), RenderError);
    try {
        readWholeFile(folder.file("none.bin"), 1000);
        ADD_FAILURE() << "a missing file was read";
    } catch (const RenderError& error) {
        // Here the whole message is compared, so nothing may be added before or after it.
        EXPECT_EQ(std::string(error.what()),
                  folder.file("none.bin") + ": cannot open: No such file or directory");
    }
}

} // namespace
} // namespace plinkwell::render::testing
