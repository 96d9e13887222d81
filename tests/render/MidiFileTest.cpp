// The Standard MIDI File reader: timing (ticks per quarter note with a tempo map, SMPTE),
// running status, skipped meta, system-exclusive and unknown chunks, event order, and every
// malformed file it must refuse with one clear line.

#include "tools/render/core/MidiFile.h"
#include "tests/render/ScratchFolder.h"
#include "tests/render/SmfWriter.h"
#include "tools/render/core/AtomicOutput.h"
#include "tools/render/core/RenderError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace plinkwell::render::testing {
namespace {

// Times are sums and products of a handful of doubles; anything beyond rounding is a fault.
constexpr double kTimeTolerance = 1e-12;
constexpr std::uint16_t kTicksPerQuarter = 480;
constexpr double kDefaultSecondsPerQuarter = 0.5; // 500000 microseconds

struct ExpectedEvent {
    double seconds;
    unsigned char status, data1, data2;
    int size;
};

MidiSong parse(const Bytes& bytes) {
    return parseMidiFile(bytes, "song.mid");
}

void expectEvents(const MidiSong& song, const std::vector<ExpectedEvent>& expected) {
    ASSERT_EQ(song.events.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const MidiEvent& actual = song.events[i];
        const ExpectedEvent& want = expected[i];
        ASSERT_NEAR(actual.seconds, want.seconds, kTimeTolerance) << "event " << i;
        ASSERT_EQ(actual.status, want.status) << "event " << i;
        ASSERT_EQ(actual.data1, want.data1) << "event " << i;
        ASSERT_EQ(actual.data2, want.data2) << "event " << i;
        ASSERT_EQ(actual.size, want.size) << "event " << i;
    }
}

TEST(MidiFileReader, ReadsAFormat0SongAtTheDefaultTempo) {
    TrackWriter track;
    track.noteOn(0, 0, 60, 100).noteOn(240, 0, 64, 90).noteOff(240, 0, 60).endOfTrack(960);
    const MidiSong song = parse(smfFile(0, kTicksPerQuarter, {track}));

    EXPECT_EQ(song.format, 0);
    EXPECT_EQ(song.trackCount, 1);
    const double quarter = kDefaultSecondsPerQuarter;
    expectEvents(song, {{0.0, 0x90, 60, 100, 3},
                        {0.5 * quarter, 0x90, 64, 90, 3},
                        {1.0 * quarter, 0x80, 60, 0, 3}});
    // The end-of-track event two whole notes after the last note-off sets the song's end.
    EXPECT_NEAR(song.endSeconds, 3.0 * quarter, kTimeTolerance);
}

TEST(MidiFileReader, MergesFormat1TracksByTimeKeepingTrackOrderForTies) {
    TrackWriter first, second;
    first.noteOn(0, 0, 60, 1).noteOn(480, 0, 61, 2).endOfTrack();
    second.noteOn(0, 1, 70, 3).noteOn(240, 1, 71, 4).noteOn(240, 1, 72, 5).endOfTrack(480);
    const MidiSong song = parse(smfFile(1, kTicksPerQuarter, {first, second}));

    EXPECT_EQ(song.format, 1);
    EXPECT_EQ(song.trackCount, 2);
    expectEvents(song, {{0.0, 0x90, 60, 1, 3},
                        {0.0, 0x91, 70, 3, 3},
                        {0.25, 0x91, 71, 4, 3},
                        {0.5, 0x90, 61, 2, 3},
                        {0.5, 0x91, 72, 5, 3}});
    EXPECT_NEAR(song.endSeconds, 1.0, kTimeTolerance);
}

TEST(MidiFileReader, OrdersManySimultaneousEventsByTrackThenPosition) {
    // Enough events at equal times that a sort which does not keep ties in order would show.
    constexpr int kTracks = 4, kPerTick = 6, kTicks = 3, kTickStep = 10;
    std::vector<TrackWriter> tracks(kTracks);
    for (int t = 0; t < kTracks; ++t)
        for (int k = 0; k < kTicks; ++k)
            for (int j = 0; j < kPerTick; ++j)
                tracks[t].noteOn(k > 0 && j == 0 ? kTickStep : 0, t, 16 * t + j, 1 + k);
    for (TrackWriter& track : tracks)
        track.endOfTrack();
    const MidiSong song = parse(smfFile(1, kTicksPerQuarter, tracks));

    std::vector<ExpectedEvent> expected;
    for (int k = 0; k < kTicks; ++k)
        for (int t = 0; t < kTracks; ++t)
            for (int j = 0; j < kPerTick; ++j)
                expected.push_back({k * kTickStep * kDefaultSecondsPerQuarter / kTicksPerQuarter,
                                    static_cast<unsigned char>(0x90 | t),
                                    static_cast<unsigned char>(16 * t + j),
                                    static_cast<unsigned char>(1 + k), 3});
    expectEvents(song, expected);
}

TEST(MidiFileReader, EndsNotesBeforeStartingNewOnesAtOneTickAcrossTracks) {
    // Key 60 is handed over at tick 480: the first track strikes it again there, the second
    // releases it (and key 64, with a note-on of velocity 0) and plays key 62 as a note of no
    // length. In track order the new note would come first and be cut by the old note's off.
    TrackWriter striker, releaser;
    striker.noteOn(480, 1, 60, 90).event(0, {0xB1, 1, 64}).noteOff(480, 1, 60).endOfTrack();
    releaser.noteOn(0, 0, 60, 100)
        .noteOn(0, 0, 64, 80)
        .noteOn(480, 0, 62, 70) // no length: struck...
        .noteOff(0, 0, 62)      // ...and released at once, in this order
        .noteOff(0, 0, 60)
        .event(0, {0x90, 64, 0})
        .endOfTrack();
    const MidiSong song = parse(smfFile(1, kTicksPerQuarter, {striker, releaser}));
    expectEvents(song, {{0.0, 0x90, 60, 100, 3},
                        {0.0, 0x90, 64, 80, 3},
                        // The notes begun before tick 480 end first, in file order...
                        {0.5, 0x80, 60, 0, 3},
                        {0.5, 0x90, 64, 0, 3},
                        // ...then the rest in file order, the note of no length on, then off.
                        {0.5, 0x91, 60, 90, 3},
                        {0.5, 0xB1, 1, 64, 3},
                        {0.5, 0x90, 62, 70, 3},
                        {0.5, 0x80, 62, 0, 3},
                        {1.0, 0x81, 60, 0, 3}});
}

// Seconds at a tick under a piecewise-constant tempo, from the closed form: each segment
// contributes its ticks times its microseconds per quarter over (10^6 x ticks per quarter).
struct TempoSegment {
    std::uint32_t startTick;
    std::uint32_t microsecondsPerQuarter;
};
double closedFormSeconds(std::uint32_t tick, const std::vector<TempoSegment>& segments,
                         double ticksPerQuarter) {
    double seconds = 0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const std::uint32_t start = segments[i].startTick;
        if (tick <= start)
            break;
        const std::uint32_t end = i + 1 < segments.size() ? segments[i + 1].startTick : tick;
        const std::uint32_t ticks = std::min(tick, end) - start;
        seconds += ticks * (segments[i].microsecondsPerQuarter / 1e6) / ticksPerQuarter;
    }
    return seconds;
}

TEST(MidiFileReader, FollowsTempoChangesMidSong) {
    constexpr std::uint16_t ticksPerQuarter = 96;
    // Two tempos at tick 0: the later one counts. Notes fall inside segments and on their
    // boundaries.
    TrackWriter track;
    track.tempo(0, 500000).tempo(0, 600000).noteOn(100, 0, 60, 64); // tick 100
    track.tempo(50, 250000).noteOn(0, 0, 61, 64);                   // tick 150
    track.noteOn(200, 0, 62, 64);                                   // tick 350
    track.tempo(50, 1000000).noteOn(96, 0, 63, 64).endOfTrack(4);   // ticks 400, 496, 500
    const MidiSong song = parse(smfFile(0, ticksPerQuarter, {track}));

    const std::vector<TempoSegment> effective = {{0, 600000}, {150, 250000}, {400, 1000000}};
    const std::uint32_t ticks[] = {100, 150, 350, 496};
    ASSERT_EQ(song.events.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(song.events[i].seconds, closedFormSeconds(ticks[i], effective, ticksPerQuarter),
                    kTimeTolerance)
            << "event " << i << " at tick " << ticks[i];
    EXPECT_NEAR(song.endSeconds, closedFormSeconds(500, effective, ticksPerQuarter),
                kTimeTolerance);
    // The same numbers by hand: 100 ticks at 0.6 s per 96, 50 more, then 200 at 0.25 s per 96.
    EXPECT_NEAR(song.events[2].seconds, 150 * 0.6 / 96 + 200 * 0.25 / 96, kTimeTolerance);
}

TEST(MidiFileReader, AppliesATempoFromAnyTrackOfAFormat1SongToEveryTrack) {
    TrackWriter notes, tempoTrack;
    notes.noteOn(480, 0, 60, 64).noteOff(480, 0, 60).endOfTrack();
    // Not in the first track: a tempo of a quarter note per second from tick 240 on.
    tempoTrack.tempo(240, 1000000).endOfTrack();
    const MidiSong song = parse(smfFile(1, kTicksPerQuarter, {notes, tempoTrack}));

    ASSERT_EQ(song.events.size(), 2u);
    EXPECT_NEAR(song.events[0].seconds, 0.25 + 0.5, kTimeTolerance); // 240 at 0.5 s, 240 at 1 s
    EXPECT_NEAR(song.events[1].seconds, 0.25 + 0.5 + 1.0, kTimeTolerance);
}

TEST(MidiFileReader, TimesSmpteDivisionByFramesAndTicksPerFrameIgnoringTempo) {
    struct Case {
        int framesPerSecond;
        int ticksPerFrame;
        double exactFramesPerSecond;
    };
    const Case cases[] = {
        {24, 10, 24.0}, {25, 40, 25.0}, {29, 4, 30000.0 / 1001.0}, {30, 80, 30.0}};
    for (const Case& c : cases) {
        TrackWriter track;
        track.tempo(0, 250000).noteOn(120, 9, 36, 127).endOfTrack(30);
        const MidiSong song =
            parse(smfFile(0, smpteDivision(c.framesPerSecond, c.ticksPerFrame), {track}));
        const double ticksPerSecond = c.exactFramesPerSecond * c.ticksPerFrame;
        ASSERT_EQ(song.events.size(), 1u) << c.framesPerSecond << " fps";
        EXPECT_NEAR(song.events[0].seconds, 120 / ticksPerSecond, kTimeTolerance)
            << c.framesPerSecond << " fps";
        EXPECT_NEAR(song.endSeconds, 150 / ticksPerSecond, kTimeTolerance)
            << c.framesPerSecond << " fps";
    }
}

TEST(MidiFileReader, FollowsRunningStatusAndTakesTheNewStatusAfterAMeta) {
    TrackWriter track;
    track.event(0, {0x92, 60, 100}).event(10, {62, 101}).event(10, {64, 0}); // note-ons on 3
    track.event(0, {0xC5, 7}).event(5, {9});                                 // two-byte kind
    track.text(0, "verse").event(0, {0xB0, 7, 90}).event(0, {10, 64});       // after a meta
    track.endOfTrack();
    const double tick = kDefaultSecondsPerQuarter / kTicksPerQuarter;
    expectEvents(parse(smfFile(0, kTicksPerQuarter, {track})),
                 {{0, 0x92, 60, 100, 3},
                  {10 * tick, 0x92, 62, 101, 3},
                  {20 * tick, 0x92, 64, 0, 3}, // velocity 0 stays a note-on
                  {20 * tick, 0xC5, 7, 0, 2},
                  {25 * tick, 0xC5, 9, 0, 2},
                  {25 * tick, 0xB0, 7, 90, 3},
                  {25 * tick, 0xB0, 10, 64, 3}});
}

// Files in the wild go on with running status after a meta or system-exclusive event;
// they play with the last channel status instead of being refused.
TEST(MidiFileReader, KeepsRunningStatusAcrossMetaAndSystemExclusiveEvents) {
    TrackWriter track;
    track.event(0, {0x91, 60, 64}).text(0, "lyric").event(4, {62, 65});
    track.endOfTrack();
    const double tick = kDefaultSecondsPerQuarter / kTicksPerQuarter;
    expectEvents(parse(smfFile(0, kTicksPerQuarter, {track})),
                 {{0, 0x91, 60, 64, 3}, {4 * tick, 0x91, 62, 65, 3}});

    // The same with a system-exclusive message in between.
    TrackWriter withSysex;
    withSysex.event(0, {0x92, 60, 64}).sysex(0, 0xF0, {0x7E, 0xF7}).event(0, {62, 64});
    withSysex.endOfTrack();
    expectEvents(parse(smfFile(0, kTicksPerQuarter, {withSysex})),
                 {{0, 0x92, 60, 64, 3}, {0, 0x92, 62, 64, 3}});
}

TEST(MidiFileReader, SkipsMetaAndSystemExclusiveEventsButCountsTheirTime) {
    TrackWriter track;
    track.text(0, "title").noteOn(0, 0, 60, 64);
    track.sysex(120, 0xF0, {0x7E, 0x7F, 0x09, 0x01, 0xF7}); // general MIDI on
    track.sysex(120, 0xF7, {0xF8});                         // an escaped real-time byte
    track.meta(120, 0x7F, Bytes(200, 0x55)); // sequencer-specific, long enough for a 2-byte VLQ
    track.noteOff(120, 0, 60).endOfTrack();
    expectEvents(parse(smfFile(0, kTicksPerQuarter, {track})),
                 {{0, 0x90, 60, 64, 3}, {0.5, 0x80, 60, 0, 3}});
}

TEST(MidiFileReader, KeepsEveryKindOfChannelMessageOnAll16Channels) {
    struct Kind {
        unsigned char status;
        int size;
    };
    const Kind kinds[] = {{0x80, 3}, {0x90, 3}, {0xA0, 3}, {0xB0, 3},
                          {0xC0, 2}, {0xD0, 2}, {0xE0, 3}};
    TrackWriter track;
    std::vector<ExpectedEvent> expected;
    for (int channel = 0; channel < 16; ++channel) {
        for (const Kind& kind : kinds) {
            const auto status = static_cast<unsigned char>(kind.status | channel);
            const auto data1 = static_cast<unsigned char>(channel + 1);
            if (kind.size == 3) {
                track.event(1, {status, data1, 0x7F});
                expected.push_back({0, status, data1, 0x7F, 3});
            } else {
                track.event(1, {status, data1});
                expected.push_back({0, status, data1, 0, 2});
            }
            expected.back().seconds =
                static_cast<double>(expected.size()) * kDefaultSecondsPerQuarter / kTicksPerQuarter;
        }
    }
    track.endOfTrack();
    expectEvents(parse(smfFile(0, kTicksPerQuarter, {track})), expected);
}

TEST(MidiFileReader, SkipsUnknownChunksAndExtraHeaderBytes) {
    TrackWriter first, second;
    first.noteOn(0, 0, 60, 64).endOfTrack();
    second.noteOn(480, 1, 62, 64).endOfTrack();
    // A header of 10 bytes: the usual six and four the reader must step over.
    Bytes header = bigEndian(1, 2);
    append(header, bigEndian(2, 2));
    append(header, bigEndian(kTicksPerQuarter, 2));
    append(header, {0xDE, 0xAD, 0xBE, 0xEF});
    Bytes file = chunk("MThd", header);
    append(file, chunk("XFIH", {1, 2, 3}));
    append(file, first.chunk());
    append(file, chunk("MTrx", Bytes(17, 0x90))); // near-miss id: not a track
    append(file, second.chunk());
    append(file, chunk("JUNK", {})); // after the last track
    expectEvents(parse(file), {{0, 0x90, 60, 64, 3}, {0.5, 0x91, 62, 64, 3}});
}

TEST(MidiFileReader, IgnoresBytesAfterEndOfTrackAndAcceptsATrackWithoutOne) {
    TrackWriter ended, unterminated;
    ended.noteOn(0, 0, 60, 64).endOfTrack(480).raw({0x00, 0x90, 0x40}); // half an event, unread
    unterminated.noteOn(960, 1, 61, 64); // chunk ends cleanly after a complete event
    const MidiSong song = parse(smfFile(1, kTicksPerQuarter, {ended, unterminated}));
    expectEvents(song, {{0, 0x90, 60, 64, 3}, {1.0, 0x91, 61, 64, 3}});
    EXPECT_NEAR(song.endSeconds, 1.0, kTimeTolerance);
}

TEST(MidiFileReader, PlaysASongOfNearlyTwoHours) {
    // One tick per quarter note at the default half second: 14398 ticks are 7199 s.
    TrackWriter track;
    track.noteOn(0, 0, 60, 64).noteOff(14398, 0, 60).endOfTrack();
    const MidiSong song = parse(smfFile(0, 1, {track}));
    EXPECT_NEAR(song.endSeconds, 7199.0, kTimeTolerance);
}

// One malformed file per row, each refused with a message naming the file and the problem.
struct BrokenFile {
    const char* what;
    Bytes bytes;
    const char* expectedMessage; // a part of the message
};

Bytes withTrack(int format, int tracks, const Bytes& trackBody) {
    Bytes file = headerChunk(format, tracks, kTicksPerQuarter);
    append(file, chunk("MTrk", trackBody));
    return file;
}

std::vector<BrokenFile> brokenFiles() {
    const Bytes validTrack = TrackWriter().noteOn(0, 0, 60, 64).endOfTrack().bytes;
    Bytes shortHeader = chunk("MThd", {0, 0, 0, 1});
    Bytes cutHeader = Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0};
    Bytes format2 = withTrack(2, 1, validTrack);
    Bytes format0TwoTracks = withTrack(0, 2, validTrack);
    append(format0TwoTracks, chunk("MTrk", validTrack));
    Bytes cutTrackHeader = headerChunk(0, 1, kTicksPerQuarter);
    append(cutTrackHeader, {'M', 'T', 'r', 'k', 0, 0});
    Bytes lyingTrack = headerChunk(0, 1, kTicksPerQuarter);
    append(lyingTrack, chunk("MTrk", Bytes(120, 0), 5000));
    Bytes lyingSecondTrack = headerChunk(1, 2, kTicksPerQuarter);
    append(lyingSecondTrack, chunk("MTrk", validTrack));
    append(lyingSecondTrack, chunk("MTrk", validTrack, 5000));
    Bytes lyingOtherChunk = headerChunk(0, 1, kTicksPerQuarter);
    append(lyingOtherChunk, chunk("XFIH", Bytes(4, 0), 1000));
    Bytes missingTrack = withTrack(1, 3, validTrack);
    append(missingTrack, chunk("MTrk", validTrack));
    Bytes zeroTracks = headerChunk(1, 0, kTicksPerQuarter);

    auto smpte = [&](int fps, int ticksPerFrame) {
        Bytes file = headerChunk(0, 1, smpteDivision(fps, ticksPerFrame));
        append(file, chunk("MTrk", validTrack));
        return file;
    };
    // One tick per quarter note at the slowest tempo (16.8 s per quarter) and the largest
    // delta time: 2^28 - 1 quarters, about 140 years.
    Bytes yearsLong = headerChunk(0, 1, 1);
    append(yearsLong, chunk("MTrk", TrackWriter()
                                        .tempo(0, 0xFFFFFF)
                                        .noteOn(0, 0, 60, 64)
                                        .noteOff(0x0FFFFFFF, 0, 60)
                                        .endOfTrack()
                                        .bytes));
    Bytes zeroDivision = headerChunk(0, 1, 0);
    append(zeroDivision, chunk("MTrk", validTrack));

    return {
        {"empty file", {}, "empty file"},
        {"RIFF wave data",
         {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'},
         "a RIFF file of form 'WAVE', not a MIDI file"},
        {"three bytes", {'M', 'T', 'h'}, "not a MIDI file (no MThd header)"},
        {"header id only", {'M', 'T', 'h', 'd', 0}, "MIDI header is truncated"},
        {"header shorter than six bytes", shortHeader, "needs at least 6"},
        {"header cut short", cutHeader, "MIDI header says 6 bytes but only 3 remain"},
        {"format 2", format2, "format 2"},
        {"format 3", withTrack(3, 1, validTrack), "unknown MIDI file format 3"},
        {"format 0 with two tracks", format0TwoTracks, "format 0 file declares 2 tracks"},
        {"no tracks", zeroTracks, "declares no tracks"},
        {"zero ticks per quarter", zeroDivision, "0 ticks per quarter note"},
        {"SMPTE rate 23", smpte(23, 4), "unknown SMPTE frame rate 23"},
        {"SMPTE zero ticks per frame", smpte(25, 0), "0 ticks per frame"},
        {"track header cut short", cutTrackHeader, "track 1 header is truncated"},
        {"lying track length", lyingTrack, "track 1 header says 5000 bytes but only 120 remain"},
        {"lying length of the second track", lyingSecondTrack,
         "track 2 header says 5000 bytes but only"},
        {"lying length of another chunk", lyingOtherChunk, "says 1000 bytes but only 4 remain"},
        {"fewer tracks than declared", missingTrack, "declares 3 tracks but the file ends after 2"},
        {"five-byte delta time", withTrack(0, 1, {0x81, 0x80, 0x80, 0x80, 0x00, 0x90, 60, 64}),
         "variable-length number longer than 4 bytes"},
        {"five-byte meta length", withTrack(0, 1, {0x00, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}),
         "variable-length number longer than 4 bytes"},
        {"running status with no status", withTrack(0, 1, {0x00, 60, 64}),
         "no status byte came before it"},
        {"status byte as a data byte", withTrack(0, 1, {0x00, 0x90, 60, 0x90}),
         "byte 0x90 inside the message of status 0x90 has its high bit set"},
        {"status byte as the only data byte", withTrack(0, 1, {0x00, 0xC0, 0x80}),
         "has its high bit set"},
        {"message cut by the track's end", withTrack(0, 1, {0x00, 0x90, 60}),
         "track ends inside an event"},
        {"delta time cut by the track's end", withTrack(0, 1, {0x00, 0x90, 60, 64, 0x81}),
         "track ends inside an event"},
        {"meta running past the track", withTrack(0, 1, {0x00, 0xFF, 0x01, 0x10, 'a'}),
         "runs past the track's end"},
        {"sysex running past the track", withTrack(0, 1, {0x00, 0xF0, 0x05, 0x01}),
         "runs past the track's end"},
        {"timing clock in a track", withTrack(0, 1, {0x00, 0xF8}), "system message 0xF8"},
        {"song position in a track", withTrack(0, 1, {0x00, 0xF2, 0x00, 0x00}),
         "system message 0xF2"},
        {"tempo of two bytes", withTrack(0, 1, {0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1}),
         "Set Tempo event has 2 data bytes"},
        {"tempo of zero", withTrack(0, 1, {0x00, 0xFF, 0x51, 0x03, 0, 0, 0}),
         "Set Tempo event of 0 microseconds"},
        {"a song of years", yearsLong, "the song lasts"},
    };
}

TEST(MidiFileReader, RefusesEveryMalformedFileWithOneLineNamingIt) {
    for (const BrokenFile& broken : brokenFiles()) {
        try {
            parse(broken.bytes);
            ADD_FAILURE() << broken.what << ": accepted";
        } catch (const RenderError& error) {
            const std::string message = error.what();
            EXPECT_EQ(message.rfind("song.mid: ", 0), 0u) << broken.what << ": " << message;
            EXPECT_NE(message.find(broken.expectedMessage), std::string::npos)
                << broken.what << ": expected \"" << broken.expectedMessage << "\" in \"" << message
                << "\"";
            EXPECT_EQ(message.find('\n'), std::string::npos) << broken.what << ": " << message;
        }
    }
}

TEST(MidiFileReader, RefusesEveryPrefixOfAValidFileWithoutReadingPastIt) {
    // Cut anywhere, a file is refused, never read beyond its end (the sanitizer build checks
    // that the copy of exactly the remaining bytes is all that is touched).
    TrackWriter track;
    track.tempo(0, 400000).noteOn(0, 0, 60, 64).sysex(300, 0xF0, {1, 2, 0xF7});
    track.event(200, {0xE0, 0x00, 0x40}).noteOff(200, 0, 60).endOfTrack();
    const Bytes file = smfFile(0, kTicksPerQuarter, {track});
    ASSERT_NO_THROW(parse(file));
    for (std::size_t length = 0; length < file.size(); ++length) {
        const Bytes prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_THROW(parse(prefix), RenderError) << "prefix of " << length << " bytes";
    }
}

Bytes littleEndian32(std::uint32_t value) {
    return {static_cast<unsigned char>(value & 0xFFu),
            static_cast<unsigned char>(value >> 8 & 0xFFu),
            static_cast<unsigned char>(value >> 16 & 0xFFu),
            static_cast<unsigned char>(value >> 24 & 0xFFu)};
}

// A RIFF chunk: id, little-endian length (or lengthField), body, a pad byte after an odd body.
Bytes riffChunk(const std::string& id, const Bytes& body, std::int64_t lengthField = -1) {
    Bytes out(id.begin(), id.end());
    append(out, littleEndian32(lengthField < 0 ? static_cast<std::uint32_t>(body.size())
                                               : static_cast<std::uint32_t>(lengthField)));
    append(out, body);
    if (body.size() % 2 == 1 && lengthField < 0)
        out.push_back(0);
    return out;
}

Bytes riffFile(const std::string& form, const std::vector<Bytes>& chunks) {
    Bytes body(form.begin(), form.end());
    for (const Bytes& chunk : chunks)
        append(body, chunk);
    return riffChunk("RIFF", body);
}

TEST(MidiFileReader, UnwrapsARiffMidiFileAndRefusesOtherRiffFiles) {
    TrackWriter track;
    track.noteOn(480, 2, 67, 90).noteOff(240, 2, 67).endOfTrack();
    const Bytes song = smfFile(0, kTicksPerQuarter, {track});
    // An information list of odd length before the song: its pad byte must be skipped.
    const Bytes info = riffChunk("LIST", {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 1, 0, 0, 0, 'x'});
    expectEvents(parse(riffFile("RMID", {info, riffChunk("data", song)})),
                 {{0.5, 0x92, 67, 90, 3}, {0.75, 0x82, 67, 0, 3}});

    const struct {
        const char* what;
        Bytes bytes;
        const char* expectedMessage;
    } broken[] = {
        {"a sound file", riffFile("WAVE", {riffChunk("fmt ", Bytes(16, 0))}),
         "a RIFF file of form 'WAVE', not a MIDI file"},
        {"no data chunk", riffFile("RMID", {info}), "RIFF MIDI file without a 'data' chunk"},
        {"lying chunk length", riffFile("RMID", {riffChunk("data", song, 5000)}),
         "says 5000 bytes but only"},
        {"no song inside", riffFile("RMID", {riffChunk("data", {'a', 'b', 'c', 'd'})}),
         "no MThd header"},
        {"cut after RIFF", Bytes{'R', 'I', 'F', 'F', 4, 0}, "not a MIDI file"},
    };
    for (const auto& c : broken) {
        try {
            parse(c.bytes);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const RenderError& error) {
            const std::string message = error.what();
            EXPECT_EQ(message.rfind("song.mid: ", 0), 0u) << c.what << ": " << message;
            EXPECT_NE(message.find(c.expectedMessage), std::string::npos)
                << c.what << ": " << message;
        }
    }
}

TEST(MidiFileReader, ReadsAFileFromDiskAndNamesAMissingOne) {
    ScratchFolder folder;
    TrackWriter track;
    track.noteOn(480, 3, 72, 80).endOfTrack();
    const std::string path = folder.file("tune.mid");
    writeFileAtomically(path, smfFile(0, kTicksPerQuarter, {track}));
    expectEvents(readMidiFile(path), {{0.5, 0x93, 72, 80, 3}});

    const std::string missing = folder.file("absent.mid");
    try {
        readMidiFile(missing);
        ADD_FAILURE() << "a missing file was read";
    } catch (const RenderError& error) {
        EXPECT_EQ(std::string(error.what()), missing + ": cannot open: No such file or directory");
    }
}

} // namespace
} // namespace plinkwell::render::testing
