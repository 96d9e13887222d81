#pragma once
// Notes typed on the command line, for auditioning without a MIDI file.
//
// Syntax: notes separated by blanks or commas, each KEY@START:DURATION with an optional
// velocity suffix vVELOCITY, e.g. "60@0:1 E4@0.5:1.5v100, G#4@1:0.25v40".
//   KEY       a MIDI key 0..127, or a note name: letter A..G, optional # or b, octave -1..9,
//             with C4 = 60 (so A4 = 69, C-1 = 0, G9 = 127)
//   START     seconds from the start of the render, >= 0
//   DURATION  seconds until the note-off, > 0
//   VELOCITY  1..127, 100 when left out
// Every note goes to MIDI channel 1. A malformed list throws UsageError naming the note.

#include <string>
#include <vector>

namespace plinkwell::render {

struct TimedNote {
    int key = 60;
    double start = 0;    // seconds
    double duration = 1; // seconds
    int velocity = 100;
};

constexpr int defaultNoteVelocity = 100;

// A key number from a name such as "C4", "F#3", "Bb-1" or a plain number "60"; -1 when the
// text is neither or lies outside 0..127.
int parseNoteKey(const std::string& text);

std::vector<TimedNote> parseNoteList(const std::string& text);

} // namespace plinkwell::render
