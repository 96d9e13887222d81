#pragma once
// Sound files in and out, through libsndfile (and libsamplerate for inputs at another rate).
//
// readInputSound: any file libsndfile reads, as two channels at the render's sample rate -
// a mono file on both, a file of more channels by its first two - resampled when its rate
// differs. SoundFileWriter: WAV or FLAC, 16 or 24-bit integer or 32-bit float samples,
// written block by block; integer samples beyond full scale are clipped, not wrapped, and a
// WAV file that would outgrow its 4 GiB size fields is an error, not a broken file.
// Failures are RenderErrors naming the file. One thread at a time.

#include "hosting/EventListPlayer.h"
#include "tools/render/core/Options.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

typedef struct sf_private_tag SNDFILE;

namespace plinkwell::render {

// Inputs longer than this are refused rather than held in memory.
constexpr double longestInputSeconds = 30 * 60;

StereoBuffer readInputSound(const std::string& path, double sampleRate);

// The sound file format code for libsndfile; RenderError when it cannot write that
// combination.
int soundFileFormat(FileFormat container, SampleFormat samples);

class SoundFileWriter {
public:
    // Opens path (normally a temporary file) for writing; nameForErrors is what the user
    // asked for.
    SoundFileWriter(const std::string& path, const std::string& nameForErrors, FileFormat container,
                    SampleFormat samples, double sampleRate);
    ~SoundFileWriter();
    SoundFileWriter(const SoundFileWriter&) = delete;
    SoundFileWriter& operator=(const SoundFileWriter&) = delete;

    void write(const float* left, const float* right, std::size_t frames);
    // Flushes and closes the file; RenderError when the data did not all reach it.
    void close();

private:
    SNDFILE* file = nullptr;
    std::string name;
    std::vector<float> interleaved;
    // What the container's size fields can describe; libsndfile would write past it into a
    // file that readers cut short.
    std::int64_t largestFrameCount = 0;
    std::int64_t framesWritten = 0;
};

} // namespace plinkwell::render
