#include "tools/render/core/MidiFile.h"

#include "tools/render/core/AtomicOutput.h"
#include "tools/render/core/RenderError.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace plinkwell::render {
namespace {

// Until the first Set Tempo event a song plays at 120 quarter notes per minute.
constexpr std::uint32_t kDefaultMicrosecondsPerQuarter = 500000;
constexpr double kMicrosecondsPerSecond = 1e6;
// A variable-length number holds at most 28 bits, seven per byte.
constexpr int kMaxVlqBytes = 4;
constexpr std::size_t kChunkHeaderBytes = 8;  // four-character id, 32-bit length
constexpr std::uint32_t kMinHeaderLength = 6; // format, track count, division
constexpr std::uint8_t kMetaEvent = 0xFF;
constexpr std::uint8_t kMetaEndOfTrack = 0x2F;
constexpr std::uint8_t kMetaSetTempo = 0x51;
constexpr std::uint32_t kSetTempoLength = 3; // 24-bit microseconds per quarter note
constexpr std::uint8_t kSysexStart = 0xF0;
constexpr std::uint8_t kSysexContinuation = 0xF7;
constexpr std::uint8_t kFirstSystemStatus = 0xF0;
constexpr std::uint16_t kSmpteDivisionFlag = 0x8000;

std::string hexByte(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
    return text;
}

// A channel voice message's data byte count from its status: program change and channel
// pressure carry one, every other kind two.
int dataBytesFor(std::uint8_t status) {
    const std::uint8_t kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

struct RawEvent {
    std::uint64_t tick;
    MidiEvent event;
    // A note-off (or note-on of velocity 0) for a key whose note began at an earlier tick.
    bool endsEarlierNote = false;
};

constexpr std::uint8_t kNoteOffKind = 0x80;
constexpr std::uint8_t kNoteOnKind = 0x90;
constexpr int kChannels = 16;
constexpr int kKeys = 128;

bool isNoteOff(const MidiEvent& event) {
    const std::uint8_t kind = event.status & 0xF0;
    return kind == kNoteOffKind || (kind == kNoteOnKind && event.data2 == 0);
}

bool isNoteOn(const MidiEvent& event) {
    return (event.status & 0xF0) == kNoteOnKind && event.data2 != 0;
}

// Which keys of one track sound, and from which tick: tells a note-off that ends an earlier
// note from the off of a note of no length, struck and released at one tick.
class SoundingKeys {
public:
    void noteOn(const MidiEvent& event, std::uint64_t tick) {
        Key& key = at(event);
        key.sounding = true;
        key.since = tick;
    }
    // True unless the key's note began at this very tick in this track.
    bool noteOffEndsEarlierNote(const MidiEvent& event, std::uint64_t tick) {
        Key& key = at(event);
        const bool sameTick = key.sounding && key.since == tick;
        key.sounding = false;
        return !sameTick;
    }

private:
    struct Key {
        bool sounding = false;
        std::uint64_t since = 0;
    };
    Key& at(const MidiEvent& event) {
        return keys[static_cast<std::size_t>((event.status & 0x0F) * kKeys + event.data1)];
    }
    std::vector<Key> keys = std::vector<Key>(kChannels * kKeys);
};

struct TempoChange {
    std::uint64_t tick;
    std::uint32_t microsecondsPerQuarter;
};

// Turns absolute ticks into seconds: a fixed rate for SMPTE division, else the tempo map,
// as segments of constant tempo each starting at a known time.
class TickClock {
public:
    static TickClock smpte(double ticksPerSecond) {
        TickClock clock;
        clock.fixedTicksPerSecond = ticksPerSecond;
        return clock;
    }

    // changes in file order (track, then position); a later change at the same tick wins.
    static TickClock tempoMap(int ticksPerQuarter, std::vector<TempoChange> changes) {
        TickClock clock;
        clock.ticksPerQuarter = ticksPerQuarter;
        std::stable_sort(
            changes.begin(), changes.end(),
            [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
        clock.segments.push_back({0, 0.0, kDefaultMicrosecondsPerQuarter});
        for (const TempoChange& change : changes) {
            Segment& last = clock.segments.back();
            if (change.tick == last.startTick)
                last.microsecondsPerQuarter = change.microsecondsPerQuarter;
            else
                clock.segments.push_back({change.tick, clock.secondsIn(last, change.tick),
                                          change.microsecondsPerQuarter});
        }
        return clock;
    }

    double seconds(std::uint64_t tick) const {
        if (fixedTicksPerSecond > 0)
            return static_cast<double>(tick) / fixedTicksPerSecond;
        auto after = std::upper_bound(
            segments.begin(), segments.end(), tick,
            [](std::uint64_t t, const Segment& segment) { return t < segment.startTick; });
        return secondsIn(*(after - 1), tick);
    }

private:
    struct Segment {
        std::uint64_t startTick;
        double startSeconds;
        std::uint32_t microsecondsPerQuarter;
    };

    double secondsIn(const Segment& segment, std::uint64_t tick) const {
        const double ticks = static_cast<double>(tick - segment.startTick);
        return segment.startSeconds +
               ticks * segment.microsecondsPerQuarter / (kMicrosecondsPerSecond * ticksPerQuarter);
    }

    double fixedTicksPerSecond = 0;
    int ticksPerQuarter = 0;
    std::vector<Segment> segments;
};

class SmfParser {
public:
    SmfParser(const std::vector<unsigned char>& bytes, const std::string& name)
        : bytes(bytes), name(name) {}

    MidiSong parse() {
        readHeader();
        int tracksRead = 0;
        while (tracksRead < declaredTracks) {
            if (position == bytes.size())
                fail("header declares " + std::to_string(declaredTracks) +
                     " tracks but the file ends after " + std::to_string(tracksRead));
            const bool isTrack = readChunkHeader(tracksRead + 1);
            const std::size_t end = position + chunkLength;
            if (isTrack) {
                ++tracksRead;
                readTrack(tracksRead, end);
            }
            position = end; // unknown chunks are skipped whole, and so is anything after a
                            // track's end-of-track event
        }
        return finish();
    }

private:
    [[noreturn]] void fail(const std::string& problem) const {
        throw RenderError(name + ": " + problem);
    }

    std::size_t remaining() const { return bytes.size() - position; }

    std::uint32_t bigEndian(std::size_t at, int count) const {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i)
            value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
        return value;
    }

    bool idAt(std::size_t at, const char* id) const {
        return std::equal(id, id + 4, bytes.begin() + static_cast<std::ptrdiff_t>(at));
    }

    void readHeader() {
        if (bytes.empty())
            fail("empty file, not a MIDI file");
        if (bytes.size() < 4 || !idAt(0, "MThd"))
            fail("not a MIDI file (no MThd header)");
        if (bytes.size() < kChunkHeaderBytes)
            fail("MIDI header is truncated (" + std::to_string(bytes.size()) + " bytes)");
        const std::uint32_t length = bigEndian(4, 4);
        position = kChunkHeaderBytes;
        if (length < kMinHeaderLength)
            fail("MIDI header is " + std::to_string(length) + " bytes long, needs at least " +
                 std::to_string(kMinHeaderLength));
        if (length > remaining())
            fail("MIDI header says " + std::to_string(length) + " bytes but only " +
                 std::to_string(remaining()) + " remain");
        format = static_cast<int>(bigEndian(position, 2));
        declaredTracks = static_cast<int>(bigEndian(position + 2, 2));
        division = static_cast<std::uint16_t>(bigEndian(position + 4, 2));
        position += length; // a longer header's extra bytes are skipped

        if (format == 2)
            fail("format 2 (independent sequences) is not supported, only formats 0 and 1");
        if (format > 2)
            fail("unknown MIDI file format " + std::to_string(format));
        if (declaredTracks == 0)
            fail("header declares no tracks");
        if (format == 0 && declaredTracks != 1)
            fail("format 0 file declares " + std::to_string(declaredTracks) +
                 " tracks, it must have exactly one");
        if (division & kSmpteDivisionFlag) {
            // High byte: minus the frames per second (-24, -25, -29 for 29.97 drop-frame, -30);
            // low byte: ticks per frame.
            const int frameCode = -static_cast<int>(static_cast<std::int8_t>(division >> 8));
            const int ticksPerFrame = division & 0xFF;
            double framesPerSecond = 0;
            switch (frameCode) {
            case 24:
            case 25:
            case 30:
                framesPerSecond = frameCode;
                break;
            case 29:
                framesPerSecond = 30000.0 / 1001.0; // NTSC colour frame rate
                break;
            default:
                fail("unknown SMPTE frame rate " + std::to_string(frameCode) +
                     " in the header's division");
            }
            if (ticksPerFrame == 0)
                fail("header's division has 0 ticks per frame");
            ticksPerSecond = framesPerSecond * ticksPerFrame;
        } else if (division == 0) {
            fail("header's division is 0 ticks per quarter note");
        }
    }

    // Reads a chunk's id and length, checking that the chunk fits in the file. Returns whether
    // it is a track chunk; trackNumber names the track it would be in messages.
    bool readChunkHeader(int trackNumber) {
        const std::size_t start = position;
        if (remaining() < kChunkHeaderBytes)
            fail("track " + std::to_string(trackNumber) + " header is truncated (" +
                 std::to_string(remaining()) + " of 8 bytes at byte " + std::to_string(start) +
                 ")");
        const bool isTrack = idAt(start, "MTrk");
        const std::string id(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                             bytes.begin() + static_cast<std::ptrdiff_t>(start + 4));
        chunkLength = bigEndian(start + 4, 4);
        position += kChunkHeaderBytes;
        if (chunkLength > remaining()) {
            const std::string what = isTrack ? "track " + std::to_string(trackNumber) + " header"
                                             : "chunk at byte " + std::to_string(start);
            fail(what + " says " + std::to_string(chunkLength) + " bytes but only " +
                 std::to_string(remaining()) + " remain");
        }
        return isTrack;
    }

    [[noreturn]] void failInTrack(int track, const std::string& problem, std::size_t at) const {
        fail("track " + std::to_string(track) + ": " + problem + " at byte " + std::to_string(at));
    }

    std::uint8_t nextByte(int track, std::size_t end) {
        if (position >= end)
            failInTrack(track, "track ends inside an event", position);
        return bytes[position++];
    }

    std::uint32_t readVlq(int track, std::size_t end) {
        const std::size_t start = position;
        std::uint32_t value = 0;
        for (int i = 0; i < kMaxVlqBytes; ++i) {
            const std::uint8_t byte = nextByte(track, end);
            value = value << 7 | (byte & 0x7Fu);
            if (!(byte & 0x80))
                return value;
        }
        failInTrack(track, "variable-length number longer than 4 bytes", start);
    }

    void skipData(int track, std::size_t end, std::uint32_t length) {
        if (length > end - position)
            failInTrack(track,
                        "event data of " + std::to_string(length) +
                            " bytes runs past the track's end",
                        position);
        position += length;
    }

    void readTrack(int track, std::size_t end) {
        std::uint64_t tick = 0;
        std::uint8_t runningStatus = 0;
        SoundingKeys sounding;
        while (position < end) {
            tick += readVlq(track, end);
            const std::size_t eventStart = position;
            const std::uint8_t first = nextByte(track, end);

            if (first == kMetaEvent) {
                const std::uint8_t type = nextByte(track, end);
                const std::uint32_t length = readVlq(track, end);
                const std::size_t dataStart = position;
                skipData(track, end, length);
                // The file standard says meta and system-exclusive events cancel running
                // status, but sequencers write files whose data bytes go on after them with
                // the last status. A data byte can mean nothing else there, so such files
                // play rather than being refused.
                if (type == kMetaEndOfTrack)
                    break;
                if (type == kMetaSetTempo)
                    addTempo(track, tick, length, dataStart, eventStart);
                continue;
            }
            if (first == kSysexStart || first == kSysexContinuation) {
                skipData(track, end, readVlq(track, end));
                continue;
            }
            if (first >= kFirstSystemStatus)
                failInTrack(track,
                            "system message " + hexByte(first) + " is not allowed in a track",
                            eventStart);

            MidiEvent event;
            std::uint8_t pendingData = 0;
            bool haveData = false;
            if (first & 0x80) {
                event.status = first;
                runningStatus = first;
            } else {
                if (runningStatus == 0)
                    failInTrack(track,
                                "data byte " + hexByte(first) +
                                    " uses running status but no status byte came before it",
                                eventStart);
                event.status = runningStatus;
                pendingData = first;
                haveData = true;
            }
            const int dataCount = dataBytesFor(event.status);
            unsigned char data[2] = {0, 0};
            for (int i = 0; i < dataCount; ++i) {
                const std::size_t at = haveData && i == 0 ? eventStart : position;
                const std::uint8_t byte = haveData && i == 0 ? pendingData : nextByte(track, end);
                if (byte & 0x80)
                    failInTrack(track,
                                "byte " + hexByte(byte) + " inside the message of status " +
                                    hexByte(event.status) + " has its high bit set",
                                at);
                data[i] = byte;
            }
            event.data1 = data[0];
            event.data2 = data[1];
            event.size = 1 + dataCount;
            if (rawEvents.size() >= kMaxMidiEvents)
                fail("more than " + std::to_string(kMaxMidiEvents) + " events");
            bool endsEarlierNote = false;
            if (isNoteOn(event))
                sounding.noteOn(event, tick);
            else if (isNoteOff(event))
                endsEarlierNote = sounding.noteOffEndsEarlierNote(event, tick);
            rawEvents.push_back({tick, event, endsEarlierNote});
        }
        lastTick = std::max(lastTick, tick);
    }

    void addTempo(int track, std::uint64_t tick, std::uint32_t length, std::size_t dataStart,
                  std::size_t eventStart) {
        if (length != kSetTempoLength)
            failInTrack(track,
                        "Set Tempo event has " + std::to_string(length) + " data bytes, needs 3",
                        eventStart);
        const std::uint32_t microseconds = bigEndian(dataStart, 3);
        if (microseconds == 0)
            failInTrack(track, "Set Tempo event of 0 microseconds per quarter note", eventStart);
        tempoChanges.push_back({tick, microseconds});
    }

    MidiSong finish() {
        // Events went in track by track. At one tick, the notes that end there end before
        // anything else happens, across all tracks, as sequencers mean it: a key handed from
        // one track to another is released, then struck again, never struck and then cut. All
        // else keeps the file's order (track, then position), and so does a note of no length,
        // whose off stays after its own on.
        std::stable_sort(rawEvents.begin(), rawEvents.end(),
                         [](const RawEvent& a, const RawEvent& b) {
                             if (a.tick != b.tick)
                                 return a.tick < b.tick;
                             return a.endsEarlierNote && !b.endsEarlierNote;
                         });
        const TickClock clock = ticksPerSecond > 0
                                    ? TickClock::smpte(ticksPerSecond)
                                    : TickClock::tempoMap(division, std::move(tempoChanges));
        MidiSong song;
        song.format = format;
        song.trackCount = declaredTracks;
        song.events.reserve(rawEvents.size());
        for (const RawEvent& raw : rawEvents) {
            MidiEvent event = raw.event;
            event.seconds = clock.seconds(raw.tick);
            song.events.push_back(event);
        }
        song.endSeconds = clock.seconds(lastTick);
        if (song.endSeconds > kLongestSongSeconds) {
            char length[64];
            std::snprintf(length, sizeof length, "%.1f hours", song.endSeconds / 3600);
            fail("the song lasts " + std::string(length) + ", longer than the 2 hours played");
        }
        return song;
    }

    const std::vector<unsigned char>& bytes;
    const std::string& name;
    std::size_t position = 0;
    std::uint32_t chunkLength = 0;
    int format = 0;
    int declaredTracks = 0;
    std::uint16_t division = 0;
    double ticksPerSecond = 0; // SMPTE division only
    std::vector<RawEvent> rawEvents;
    std::vector<TempoChange> tempoChanges;
    std::uint64_t lastTick = 0;
};

std::uint32_t littleEndian32(const std::vector<unsigned char>& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

bool riffIdAt(const std::vector<unsigned char>& bytes, std::size_t at, const char* id) {
    return bytes.size() >= at + 4 &&
           std::equal(id, id + 4, bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

// A RIFF MIDI file (.rmi, as Windows writes them): "RIFF", a little-endian size, the form
// "RMID", then chunks of id, little-endian size and body (padded to an even length), one of
// them "data" holding a whole Standard MIDI File.
constexpr std::size_t kRiffHeaderBytes = 12;

std::vector<unsigned char> unwrapRiffMidi(const std::vector<unsigned char>& bytes,
                                          const std::string& name) {
    if (!riffIdAt(bytes, 8, "RMID")) {
        const std::string form = bytes.size() >= kRiffHeaderBytes
                                     ? std::string(bytes.begin() + 8, bytes.begin() + 12)
                                     : std::string("?");
        throw RenderError(name + ": a RIFF file of form '" + form +
                          "', not a MIDI file (RIFF MIDI files are of form 'RMID')");
    }
    std::size_t position = kRiffHeaderBytes;
    while (bytes.size() - position >= kChunkHeaderBytes) {
        const std::uint32_t length = littleEndian32(bytes, position + 4);
        const std::size_t body = position + kChunkHeaderBytes;
        if (length > bytes.size() - body)
            throw RenderError(name + ": RIFF chunk at byte " + std::to_string(position) + " says " +
                              std::to_string(length) + " bytes but only " +
                              std::to_string(bytes.size() - body) + " remain");
        if (riffIdAt(bytes, position, "data"))
            return {bytes.begin() + static_cast<std::ptrdiff_t>(body),
                    bytes.begin() + static_cast<std::ptrdiff_t>(body + length)};
        position = body + length + (length & 1u);
        if (position > bytes.size())
            break;
    }
    throw RenderError(name + ": RIFF MIDI file without a 'data' chunk");
}

} // namespace

MidiSong parseMidiFile(const std::vector<unsigned char>& bytes, const std::string& nameForErrors) {
    if (riffIdAt(bytes, 0, "RIFF"))
        return SmfParser(unwrapRiffMidi(bytes, nameForErrors), nameForErrors).parse();
    return SmfParser(bytes, nameForErrors).parse();
}

MidiSong readMidiFile(const std::string& path) {
    return parseMidiFile(readWholeFile(path, kMaxMidiFileBytes), path);
}

} // namespace plinkwell::render
