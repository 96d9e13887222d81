/*
 * Condenses a render into hashes and a few exact samples, carries them through a text form, and
 * explains where a later render departs from them. makeReference builds the record through
 * frameBits and hashFrames, write and read store and restore it, and compare narrows a mismatch
 * step by step: length, whole hash, span hashes, then kept samples. Recording and comparing must
 * cut spans and feed bits to the hash in the same way, so changing either makes existing
 * references useless. The functions share no mutable state; everything travels in the arguments
 * and results.
 */
#include "tests/golden/GoldenReference.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <istream>
#include <ostream>
#include <sstream>

namespace plinkwell::golden {

namespace {

// The standard 64-bit FNV starting value and multiplier. Every stored hash depends on both.
constexpr std::uint64_t fnvOffset = 0xcbf29ce484222325ull;
constexpr std::uint64_t fnvPrime = 0x100000001b3ull;
// The first word of the text form; read refuses a stream that starts with anything else.
constexpr const char* formatTag = "plinkwell-golden";
// read accepts exactly this number, so raising it makes every file written before unreadable.
constexpr int formatVersion = 1;
// Layout only: read skips whitespace, so old files stay readable if this changes.
constexpr int spanHashesPerLine = 4;
// Frames shown before and after the first difference.
constexpr std::int64_t contextBefore = 3;
constexpr std::int64_t contextAfter = 4;

// Shifting out the bytes, lowest first, gives the same hash whatever the machine's byte order:
// 0x3f000000 (0.5f) is fed as 00, 00, 00, 3f. The xor must come before the multiplication, since
// that order is what makes it FNV-1a, and the unsigned product simply wraps at 64 bits.
std::uint64_t addWord(std::uint64_t hash, std::uint32_t word) {
    for (int byte = 0; byte < 4; ++byte) {
        hash ^= (word >> (8 * byte)) & 0xFFu;
        hash *= fnvPrime;
    }
    return hash;
}

// Pads with zeros to a fixed width, so equal values always give equal text. The buffer holds the
// longest use, 16 digits and the terminator.
std::string hex(std::uint64_t value, int digits) {
    char text[20];
    std::snprintf(text, sizeof text, "%0*llx", digits, static_cast<unsigned long long>(value));
    return text;
}

// Nine significant digits tell any two different finite floats apart, and the bits in brackets
// also separate NaNs that print alike. The value is padded to 15 characters so that the table
// columns line up.
std::string sampleText(std::uint32_t bits) {
    char text[48];
    std::snprintf(text, sizeof text, "%15.9g (%08x)",
                  static_cast<double>(std::bit_cast<float>(bits)), static_cast<unsigned>(bits));
    return text;
}

// The stored expected bits of a frame, if a window holds it.
std::optional<FrameBits> storedFrame(const GoldenReference& reference, std::int64_t frame) {
    // A plain search through the windows. Each covers a half-open range, so a window of 10 frames
    // at 500 answers for 500 to 509 and not for 510.
    for (const SampleWindow& window : reference.windows) {
        const auto size = static_cast<std::int64_t>(window.frames.size());
        if (frame >= window.start && frame < window.start + size)
            return window.frames[static_cast<std::size_t>(frame - window.start)];
    }
    return std::nullopt;
}

// The cast makes the division a floating-point one: frame 300 at 1000 Hz gives "0.300000 s".
// Microseconds still separate neighbouring frames at 192 kHz, which are about 5.2 microseconds
// apart.
std::string timeText(std::int64_t frame, int sampleRate) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f s", static_cast<double>(frame) / sampleRate);
    return text;
}

// A table of expected and actual samples of frames [from, to).
std::string contextTable(const GoldenReference& reference, const StereoBuffer& audio,
                         std::int64_t from, std::int64_t to) {
    std::ostringstream table;
    table << "   frame  expected left               expected right"
             "              actual left                 actual right\n";
    // The lower end is clamped here, because a difference in the first frames makes from negative.
    // The upper end is the caller's duty: to must not exceed the length of the audio.
    for (std::int64_t frame = std::max<std::int64_t>(from, 0); frame < to; ++frame) {
        const FrameBits actual = frameBits(audio, frame);
        const std::optional<FrameBits> expected = storedFrame(reference, frame);
        char index[24];
        std::snprintf(index, sizeof index, "%8lld", static_cast<long long>(frame));
        table << index << "  ";
        if (expected)
            table << sampleText(expected->left) << "  " << sampleText(expected->right);
        else
            table << "           (not stored)              (not stored)";
        table << "  " << sampleText(actual.left) << "  " << sampleText(actual.right);
        // Only a kept frame can be marked. A changed frame without stored samples shows its actual
        // values and no mark.
        if (expected && !(*expected == actual))
            table << "  <- differs";
        table << '\n';
    }
    return table.str();
}

// How many stored frames differ, and the largest difference among them.
std::string storedSummary(const GoldenReference& reference, const StereoBuffer& audio) {
    std::int64_t stored = 0;
    std::int64_t differing = 0;
    double largest = 0.0;
    for (const SampleWindow& window : reference.windows) {
        for (std::size_t i = 0; i < window.frames.size(); ++i) {
            const std::int64_t frame = window.start + static_cast<std::int64_t>(i);
            const FrameBits actual = frameBits(audio, frame);
            ++stored;
            // Frames are judged by their bits, so a +0 that became -0 counts as differing although
            // the distance computed below is 0.
            if (actual == window.frames[i])
                continue;
            ++differing;
            for (auto [e, a] : {std::pair{window.frames[i].left, actual.left},
                                std::pair{window.frames[i].right, actual.right}}) {
                const double d = std::fabs(static_cast<double>(std::bit_cast<float>(e)) -
                                           static_cast<double>(std::bit_cast<float>(a)));
                // A NaN distance is taken over at once and then stays, because std::max returns
                // its first argument when a comparison with NaN fails. The summary then reports
                // nan instead of hiding it behind a finite number.
                largest = std::isnan(d) ? d : std::max(largest, d);
            }
        }
    }
    std::ostringstream text;
    text << differing << " of the " << stored << " stored frames differ";
    if (differing > 0)
        text << ", by up to " << largest;
    return text.str();
}

// Which channel of a frame differs first, with both values.
std::string differenceText(const FrameBits& expected, const FrameBits& actual) {
    const bool left = expected.left != actual.left;
    return std::string(left ? "left" : "right") + " channel: expected " +
           sampleText(left ? expected.left : expected.right) + ", actual " +
           sampleText(left ? actual.left : actual.right);
}

// The first kept frame at or after from whose samples differ.
std::optional<std::int64_t> firstStoredDifference(const GoldenReference& reference,
                                                  const StereoBuffer& audio, std::int64_t from) {
    // Returning at the first hit gives the lowest frame only because the windows stand in
    // ascending order, as makeReference leaves them.
    for (const SampleWindow& window : reference.windows) {
        for (std::size_t i = 0; i < window.frames.size(); ++i) {
            const std::int64_t frame = window.start + static_cast<std::int64_t>(i);
            if (frame >= from && !(window.frames[i] == frameBits(audio, frame)))
                return frame;
        }
    }
    return std::nullopt;
}

} // namespace

// Copies the bits without converting the value, so NaN payloads and the sign of zero survive. The
// frame must lie inside the audio, since the index is not checked here.
FrameBits frameBits(const StereoBuffer& audio, std::int64_t frame) {
    const auto i = static_cast<std::size_t>(frame);
    return FrameBits{std::bit_cast<std::uint32_t>(audio.left[i]),
                     std::bit_cast<std::uint32_t>(audio.right[i])};
}

// Each frame adds left, then right, and the running value passes from one word to the next, so
// swapped channels or reordered frames also change the result. An empty range returns the starting
// value.
std::uint64_t hashFrames(const StereoBuffer& audio, std::int64_t begin, std::int64_t end) {
    std::uint64_t hash = fnvOffset;
    for (std::int64_t frame = begin; frame < end; ++frame) {
        const FrameBits bits = frameBits(audio, frame);
        hash = addWord(addWord(hash, bits.left), bits.right);
    }
    return hash;
}

GoldenReference makeReference(const std::string& caseName, int sampleRate, int blockSize,
                              const StereoBuffer& audio, std::vector<WindowRequest> windows) {
    GoldenReference reference;
    reference.caseName = caseName;
    reference.sampleRate = sampleRate;
    reference.blockSize = blockSize;
    reference.frames = static_cast<std::int64_t>(audio.frames());
    reference.hash = hashFrames(audio, 0, reference.frames);
    // The last span is cut to the render: 1000 frames give four spans, the fourth covering 768 to
    // 999, which is 232 frames. A render without frames gets none.
    for (std::int64_t begin = 0; begin < reference.frames; begin += spanFrames)
        reference.spanHashes.push_back(
            hashFrames(audio, begin, std::min(begin + spanFrames, reference.frames)));

    // Merging looks only at the window added last, so the requests must come in order of their
    // start. The vector was passed by value, and the caller's copy keeps its order.
    std::sort(windows.begin(), windows.end(),
              [](const WindowRequest& a, const WindowRequest& b) { return a.start < b.start; });
    for (const WindowRequest& request : windows) {
        // The end is computed from the requested start, not the clamped one, so a request of 10
        // frames at -5 keeps frames 0 to 4 and not 0 to 9.
        std::int64_t start = std::max<std::int64_t>(request.start, 0);
        const std::int64_t end = std::min(request.start + request.length, reference.frames);
        if (!reference.windows.empty()) {
            const SampleWindow& last = reference.windows.back();
            // Frames already kept are skipped: after [32, 96), a request for [90, 190) in a render
            // of 100 frames adds only 96 to 99.
            start = std::max(start, last.start + static_cast<std::int64_t>(last.frames.size()));
        }
        // Drops requests that are empty, lie outside the render or are wholly covered by the
        // window before.
        if (start >= end)
            continue;
        // After the trimming above, start is never below the end of the last window. Equality
        // means that the two touch or overlap, and the frames are appended there; only a real gap
        // opens a new window.
        if (reference.windows.empty() ||
            start > reference.windows.back().start +
                        static_cast<std::int64_t>(reference.windows.back().frames.size()))
            reference.windows.push_back(SampleWindow{start, {}});
        for (std::int64_t frame = start; frame < end; ++frame)
            reference.windows.back().frames.push_back(frameBits(audio, frame));
    }
    return reference;
}

// The order of the lines is fixed, because read asks for the keys in this sequence. Counts stand
// before their items, so read knows how many to expect.
void write(std::ostream& out, const GoldenReference& reference) {
    out << formatTag << ' ' << formatVersion << '\n';
    out << "case " << reference.caseName << '\n';
    out << "sample-rate " << reference.sampleRate << '\n';
    out << "block-size " << reference.blockSize << '\n';
    out << "frames " << reference.frames << '\n';
    out << "hash " << hex(reference.hash, 16) << '\n';
    out << "span-frames " << spanFrames << '\n';
    out << "spans " << reference.spanHashes.size() << '\n';
    for (std::size_t i = 0; i < reference.spanHashes.size(); ++i) {
        out << hex(reference.spanHashes[i], 16);
        // A line ends after every fourth hash and after the last one, so a short final line is
        // closed too and the next key starts on its own line.
        out << ((i + 1) % spanHashesPerLine == 0 || i + 1 == reference.spanHashes.size() ? '\n'
                                                                                         : ' ');
    }
    out << "windows " << reference.windows.size() << '\n';
    for (const SampleWindow& window : reference.windows) {
        out << "window " << window.start << ' ' << window.frames.size() << '\n';
        for (const FrameBits& bits : window.frames)
            out << hex(bits.left, 8) << ' ' << hex(bits.right, 8) << '\n';
    }
    out << "end\n";
}

// Reads token by token in the order of write and gives up at the first mismatch. The caller should
// pass an empty error: the general messages below are set only when no more exact one is there, so
// old text would be kept.
std::optional<GoldenReference> read(std::istream& in, std::string& error) {
    GoldenReference reference;
    auto expectKey = [&](const char* key) {
        std::string word;
        if (in >> word && word == key)
            return true;
        error = std::string("expected \"") + key + "\", found \"" + word + "\"";
        return false;
    };
    auto readHex = [&](std::uint64_t& value) {
        std::string word;
        // Sixteen digits are the most that fit 64 bits, and only lower-case digits pass, so the
        // conversion below can neither overflow nor stop halfway through a word.
        if (!(in >> word) || word.empty() || word.size() > 16 ||
            word.find_first_not_of("0123456789abcdef") != std::string::npos) {
            error = "expected a hexadecimal number, found \"" + word + "\"";
            return false;
        }
        value = std::stoull(word, nullptr, 16);
        return true;
    };

    int version = 0;
    if (!expectKey(formatTag) || !(in >> version) || version != formatVersion) {
        if (error.empty())
            error = "not a golden reference of version " + std::to_string(formatVersion);
        return std::nullopt;
    }
    std::int64_t storedSpanFrames = 0;
    std::size_t spanCount = 0;
    if (!expectKey("case") || !(in >> reference.caseName) || !expectKey("sample-rate") ||
        !(in >> reference.sampleRate) || !expectKey("block-size") || !(in >> reference.blockSize) ||
        !expectKey("frames") || !(in >> reference.frames) || !expectKey("hash") ||
        !readHex(reference.hash) || !expectKey("span-frames") || !(in >> storedSpanFrames) ||
        !expectKey("spans") || !(in >> spanCount)) {
        if (error.empty())
            error = "the header is incomplete";
        return std::nullopt;
    }
    // The count must be the length divided by the span size, rounded up: 1000 frames need (1000 +
    // 255) / 256 = 4. compare relies on this when it turns a span's index into a range of frames.
    if (storedSpanFrames != spanFrames ||
        spanCount != static_cast<std::size_t>((reference.frames + spanFrames - 1) / spanFrames)) {
        error = "the span hashes do not fit the render's length";
        return std::nullopt;
    }
    reference.spanHashes.resize(spanCount);
    for (std::uint64_t& hash : reference.spanHashes)
        if (!readHex(hash))
            return std::nullopt;

    std::size_t windowCount = 0;
    if (!expectKey("windows") || !(in >> windowCount))
        return std::nullopt;
    for (std::size_t w = 0; w < windowCount; ++w) {
        SampleWindow window;
        std::size_t count = 0;
        // Bounds the window before its frames are allocated and read. storedSummary and
        // firstStoredDifference later index the audio with these positions unchecked.
        if (!expectKey("window") || !(in >> window.start >> count) || window.start < 0 ||
            window.start + static_cast<std::int64_t>(count) > reference.frames) {
            if (error.empty())
                error = "window " + std::to_string(w) + " lies outside the render";
            return std::nullopt;
        }
        window.frames.resize(count);
        for (FrameBits& bits : window.frames) {
            std::uint64_t left = 0;
            std::uint64_t right = 0;
            if (!readHex(left) || !readHex(right))
                return std::nullopt;
            bits = FrameBits{static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(right)};
        }
        reference.windows.push_back(std::move(window));
    }
    // The closing word shows that the text is complete. Without it, a file cut inside its last
    // sample could still parse, as a shortened hexadecimal number is a valid one.
    if (!expectKey("end"))
        return std::nullopt;
    return reference;
}

std::optional<std::string> compare(const GoldenReference& reference, const StereoBuffer& audio) {
    const auto frames = static_cast<std::int64_t>(audio.frames());
    // Must come first: the spans and windows below are positions in the recorded length and would
    // point past the end of a shorter render.
    if (frames != reference.frames)
        return "the render has " + std::to_string(frames) + " frames, the reference " +
               std::to_string(reference.frames) +
               ": the case's script or length is not the one recorded";
    // A matching render is done after this single pass; everything below only serves to explain a
    // failure.
    if (hashFrames(audio, 0, frames) == reference.hash)
        return std::nullopt;

    std::optional<std::size_t> firstSpan;
    std::size_t differingSpans = 0;
    // Every span is hashed even after the first difference is known, because the message also
    // tells how many of them differ.
    for (std::size_t i = 0; i < reference.spanHashes.size(); ++i) {
        const auto begin = static_cast<std::int64_t>(i) * spanFrames;
        if (hashFrames(audio, begin, std::min(begin + spanFrames, frames)) ==
            reference.spanHashes[i])
            continue;
        ++differingSpans;
        if (!firstSpan)
            firstSpan = i;
    }
    std::ostringstream message;
    if (!firstSpan) {
        message << "the hash of the whole render differs, but no span's hash does: the "
                   "reference file is damaged";
        return message.str();
    }

    // Walk the first differing span from its start while the kept samples match.
    const auto spanBegin = static_cast<std::int64_t>(*firstSpan) * spanFrames;
    const std::int64_t spanEnd = std::min(spanBegin + spanFrames, frames);
    // The loop below stops at the end of the span, at a frame that is not kept, or at a kept frame
    // that differs. Before the end, an empty expected therefore means that the sample is unknown,
    // and a filled one that it differs.
    std::int64_t frame = spanBegin;
    std::optional<FrameBits> expected;
    while (frame < spanEnd && (expected = storedFrame(reference, frame)) &&
           *expected == frameBits(audio, frame))
        ++frame;

    std::int64_t shown = frame;
    if (frame < spanEnd && expected) {
        message << "first difference at frame " << frame << " ("
                << timeText(frame, reference.sampleRate) << "), "
                << differenceText(*expected, frameBits(audio, frame)) << '\n';
    } else {
        // The first difference lies in frames no window keeps; say where, and show the
        // first kept frame that differs, if any.
        const std::optional<std::int64_t> kept = firstStoredDifference(reference, audio, frame);
        const std::int64_t last = kept ? std::min(*kept, spanEnd) - 1 : spanEnd - 1;
        message << "first difference in frames " << frame << " to " << last << " ("
                << timeText(frame, reference.sampleRate) << " to "
                << timeText(last, reference.sampleRate)
                << "), whose expected samples are not kept (frames before match)\n";
        // The lookup in this branch cannot come back empty, since the frame was itself found in a
        // window.
        if (kept) {
            message << "first kept frame that differs: frame " << *kept << " ("
                    << timeText(*kept, reference.sampleRate) << "), "
                    << differenceText(*storedFrame(reference, *kept), frameBits(audio, *kept))
                    << '\n';
            shown = *kept;
        }
    }
    message << differingSpans << " of " << reference.spanHashes.size() << " spans of " << spanFrames
            << " frames differ; " << storedSummary(reference, audio) << '\n';
    // The end is exclusive, hence the extra 1: a difference at 300 shows 297 to 304. It is cut to
    // the render because the table reads the audio at each frame it lists.
    message << contextTable(reference, audio, shown - contextBefore,
                            std::min(shown + contextAfter + 1, frames));
    return message.str();
}

} // namespace plinkwell::golden
