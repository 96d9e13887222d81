#pragma once
// Sound files in and out, through libsndfile (and libsamplerate for inputs at another rate).
//
// readInputSound: any file libsndfile reads, as two channels at the render's sample rate -
// a mono file on both, a file of more channels by its first two - resampled when its rate
// differs. SoundFileWriter: WAV or FLAC, 16 or 24-bit integer or 32-bit float samples,
// written block by block; integer samples beyond full scale are clipped, not wrapped, and a
// WAV file that would outgrow its 4 GiB size fields is an error, not a broken file.
// Failures are RenderErrors naming the file and what is wrong in our words (a missing file,
// an unknown format, a damaged header, a full disk), not libsndfile's. One thread at a time.
//
// Float WAV files: libsndfile writes their format chunk in the 16-byte form that only plain
// PCM may use; an IEEE-float format chunk carries a size field for its extra bytes (18 bytes,
// the WAVEFORMATEX form), and readers such as sox warn without it. (libsndfile's extensible
// form does not help: sox warns about it too.) So the writer turns off the PEAK chunk, whose
// room libsndfile then keeps as padding, and on close moves two of those bytes into the
// format chunk: the samples stay where they are, and the file reads without a warning.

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

// The first bytes of a WAV file up to its data chunk, with a float format chunk of 16 bytes
// given its size field and padding two bytes shorter in exchange; anything else (another
// format, no padding, not a WAV header) comes back as it was. The length is kept.
std::vector<unsigned char> withCompleteFloatFormat(const std::vector<unsigned char>& header);
// Applies withCompleteFloatFormat to a closed file's header in place.
void completeFloatFormatChunk(const std::string& path, const std::string& nameForErrors);
// How far into a WAV file the header is looked for.
constexpr std::size_t floatHeaderRoom = 4096;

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
    std::string filePath;
    std::string name;
    bool floatWav = false;
    std::vector<float> interleaved;
    // What the container's size fields can describe; libsndfile would write past it into a
    // file that readers cut short.
    std::int64_t largestFrameCount = 0;
    std::int64_t framesWritten = 0;
};

} // namespace plinkwell::render
