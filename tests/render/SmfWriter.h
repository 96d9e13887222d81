#pragma once
// Builds Standard MIDI Files byte by byte, so tests can make exactly the file they need,
// well-formed or broken: a header chunk, track chunks of delta-timed events, and raw bytes
// anywhere. Nothing here validates; a test that wants a lying length writes one.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace plinkwell::render::testing {

using Bytes = std::vector<unsigned char>;

inline void append(Bytes& to, const Bytes& more) {
    to.insert(to.end(), more.begin(), more.end());
}

inline Bytes bigEndian(std::uint32_t value, int byteCount) {
    Bytes out;
    for (int i = byteCount - 1; i >= 0; --i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i) & 0xFFu));
    return out;
}

// The shortest variable-length encoding: seven bits per byte, most significant first, the
// high bit set on every byte but the last.
inline Bytes vlq(std::uint32_t value) {
    Bytes reversed{static_cast<unsigned char>(value & 0x7Fu)};
    for (value >>= 7; value != 0; value >>= 7)
        reversed.push_back(static_cast<unsigned char>(0x80u | (value & 0x7Fu)));
    return Bytes(reversed.rbegin(), reversed.rend());
}

// A chunk: four-character id, 32-bit length, body. lengthField overrides the true length.
inline Bytes chunk(const std::string& id, const Bytes& body, std::int64_t lengthField = -1) {
    Bytes out(id.begin(), id.end());
    append(out, bigEndian(lengthField < 0 ? static_cast<std::uint32_t>(body.size())
                                          : static_cast<std::uint32_t>(lengthField),
                          4));
    append(out, body);
    return out;
}

inline Bytes headerChunk(int format, int trackCount, std::uint16_t division) {
    Bytes body = bigEndian(static_cast<std::uint32_t>(format), 2);
    append(body, bigEndian(static_cast<std::uint32_t>(trackCount), 2));
    append(body, bigEndian(division, 2));
    return chunk("MThd", body);
}

// Division word for SMPTE time: minus the frame rate in the high byte, ticks per frame low.
inline std::uint16_t smpteDivision(int framesPerSecond, int ticksPerFrame) {
    return static_cast<std::uint16_t>((static_cast<unsigned>(-framesPerSecond) & 0xFFu) << 8 |
                                      static_cast<unsigned>(ticksPerFrame));
}

// A track's event bytes. Each call appends one event after the given delta in ticks; the
// message bytes go in exactly as given, so running status is written by leaving out status.
class TrackWriter {
public:
    TrackWriter& event(std::uint32_t delta, std::initializer_list<unsigned char> message) {
        append(bytes, vlq(delta));
        bytes.insert(bytes.end(), message);
        return *this;
    }
    TrackWriter& noteOn(std::uint32_t delta, int channel, int key, int velocity) {
        return event(delta,
                     {static_cast<unsigned char>(0x90 | channel), static_cast<unsigned char>(key),
                      static_cast<unsigned char>(velocity)});
    }
    TrackWriter& noteOff(std::uint32_t delta, int channel, int key) {
        return event(delta, {static_cast<unsigned char>(0x80 | channel),
                             static_cast<unsigned char>(key), 0});
    }
    TrackWriter& meta(std::uint32_t delta, unsigned char type, const Bytes& data) {
        append(bytes, vlq(delta));
        bytes.push_back(0xFF);
        bytes.push_back(type);
        append(bytes, vlq(static_cast<std::uint32_t>(data.size())));
        append(bytes, data);
        return *this;
    }
    TrackWriter& tempo(std::uint32_t delta, std::uint32_t microsecondsPerQuarter) {
        return meta(delta, 0x51, bigEndian(microsecondsPerQuarter, 3));
    }
    TrackWriter& text(std::uint32_t delta, const std::string& words) {
        return meta(delta, 0x01, Bytes(words.begin(), words.end()));
    }
    // status 0xF0 (a complete message) or 0xF7 (a continuation or escape).
    TrackWriter& sysex(std::uint32_t delta, unsigned char status, const Bytes& data) {
        append(bytes, vlq(delta));
        bytes.push_back(status);
        append(bytes, vlq(static_cast<std::uint32_t>(data.size())));
        append(bytes, data);
        return *this;
    }
    TrackWriter& endOfTrack(std::uint32_t delta = 0) { return meta(delta, 0x2F, {}); }
    TrackWriter& raw(const Bytes& more) {
        append(bytes, more);
        return *this;
    }

    Bytes chunk() const { return testing::chunk("MTrk", bytes); }

    Bytes bytes;
};

// A whole file: header, then each track's chunk in order.
inline Bytes smfFile(int format, std::uint16_t division, const std::vector<TrackWriter>& tracks) {
    Bytes out = headerChunk(format, static_cast<int>(tracks.size()), division);
    for (const TrackWriter& track : tracks)
        append(out, track.chunk());
    return out;
}

} // namespace plinkwell::render::testing
