#include "tools/render/core/SoundFiles.h"

#include "tools/render/core/RenderError.h"

#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>

namespace plinkwell::render {

namespace {

constexpr int stereo = 2;

std::string soundError(SNDFILE* file) {
    return sf_strerror(file);
}

// Resamples interleaved stereo from one rate to another at libsamplerate's best quality.
std::vector<float> resampled(const std::vector<float>& interleaved, double fromRate, double toRate,
                             const std::string& path) {
    const double ratio = toRate / fromRate;
    const auto inFrames = static_cast<long>(interleaved.size() / stereo);
    // Room for every output frame the converter may produce, and a few to spare.
    constexpr long spareFrames = 16;
    const auto outFrames =
        static_cast<long>(std::ceil(static_cast<double>(inFrames) * ratio)) + spareFrames;
    std::vector<float> out(static_cast<std::size_t>(outFrames) * stereo);
    SRC_DATA data{};
    data.data_in = interleaved.data();
    data.input_frames = inFrames;
    data.data_out = out.data();
    data.output_frames = outFrames;
    data.src_ratio = ratio;
    const int error = src_simple(&data, SRC_SINC_BEST_QUALITY, stereo);
    if (error != 0)
        throw RenderError(path + ": cannot resample from " + std::to_string(fromRate) +
                          " Hz: " + src_strerror(error));
    out.resize(static_cast<std::size_t>(data.output_frames_gen) * stereo);
    return out;
}

} // namespace

StereoBuffer readInputSound(const std::string& path, double sampleRate) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        throw RenderError(path + ": cannot read sound: " + soundError(nullptr));
    struct Closer {
        SNDFILE* file;
        ~Closer() { sf_close(file); }
    } closer{file};
    if (info.channels < 1 || info.samplerate <= 0)
        throw RenderError(path + ": not a sound with channels and a sample rate");
    const double longestFrames = longestInputSeconds * info.samplerate;
    if (static_cast<double>(info.frames) > longestFrames)
        throw RenderError(path + ": longer than 30 minutes");

    // Read in pieces, keeping two channels: the memory follows the samples the file really
    // holds, not the frame count its header claims (a damaged FLAC header may claim billions)
    // nor its number of channels.
    const auto channels = static_cast<std::size_t>(info.channels);
    constexpr std::size_t pieceSamples = 1 << 16;
    const std::size_t pieceFrames = std::max<std::size_t>(pieceSamples / channels, 1);
    std::vector<float> piece(pieceFrames * channels);
    std::vector<float> pair;
    while (true) {
        const sf_count_t read =
            sf_readf_float(file, piece.data(), static_cast<sf_count_t>(pieceFrames));
        if (read <= 0)
            break;
        for (std::size_t i = 0; i < static_cast<std::size_t>(read); ++i) {
            const float left = piece[i * channels];
            pair.push_back(left);
            pair.push_back(channels > 1 ? piece[i * channels + 1] : left);
        }
        if (static_cast<double>(pair.size() / stereo) > longestFrames)
            throw RenderError(path + ": longer than 30 minutes");
    }
    if (sf_error(file) != SF_ERR_NO_ERROR)
        throw RenderError(path + ": cannot read sound: " + soundError(file));
    if (info.samplerate != static_cast<int>(sampleRate) && !pair.empty())
        pair = resampled(pair, info.samplerate, sampleRate, path);

    StereoBuffer buffer(pair.size() / stereo);
    for (std::size_t i = 0; i < buffer.frames(); ++i) {
        buffer.left[i] = pair[i * stereo];
        buffer.right[i] = pair[i * stereo + 1];
    }
    return buffer;
}

int soundFileFormat(FileFormat container, SampleFormat samples) {
    const int major = container == FileFormat::flac ? SF_FORMAT_FLAC : SF_FORMAT_WAV;
    switch (samples) {
    case SampleFormat::pcm16:
        return major | SF_FORMAT_PCM_16;
    case SampleFormat::pcm24:
        return major | SF_FORMAT_PCM_24;
    case SampleFormat::float32:
        if (container == FileFormat::flac)
            throw RenderError("FLAC holds 16 or 24-bit samples only, not float");
        return major | SF_FORMAT_FLOAT;
    }
    return major | SF_FORMAT_PCM_24;
}

SoundFileWriter::SoundFileWriter(const std::string& path, const std::string& nameForErrors,
                                 FileFormat container, SampleFormat samples, double sampleRate)
    : name(nameForErrors) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(sampleRate);
    info.channels = stereo;
    info.format = soundFileFormat(container, samples);
    if (sf_format_check(&info) == 0)
        throw RenderError(name + ": libsndfile cannot write this format");
    file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        throw RenderError(name + ": cannot write sound: " + soundError(nullptr));
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    if (container == FileFormat::wav) {
        // The RIFF size field counts every byte after it in 32 bits; the header's chunks
        // (format, fact, peak) take far less than the room kept for them here.
        constexpr std::int64_t largestRiffBytes = 0xFFFFFFFFll;
        constexpr std::int64_t headerRoom = 4096;
        const std::int64_t bytesPerSample = samples == SampleFormat::pcm16   ? 2
                                            : samples == SampleFormat::pcm24 ? 3
                                                                             : 4;
        largestFrameCount = (largestRiffBytes - headerRoom) / (bytesPerSample * stereo);
    }
}

SoundFileWriter::~SoundFileWriter() {
    if (file != nullptr)
        sf_close(file);
}

void SoundFileWriter::write(const float* left, const float* right, std::size_t frames) {
    if (largestFrameCount > 0 &&
        framesWritten + static_cast<std::int64_t>(frames) > largestFrameCount) {
        throw RenderError(name + ": a WAV file holds at most 4 GiB, " +
                          std::to_string(largestFrameCount) +
                          " frames in this sample format; write FLAC or choose fewer bits");
    }
    framesWritten += static_cast<std::int64_t>(frames);
    interleaved.resize(frames * stereo);
    for (std::size_t i = 0; i < frames; ++i) {
        interleaved[i * stereo] = left[i];
        interleaved[i * stereo + 1] = right[i];
    }
    const auto wanted = static_cast<sf_count_t>(frames);
    if (sf_writef_float(file, interleaved.data(), wanted) != wanted)
        throw RenderError(name + ": cannot write sound: " + soundError(file));
}

void SoundFileWriter::close() {
    if (file == nullptr)
        return;
    sf_write_sync(file);
    const int error = sf_close(file);
    file = nullptr;
    if (error != 0)
        throw RenderError(name + ": cannot finish the sound file: " + sf_error_number(error));
}

} // namespace plinkwell::render
