/*
 * Drives one render from the plug-in to a finished sound file. renderToFile opens the temporary
 * output and the sound file writer, then runs renderPlan with a sink that suits the target. With a
 * fixed gain the sink passes blocks straight to ScaledWriter; with a normalising level it fills
 * ScratchSound, whose peak yields the gain before replay feeds the same ScaledWriter. Both
 * branches share one RenderStats, so the peak and the count beyond full scale describe the samples
 * after the gain. Closing the writer must come before the commit.
 */
#include "tools/render/core/RenderToFile.h"

#include "tools/render/core/AtomicOutput.h"
#include "tools/render/core/RenderError.h"
#include "tools/render/core/SoundFiles.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace plinkwell::render {

namespace {

// Writes blocks scaled by a gain, counting the peak and the samples beyond full scale.
class ScaledWriter {
public:
    ScaledWriter(SoundFileWriter& writer, float gain, RenderStats& stats, StereoBuffer* keep)
        : writer(writer), gain(gain), stats(stats), keep(keep) {
        // Recorded here so that the caller learns the normalised gain too, which is known only
        // once the render is over.
        stats.gain = gain;
    }
    void write(const float* left, const float* right, std::size_t frames) {
        // The buffer is a member, so its storage can be reused from one block to the next.
        scaled.resize(frames);
        for (std::size_t i = 0; i < frames; ++i) {
            scaled.left[i] = left[i] * gain;
            scaled.right[i] = right[i] * gain;
            for (float sample : {scaled.left[i], scaled.right[i]}) {
                const float magnitude = std::fabs(sample);
                stats.peak = std::max(stats.peak, magnitude);
                // Counts samples, not frames: a frame with both channels beyond 1 adds two. A
                // magnitude of exactly 1 is not counted.
                stats.overFullScale += magnitude > 1.0f ? 1 : 0;
            }
        }
        // The file comes first: if the writer throws, keep does not receive the block. The copy in
        // keep holds the scaled floats, before any conversion to the file's sample format.
        writer.write(scaled.left.data(), scaled.right.data(), frames);
        if (keep != nullptr) {
            keep->left.insert(keep->left.end(), scaled.left.begin(), scaled.left.end());
            keep->right.insert(keep->right.end(), scaled.right.begin(), scaled.right.end());
        }
    }

private:
    SoundFileWriter& writer;
    float gain;
    RenderStats& stats;
    StereoBuffer* keep;
    StereoBuffer scaled;
};

// Takes the part before the last slash: "out/song.wav" gives "out", a bare "song.wav" gives "."
// and "/song.wav" gives "/", which would otherwise become an empty path.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The plug-in's output of a normalised render, kept in an unnamed file until its peak is
// known: interleaved frames in native floats.
class ScratchSound {
public:
    explicit ScratchSound(const std::string& target) : name(target) {
        // O_TMPFILE takes a folder and makes a file without a name in it, so there is nothing to
        // delete afterwards: the space is freed when the file is closed.
        const int descriptor =
            ::open(folderOf(target).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        // File systems without unnamed files get one in the system's temporary folder.
        file = descriptor >= 0 ? ::fdopen(descriptor, "w+b") : std::tmpfile();
        if (file == nullptr)
            throw RenderError(
                target + ": cannot make a scratch file for normalising: " + std::strerror(errno));
    }
    ~ScratchSound() { std::fclose(file); }
    ScratchSound(const ScratchSound&) = delete;
    ScratchSound& operator=(const ScratchSound&) = delete;

    // Stores the samples unscaled and tracks the peak over both channels on the way, so no second
    // pass is needed to find it.
    void append(const float* left, const float* right, std::size_t frames) {
        interleaved.resize(2 * frames);
        for (std::size_t i = 0; i < frames; ++i) {
            peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
            interleaved[2 * i] = left[i];
            interleaved[2 * i + 1] = right[i];
        }
        if (std::fwrite(interleaved.data(), sizeof(float), 2 * frames, file) != 2 * frames)
            fail();
        // Counted after the whole block was accepted; replay relies on this number to know how
        // much it can read back.
        framesKept += frames;
    }
    float largestMagnitude() const { return peak; }

    // Reads the frames back in order and hands them to the writer, piece by piece.
    void replay(ScaledWriter& writer, const std::atomic<bool>* stop) {
        // C requires a flush or a seek between writing and reading the same stream. The flush also
        // brings out write errors that were still hidden in the buffer.
        if (std::fflush(file) != 0 || std::fseek(file, 0, SEEK_SET) != 0)
            fail();
        constexpr std::size_t pieceFrames = 1 << 14;
        StereoBuffer piece(pieceFrames);
        interleaved.resize(2 * pieceFrames);
        for (std::size_t done = 0; done < framesKept;) {
            // The render is over by now, but a long file still takes time to copy, so the stop
            // flag is looked at before each piece of 16384 frames.
            if (stop != nullptr && stop->load(std::memory_order_relaxed))
                throw Interrupted();
            const std::size_t frames = std::min(pieceFrames, framesKept - done);
            if (std::fread(interleaved.data(), sizeof(float), 2 * frames, file) != 2 * frames)
                fail();
            for (std::size_t i = 0; i < frames; ++i) {
                piece.left[i] = interleaved[2 * i];
                piece.right[i] = interleaved[2 * i + 1];
            }
            writer.write(piece.left.data(), piece.right.data(), frames);
            done += frames;
        }
    }

private:
    [[noreturn]] void fail() const {
        // A short read at the end of the file may leave errno at zero; EIO then gives the message
        // a cause.
        throw RenderError(name + ": cannot use the scratch file for normalising: " +
                          std::strerror(errno != 0 ? errno : EIO));
    }

    std::string name;
    std::FILE* file = nullptr;
    std::vector<float> interleaved;
    std::size_t framesKept = 0;
    float peak = 0;
};

// The gain that puts the peak at the level, lowered by float steps until rounding cannot put
// any sample above it.
float normalisingGain(float peak, double decibels) {
    // A silent render has no peak to divide by, so it keeps a gain of 1.
    if (!(peak > 0))
        return 1.0f;
    const auto level = static_cast<float>(std::pow(10.0, decibels / 20.0));
    // At -20 dB the level is 0.1, so a peak of 0.5 gives a gain of 0.2. Checking the peak alone is
    // enough: no smaller magnitude can round to more than the peak does under the same gain.
    auto gain = static_cast<float>(static_cast<double>(level) / static_cast<double>(peak));
    while (gain > 0 && peak * gain > level)
        gain = std::nextafter(gain, 0.0f);
    return gain;
}

} // namespace

RenderStats renderToFile(PluginInstance& instance, const RenderPlan& plan, int blockSize,
                         const TailRule& tail, const SoundTarget& target, ProgressBar* progress,
                         const std::atomic<bool>* stop, StereoBuffer* keep) {
    // The temporary file comes first, so that a missing folder stops us before any work.
    TemporaryOutput output(target.path);
    // Declared after output, so on an exception the writer closes its file before output is
    // destroyed. Errors name the target path, not the temporary one.
    SoundFileWriter writer(output.temporaryPath(), target.path, target.container, target.samples,
                           instance.sampleRate());
    // Drops what an earlier render left, since ScaledWriter appends.
    if (keep != nullptr)
        keep->resize(0);
    RenderStats stats;
    ProgressSink report;
    if (progress != nullptr)
        report = [progress](std::int64_t done, std::int64_t end) { progress->update(done, end); };

    // When a level is set, target.gain plays no part.
    if (target.normalizeDecibels) {
        ScratchSound scratch(target.path);
        const BlockSink sink = [&](const float* left, const float* right, std::size_t frames) {
            scratch.append(left, right, frames);
        };
        stats.frames = renderPlan(instance, plan, blockSize, tail, sink, report, stop);
        // The bar follows the plug-in's render, not the replay, so its line is cleared before the
        // scaling starts.
        if (progress != nullptr)
            progress->finish();
        ScaledWriter scaled(writer,
                            normalisingGain(scratch.largestMagnitude(), *target.normalizeDecibels),
                            stats, keep);
        scratch.replay(scaled, stop);
    } else {
        ScaledWriter scaled(writer, target.gain, stats, keep);
        const BlockSink sink = [&](const float* left, const float* right, std::size_t frames) {
            scaled.write(left, right, frames);
        };
        stats.frames = renderPlan(instance, plan, blockSize, tail, sink, report, stop);
        if (progress != nullptr)
            progress->finish();
    }
    // close() writes out the header and reports late errors, so the commit is reached only with a
    // complete file.
    writer.close();
    output.commit();
    return stats;
}

} // namespace plinkwell::render
