#pragma once
// What a golden render keeps of its audio, and how a new render is compared with it.
//
// A render is judged by the bit patterns of its float samples, never by their values
// (+0 and -0, or two NaNs, differ). Keeping every sample would take tens of megabytes, so
// a reference keeps:
//   - one 64-bit FNV-1a hash over all frames (left bits, then right bits, each as four
//     little-endian bytes): equal hashes pass the test;
//   - the same hash over each span of spanFrames frames, which places the first
//     difference within one span;
//   - the exact samples of a few windows, chosen by the caller where a change of sound
//     shows first, so that the failure message can show the first differing frame with
//     its expected and actual values and the frames around it.
// When the first difference falls where no samples are kept, the message names the frames
// it must lie in and shows the first kept frame that differs.
//
// The reference is a text file of lines "key value..." (see write()), the same bytes on
// every platform.

#include "hosting/EventListPlayer.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace plinkwell::golden {

constexpr std::int64_t spanFrames = 256;

// The bits of one frame: left, right.
struct FrameBits {
    std::uint32_t left = 0;
    std::uint32_t right = 0;
    bool operator==(const FrameBits&) const = default;
};

// Frames [start, start + length) whose samples a reference keeps.
struct WindowRequest {
    std::int64_t start = 0;
    std::int64_t length = 0;
};

// The exact samples of frames [start, start + frames.size()).
struct SampleWindow {
    std::int64_t start = 0;
    std::vector<FrameBits> frames;
};

struct GoldenReference {
    std::string caseName;
    int sampleRate = 0;
    int blockSize = 0;
    std::int64_t frames = 0;
    std::uint64_t hash = 0;
    std::vector<std::uint64_t> spanHashes;
    std::vector<SampleWindow> windows;
};

FrameBits frameBits(const StereoBuffer& audio, std::int64_t frame);

// The hash of frames [begin, end) of the audio.
std::uint64_t hashFrames(const StereoBuffer& audio, std::int64_t begin, std::int64_t end);

// The reference of a render, keeping the samples of the requested windows (overlapping
// ones are merged, those past the end cut).
GoldenReference makeReference(const std::string& caseName, int sampleRate, int blockSize,
                              const StereoBuffer& audio, std::vector<WindowRequest> windows);

void write(std::ostream& out, const GoldenReference& reference);
// The reference read back; nothing with a message in error when the text is not one.
std::optional<GoldenReference> read(std::istream& in, std::string& error);

// Nothing when the audio matches the reference bit for bit; otherwise a message that
// names the first difference (frame, time, expected and actual values) with a few frames
// around it, and how much of the render differs.
std::optional<std::string> compare(const GoldenReference& reference, const StereoBuffer& audio);

} // namespace plinkwell::golden
