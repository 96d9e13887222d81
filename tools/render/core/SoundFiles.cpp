/*
 * Reads an input sound into a stereo buffer at the render's sample rate, and writes rendered
 * blocks to WAV or FLAC through libsndfile. Reading checks the file, decodes it piece by piece
 * down to two channels and resamples the whole if the rates differ. For writing, the
 * SoundFileWriter constructor opens the file and sets a frame limit for WAV, write() interleaves
 * and counts blocks, and close() reports late failures and then patches the header of a float WAV.
 * The destructor merely releases the handle, so a caller must use close() to learn of errors and
 * to get that patch.
 */
#include "tools/render/core/SoundFiles.h"

#include "tools/render/core/RenderError.h"

#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plinkwell::render {

namespace {

constexpr int stereo = 2;

// A system error in our words, as the rest of the tool words its messages.
std::string systemProblem(int error) {
    switch (error) {
    case ENOENT:
        return "no such file";
    case EACCES:
    case EPERM:
        return "not allowed to open it";
    case EISDIR:
        return "is a folder, not a sound file";
    case ENOSPC:
        return "the disk is full";
    case EDQUOT:
        return "the disk quota is used up";
    case EROFS:
        return "the file system is read-only";
    default: {
        std::string text = std::strerror(error);
        if (!text.empty())
            text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
        return text;
    }
    }
}

// Why libsndfile could not open a file for reading, from its error code.
std::string readProblem(int code) {
    switch (code) {
    case SF_ERR_UNRECOGNISED_FORMAT:
        return "not a sound file of a known format (WAV, FLAC, AIFF, Ogg and others)";
    case SF_ERR_MALFORMED_FILE:
        return "a damaged sound file: its header does not describe its data";
    case SF_ERR_UNSUPPORTED_ENCODING:
        return "a sound file whose sample encoding cannot be read";
    default:
        return "cannot be read as a sound file";
    }
}

// Opens a file for reading through libsndfile, after checking that it can be opened at all,
// so that a missing or unreadable file is named as such.
SNDFILE* openForReading(const std::string& path, SF_INFO& info) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        throw RenderError(path + ": " + systemProblem(errno));
    struct stat status {};
    // Opening a folder read-only succeeds, so it takes fstat to tell one from a file.
    const bool folder = ::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode);
    ::close(descriptor);
    if (folder)
        throw RenderError(path + ": " + systemProblem(EISDIR));
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    // There is no handle to ask after a failed open; sf_error(nullptr) gives the error of that
    // last attempt.
    if (file == nullptr)
        throw RenderError(path + ": " + readProblem(sf_error(nullptr)));
    return file;
}

// Resamples interleaved stereo from one rate to another at libsamplerate's best quality.
std::vector<float> resampled(const std::vector<float>& interleaved, double fromRate, double toRate,
                             const std::string& path) {
    const double ratio = toRate / fromRate;
    const auto inFrames = static_cast<long>(interleaved.size() / stereo);
    // Room for every output frame the converter may produce, and a few to spare.
    constexpr long spareFrames = 16;
    // From 24000 to 48000 Hz the ratio is 2, so 1000 input frames get room for 2000 + 16 = 2016
    // output frames, which is 4032 floats.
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
    // The converter reports how many frames it really made. Cutting to that drops the unused zeros
    // at the end, which would otherwise lengthen the sound.
    out.resize(static_cast<std::size_t>(data.output_frames_gen) * stereo);
    return out;
}

} // namespace

StereoBuffer readInputSound(const std::string& path, double sampleRate) {
    SF_INFO info{};
    SNDFILE* file = openForReading(path, info);
    // Closes the handle on every way out of the function, the throws below included.
    struct Closer {
        SNDFILE* file;
        ~Closer() { sf_close(file); }
    } closer{file};
    if (info.channels < 1 || info.samplerate <= 0)
        throw RenderError(path + ": not a sound with channels and a sample rate");
    // The claimed length is checked first, so that a file whose header admits to being too long is
    // refused before any decoding.
    const double longestFrames = longestInputSeconds * info.samplerate;
    if (static_cast<double>(info.frames) > longestFrames)
        throw RenderError(path + ": longer than 30 minutes");

    // Read in pieces, keeping two channels: the memory follows the samples the file really
    // holds, not the frame count its header claims (a damaged FLAC header may claim billions)
    // nor its number of channels.
    const auto channels = static_cast<std::size_t>(info.channels);
    constexpr std::size_t pieceSamples = 1 << 16;
    // Sizing the piece in samples keeps its memory about the same for any channel count: 6
    // channels give 65536 / 6 = 10922 frames per read. The lower bound of 1 keeps the loop reading
    // at least one frame at a time.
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
            // A mono sound goes to both sides; of more than two channels, those after the second
            // are decoded but dropped.
            pair.push_back(channels > 1 ? piece[i * channels + 1] : left);
        }
        // The same limit again, now on the frames really decoded, since the earlier check rests on
        // the header's count.
        const std::size_t framesSoFar = pair.size() / stereo;
        if (static_cast<double>(framesSoFar) > longestFrames)
            throw RenderError(path + ": longer than 30 minutes");
    }
    // A read of nothing ends the loop both at the end of the sound and at a failure, so the error
    // state has to tell the two apart.
    if (sf_error(file) != SF_ERR_NO_ERROR)
        throw RenderError(path + ": the sound breaks off or is damaged after " +
                          std::to_string(pair.size() / stereo) + " frames");
    // The rates are compared in whole hertz. An empty sound skips the converter and gives an empty
    // buffer.
    if (info.samplerate != static_cast<int>(sampleRate) && !pair.empty())
        pair = resampled(pair, info.samplerate, sampleRate, path);

    StereoBuffer buffer(pair.size() / stereo);
    for (std::size_t i = 0; i < buffer.frames(); ++i) {
        buffer.left[i] = pair[i * stereo];
        buffer.right[i] = pair[i * stereo + 1];
    }
    return buffer;
}

// libsndfile packs container and sample encoding into one number, hence the bitwise or. Float in
// FLAC is refused here, where the message can say which choices remain, before the constructor's
// general format check.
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

// path is the file really written and nameForErrors the one shown in messages, so a caller writing
// to a temporary file can still name its target. Everything that throws here comes before a handle
// is open, because the destructor does not run for a constructor that throws.
SoundFileWriter::SoundFileWriter(const std::string& path, const std::string& nameForErrors,
                                 FileFormat container, SampleFormat samples, double sampleRate)
    : name(nameForErrors) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(sampleRate);
    info.channels = stereo;
    info.format = soundFileFormat(container, samples);
    if (sf_format_check(&info) == 0)
        throw RenderError(name + ": this sound file format cannot be written");
    filePath = path;
    // Cleared so that a value found after the failure comes from this attempt; libsndfile can also
    // refuse without any system error.
    errno = 0;
    file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        throw RenderError(name + ": cannot write the sound file: " +
                          (errno != 0 ? systemProblem(errno) : std::string("refused")));
    // With clipping on, samples beyond full scale are held at the limit in integer formats instead
    // of wrapping round to the opposite sign.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // The PEAK chunk would carry the time of writing, so two renders of the same notes
    // would differ; its room is kept as padding, which close() needs for float files.
    sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    floatWav = container == FileFormat::wav && samples == SampleFormat::float32;
    if (container == FileFormat::wav) {
        // The RIFF size field counts every byte after it in 32 bits; the header's chunks
        // (format, fact, peak) take far less than the room kept for them here.
        constexpr std::int64_t largestRiffBytes = 0xFFFFFFFFll;
        constexpr std::int64_t headerRoom = 4096;
        const std::int64_t bytesPerSample = samples == SampleFormat::pcm16   ? 2
                                            : samples == SampleFormat::pcm24 ? 3
                                                                             : 4;
        // For 24-bit stereo a frame takes 6 bytes, so the limit is (4294967295 - 4096) / 6 =
        // 715827199 frames, about 4.1 hours at 48000 Hz.
        largestFrameCount = (largestRiffBytes - headerRoom) / (bytesPerSample * stereo);
    }
}

// The handle is still open here only if close() was not called, as when an error unwinds the
// render. The result of closing is dropped, since a destructor must not throw.
SoundFileWriter::~SoundFileWriter() {
    if (file != nullptr)
        sf_close(file);
}

void SoundFileWriter::write(const float* left, const float* right, std::size_t frames) {
    // Checked before any of the block is written, so a refused block leaves both the file and the
    // count as they were. A limit of zero means none.
    if (largestFrameCount > 0 &&
        framesWritten + static_cast<std::int64_t>(frames) > largestFrameCount) {
        throw RenderError(name + ": a WAV file holds at most 4 GiB, " +
                          std::to_string(largestFrameCount) +
                          " frames in this sample format; write FLAC or choose fewer bits");
    }
    framesWritten += static_cast<std::int64_t>(frames);
    // The buffer is a member so that its memory is reused from block to block.
    interleaved.resize(frames * stereo);
    for (std::size_t i = 0; i < frames; ++i) {
        interleaved[i * stereo] = left[i];
        interleaved[i * stereo + 1] = right[i];
    }
    const auto wanted = static_cast<sf_count_t>(frames);
    errno = 0;
    if (sf_writef_float(file, interleaved.data(), wanted) != wanted)
        throw RenderError(
            name + ": cannot write the sound file: " + systemProblem(errno != 0 ? errno : EIO));
}

void SoundFileWriter::close() {
    if (file == nullptr)
        return;
    // Pushes the samples to disk while the handle is still open; the header patch below syncs its
    // own change.
    sf_write_sync(file);
    errno = 0;
    const int error = sf_close(file);
    // Cleared before the error is looked at, so that neither a second close() nor the destructor
    // closes the handle again after a throw.
    file = nullptr;
    if (error != 0)
        throw RenderError(
            name + ": cannot finish the sound file: " + systemProblem(errno != 0 ? errno : EIO));
    // libsndfile may still rewrite the header while closing, so the patch has to wait until the
    // handle is gone.
    if (floatWav)
        completeFloatFormatChunk(filePath, name);
}

// Reads at most floatHeaderRoom bytes from the start of the file, lets withCompleteFloatFormat()
// rearrange them and writes the result back over the same place. This relies on the result being
// as long as the input: otherwise it would overwrite samples or leave a gap. A header that comes
// back unchanged is not written.
void completeFloatFormatChunk(const std::string& path, const std::string& nameForErrors) {
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (descriptor < 0)
        throw RenderError(nameForErrors +
                          ": cannot finish the sound file: " + systemProblem(errno));
    struct Closer {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer{descriptor};
    unsigned char header[floatHeaderRoom];
    const ssize_t got = ::pread(descriptor, header, sizeof header, 0);
    if (got <= 0)
        return;
    const std::vector<unsigned char> before(header, header + got);
    const std::vector<unsigned char> after = withCompleteFloatFormat(before);
    if (after == before)
        return;
    if (::pwrite(descriptor, after.data(), after.size(), 0) != static_cast<ssize_t>(after.size()) ||
        ::fsync(descriptor) != 0)
        throw RenderError(nameForErrors + ": cannot finish the sound file: " +
                          systemProblem(errno != 0 ? errno : EIO));
}

namespace {

// The bytes 18, 0, 0, 0 read as 18. Nothing is checked here, so callers first make sure that four
// bytes lie at the position; the same holds for idIs().
std::uint32_t littleEndian(const std::vector<unsigned char>& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

void putLittleEndian(std::vector<unsigned char>& bytes, std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i)
        bytes.push_back(static_cast<unsigned char>(value >> (8 * i) & 0xFFu));
}

bool idIs(const std::vector<unsigned char>& bytes, std::size_t at, const char* id) {
    return std::equal(id, id + 4, bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

} // namespace

// Lengthens the 16-byte format chunk of a float file to 18 bytes with an empty cbSize field, and
// takes the two bytes from the first padding chunk that can spare them. The total stays the same,
// so the RIFF size field and the position of the data remain right. If the bytes are not laid out
// as expected, or either chunk is absent, the header is returned as it came.
std::vector<unsigned char> withCompleteFloatFormat(const std::vector<unsigned char>& header) {
    constexpr std::size_t riffBytes = 12;
    constexpr std::size_t chunkHeader = 8;
    constexpr std::uint32_t shortFormat = 16;
    constexpr std::uint32_t ieeeFloat = 3;
    constexpr std::uint32_t sizeFieldBytes = 2; // cbSize
    if (header.size() < riffBytes || !idIs(header, 0, "RIFF") || !idIs(header, 8, "WAVE"))
        return header;
    struct Chunk {
        std::size_t at;
        std::uint32_t length;
    };
    std::vector<Chunk> chunks;
    std::size_t position = riffBytes;
    bool foundData = false;
    while (position + chunkHeader <= header.size()) {
        const std::uint32_t length = littleEndian(header, position + 4);
        if (idIs(header, position, "data")) {
            // position stays on the data chunk, which marks where the plain copy at the end
            // begins.
            foundData = true;
            break;
        }
        // A chunk that runs past the bytes at hand cannot be moved whole, so nothing is changed.
        if (position + chunkHeader + length > header.size())
            return header;
        chunks.push_back({position, length});
        // RIFF chunks start at even offsets, and the filler byte after an odd one is not in its
        // length: a length of 5 moves on by 8 + 5 + 1 = 14.
        position += chunkHeader + length + (length & 1u);
    }
    // Having found the data chunk also proves that every chunk listed before it, filler byte
    // included, lies inside the header, which the copying below depends on.
    if (!foundData)
        return header;
    // The short format chunk of a float file, and padding that can give up two bytes to it.
    const Chunk* format = nullptr;
    const Chunk* padding = nullptr;
    // format and padding point into chunks and are compared by address later, so the list must not
    // grow from here on.
    for (const Chunk& chunk : chunks) {
        // The format tag is only two bytes wide; the mask removes the channel count read along
        // with it.
        if (idIs(header, chunk.at, "fmt ") && chunk.length == shortFormat &&
            (littleEndian(header, chunk.at + chunkHeader) & 0xFFFFu) == ieeeFloat)
            format = &chunk;
        else if ((idIs(header, chunk.at, "PAD ") || idIs(header, chunk.at, "JUNK")) &&
                 chunk.length >= sizeFieldBytes && (chunk.length & 1u) == 0 && padding == nullptr)
            padding = &chunk;
    }
    if (format == nullptr || padding == nullptr)
        return header;
    std::vector<unsigned char> out(header.begin(), header.begin() + riffBytes);
    for (const Chunk& chunk : chunks) {
        const auto body = header.begin() + static_cast<std::ptrdiff_t>(chunk.at + chunkHeader);
        if (&chunk == format) {
            out.insert(out.end(), {'f', 'm', 't', ' '});
            putLittleEndian(out, shortFormat + sizeFieldBytes, 4);
            out.insert(out.end(), body, body + shortFormat);
            putLittleEndian(out, 0, sizeFieldBytes); // no extra format bytes follow
        } else if (&chunk == padding) {
            // The two bytes come out of the body, so 10 bytes of padding become 8. The search
            // accepted only even lengths of at least 2, so the rest is even too and needs no
            // filler byte.
            out.insert(out.end(), {'J', 'U', 'N', 'K'});
            putLittleEndian(out, chunk.length - sizeFieldBytes, 4);
            out.insert(out.end(), chunk.length - sizeFieldBytes, 0);
        } else {
            out.insert(out.end(), header.begin() + static_cast<std::ptrdiff_t>(chunk.at),
                       body + chunk.length + (chunk.length & 1u));
        }
    }
    out.insert(out.end(), header.begin() + static_cast<std::ptrdiff_t>(position), header.end());
    return out;
}

} // namespace plinkwell::render
