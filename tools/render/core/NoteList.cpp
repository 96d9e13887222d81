#include "tools/render/core/NoteList.h"

#include "tools/render/core/MidiFile.h"
#include "tools/render/core/RenderError.h"
#include "tools/render/core/Text.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace plinkwell::render {

namespace {

constexpr int lowestKey = 0;
constexpr int highestKey = 127;
constexpr int semitonesPerOctave = 12;
// C4 is key 60, so octave -1 starts at key 0.
constexpr int octaveOffset = 1;
constexpr int lowestVelocity = 1;
constexpr int highestVelocity = 127;

// Semitones of the natural notes above C.
int letterSemitone(char letter) {
    switch (std::toupper(static_cast<unsigned char>(letter))) {
    case 'C':
        return 0;
    case 'D':
        return 2;
    case 'E':
        return 4;
    case 'F':
        return 5;
    case 'G':
        return 7;
    case 'A':
        return 9;
    case 'B':
        return 11;
    default:
        return -1;
    }
}

// A whole decimal integer, optionally signed; false on anything else.
bool parseInteger(const std::string& text, int& value) {
    // Six characters at most keep the value within what atoi can return as an int.
    if (text.empty() || text.size() > 6)
        return false;
    std::size_t first = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (first == text.size())
        return false;
    for (std::size_t i = first; i < text.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
    value = std::atoi(text.c_str());
    return true;
}

std::vector<std::string> splitNotes(const std::string& text) {
    std::vector<std::string> items;
    std::string current;
    for (char c : text) {
        // Empty pieces are dropped, so "a, b" and "a,,b" both give two items.
        if (c == ',' || std::isspace(static_cast<unsigned char>(c))) {
            if (!current.empty())
                items.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        items.push_back(current);
    return items;
}

TimedNote parseNote(const std::string& item) {
    // Returns the exception for the caller to throw, which keeps every exit visible as a throw.
    auto fail = [&](const std::string& why) -> UsageError {
        return UsageError("note '" + item + "': " + why +
                          " (expected KEY@START:DURATION[vVELOCITY], e.g. C4@0:1v100)");
    };
    const std::size_t at = item.find('@');
    // Searched from the '@' onward, so a colon inside the key part is not taken for the separator.
    const std::size_t colon = item.find(':', at == std::string::npos ? 0 : at);
    if (at == std::string::npos || colon == std::string::npos)
        throw fail("missing '@' or ':'");
    TimedNote note;
    note.key = parseNoteKey(item.substr(0, at));
    if (note.key < 0)
        throw fail("key is not a MIDI key 0..127 or a note name C-1..G9");
    if (!parseFiniteNumber(item.substr(at + 1, colon - at - 1), note.start) || note.start < 0)
        throw fail("start is not a number of seconds >= 0");
    std::string rest = item.substr(colon + 1);
    // Without a 'v', npos makes the duration the whole rest, and the velocity keeps the default
    // from TimedNote.
    const std::size_t v = rest.find_first_of("vV");
    std::string duration = rest.substr(0, v);
    if (!parseFiniteNumber(duration, note.duration) || !(note.duration > 0))
        throw fail("duration is not a number of seconds > 0");
    // The limit is on the note's end: 7199 + 2 seconds is refused, exactly 7200 passes.
    if (note.start + note.duration > kLongestSongSeconds)
        throw fail("ends after 2 hours, longer than a render plays");
    if (v != std::string::npos) {
        if (!parseInteger(rest.substr(v + 1), note.velocity) || note.velocity < lowestVelocity ||
            note.velocity > highestVelocity)
            throw fail("velocity is not 1..127");
    }
    return note;
}

} // namespace

int parseNoteKey(const std::string& text) {
    int key = -1;
    // A number is settled here, so "128" is refused without being tried as a name.
    if (parseInteger(text, key))
        return key >= lowestKey && key <= highestKey ? key : -1;
    if (text.size() < 2)
        return -1;
    int semitone = letterSemitone(text[0]);
    if (semitone < 0)
        return -1;
    std::size_t next = 1;
    // The semitone may leave 0..11 and so cross an octave: "Cb4" is 60 - 1 = 59, "B#3" is 48 + 12
    // = 60.
    if (text[next] == '#') {
        ++semitone;
        ++next;
    } else if (text[next] == 'b') {
        --semitone;
        ++next;
    }
    int octave = 0;
    // parseInteger takes a leading plus, which is refused here; a missing octave, as in "C#",
    // fails as empty text.
    if (!parseInteger(text.substr(next), octave) || text[next] == '+')
        return -1;
    // "G9" gives (9 + 1) * 12 + 7 = 127, the top key; "G#9" gives 128 and is refused.
    key = (octave + octaveOffset) * semitonesPerOctave + semitone;
    return key >= lowestKey && key <= highestKey ? key : -1;
}

std::vector<TimedNote> parseNoteList(const std::string& text) {
    std::vector<TimedNote> notes;
    for (const std::string& item : splitNotes(text))
        notes.push_back(parseNote(item));
    if (notes.empty())
        throw UsageError("--notes: the note list is empty");
    return notes;
}

} // namespace plinkwell::render
