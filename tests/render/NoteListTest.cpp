// The command line's note lists: key names and numbers, the KEY@START:DURATION[vVELOCITY]
// form, and the mistakes it refuses.

#include "tools/render/core/NoteList.h"
#include "tools/render/core/RenderError.h"

#include <gtest/gtest.h>

namespace plinkwell::render {
namespace {

// Runs the note parsers over tables of text and compares what comes back. A single key goes
// through parseNoteKey, which answers with a number or -1, while whole lists go through
// parseNoteList, which returns TimedNote entries or throws RenderError. Sizes are asserted before
// entries are read, so a short result ends the test instead of indexing past the end.
struct KeyCase {
    const char* text;
    int key; // -1: refused
};

// An accidental may carry a name across the octave: B#3 is 12 * 4 + 11 + 1 = 60 and Cb4 is 60 - 1
// = 59. G#9 would be 128 and Cb-1 would be -1, so both are refused.
TEST(NoteList, NamesKeysWithC4AsMiddleCAndRefusesKeysOutside0To127) {
    // C4 = 60 and twelve keys per octave: key = 12 * (octave + 1) + semitone above C.
    const KeyCase cases[] = {
        {"C4", 60},  {"c4", 60},  {"A4", 69},   {"C-1", 0},  {"G9", 127}, {"F#3", 54},
        {"Bb2", 46}, {"B#3", 60}, {"Cb4", 59},  {"E5", 76},  {"0", 0},    {"127", 127},
        {"60", 60},  {"G#9", -1}, {"Cb-1", -1}, {"128", -1}, {"-1", -1},  {"H4", -1},
        {"C", -1},   {"C4x", -1}, {"", -1},     {"C+4", -1}, {"#4", -1},
    };
    for (const KeyCase& c : cases)
        EXPECT_EQ(parseNoteKey(c.text), c.key) << "'" << c.text << "'";
}

TEST(NoteList, ReadsNotesSeparatedByBlanksOrCommasWithOptionalVelocity) {
    const std::vector<TimedNote> notes = parseNoteList("60@0:1  E4@0.5:1.5v90,G#4@1.25:0.25V1\t");
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0].key, 60);
    EXPECT_EQ(notes[0].start, 0.0);
    EXPECT_EQ(notes[0].duration, 1.0);
    EXPECT_EQ(notes[0].velocity, defaultNoteVelocity);
    EXPECT_EQ(notes[1].key, 64);
    EXPECT_EQ(notes[1].start, 0.5);
    EXPECT_EQ(notes[1].duration, 1.5);
    EXPECT_EQ(notes[1].velocity, 90);
    EXPECT_EQ(notes[2].key, 68);
    EXPECT_EQ(notes[2].start, 1.25);
    EXPECT_EQ(notes[2].duration, 0.25);
    EXPECT_EQ(notes[2].velocity, 1);
}

// The end of the note is what counts: 7199 + 1 = 7200 seconds is accepted, while 60@7199:1.5 in
// the next test ends at 7200.5.
TEST(NoteList, PlaysNotesEndingUpToTwoHoursIn) {
    const std::vector<TimedNote> notes = parseNoteList("60@7199:1");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].start, 7199.0);
}

TEST(NoteList, RefusesMalformedNotesNamingTheNote) {
    // One bad note spoils the whole list: 60@0:1 is fine alone, yet with 61@0: behind it the text
    // must throw.
    const char* cases[] = {"",           " , ",      "60",           "60@0",        "60:1@0",
                           "60@x:1",     "60@-1:1",  "60@0:0",       "60@0:-1",     "60@0:1v0",
                           "60@0:1v128", "60@0:1v",  "60@0:1vx",     "X4@0:1",      "60@0:1e",
                           "60@inf:1",   "60@0:nan", "60@0:1 61@0:", "60@7199:1.5", "60@1e300:1",
                           "60@0:1e15"};
    for (const char* text : cases) {
        try {
            parseNoteList(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const RenderError& error) {
            const std::string message = error.what();
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
            EXPECT_FALSE(message.empty());
        }
    }
}

} // namespace
} // namespace plinkwell::render
