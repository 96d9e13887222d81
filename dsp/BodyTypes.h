#pragma once
// The body types a "BdyType1" or "BdyType2" value selects: indexes 0..8 name the rows of
// bodyTables, 9 picks one of those rows at random, 10 and 11 are seeded random sets (seeded
// by the sample clock and by the note number). A stored value of 1.0 gives index 12, which
// behaves and is displayed as index 11.

namespace plinkwell {

constexpr int bodyTypeCount = 12;

constexpr int bodyTypeNone = 0;
constexpr int bodyTypeRandomRow = 9;
constexpr int bodyTypeClockRandom = 10;
constexpr int bodyTypeNoteRandom = 11;

inline constexpr const char* bodyTypeNames[bodyTypeCount] = {
    "None",  "Guitar",  "Guitar 2", "Clavi",  "Sorbiel",  "Viola",
    "Varne", "Tessmir", "FormantA", "Random", "t-Random", "n-Random",
};

} // namespace plinkwell
