#pragma once
// A Standard MIDI File reader: formats 0 and 1, bare or in a RIFF MIDI file (.rmi, whose
// "data" chunk holds the Standard MIDI File), turned into one list of channel voice
// messages with their times in seconds. Division in ticks per quarter note uses the song's
// tempo map (every track's Set Tempo events, song-wide; 500000 microseconds per quarter note
// until the first); SMPTE division (frames per second times ticks per frame) ignores tempo.
// Meta and system-exclusive events are skipped, running status is followed (also across
// them, as many sequencers write it), unknown chunks are skipped. Anything malformed - a
// truncated file, a track length running past the end, a variable-length number longer than
// four bytes, running status with no status before it, a data byte with its high bit set, a
// system message inside a track - is a RenderError naming the file and the problem; nothing
// is guessed. Memory stays bounded by the file's size: events come only from bytes present.

#include <cstddef>
#include <string>
#include <vector>

namespace plinkwell::render {

struct MidiEvent {
    double seconds = 0; // time from the start of the song
    unsigned char status =
        0; // channel voice message status byte (0x80..0xEF), channel in low nibble
    unsigned char data1 = 0;
    unsigned char data2 = 0; // 0 for two-byte messages
    int size = 0;            // 2 or 3 bytes
};

struct MidiSong {
    // Sorted by time. At one time, the note-offs that end notes begun earlier come first,
    // then everything else in file order (track, then position); a note struck and released
    // at one tick keeps its off after its on.
    std::vector<MidiEvent> events;
    double endSeconds = 0; // time of the last event of any kind (end of track meta included)
    int format = 0;
    int trackCount = 0;
};

// Limits that keep a hostile file from exhausting memory or time.
inline constexpr std::size_t kMaxMidiFileBytes = 32u << 20; // far beyond any real song
inline constexpr std::size_t kMaxMidiEvents = 4'000'000;    // channel messages kept, whole song
// Songs and note lists that would play longer are refused: no real song lasts so long, and a
// few bytes of huge delta times and slow tempos would otherwise render for years.
inline constexpr double kLongestSongSeconds = 2 * 60 * 60;

// Throws RenderError with one line naming the problem, prefixed by the path or name:
// "song.mid: not a MIDI file (no MThd header)",
// "song.mid: track 2 header says 5000 bytes but only 120 remain".
MidiSong readMidiFile(const std::string& path);
MidiSong parseMidiFile(const std::vector<unsigned char>& bytes, const std::string& nameForErrors);

} // namespace plinkwell::render
