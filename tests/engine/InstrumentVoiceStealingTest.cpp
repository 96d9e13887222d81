// Voice stealing: a sounding voice taken for a new note fades its old sound out from the
// note's frame and starts the note after the fade, so that no step stands out in the output
// and the note sounds at most one fade late. Cases on the factory programs with four voices
// and with eight: chords of more notes than voices, steals of notes in their attack, held
// and in their release, a voice chosen again while it fades, a note-off during the fade.
// Every case's first steal takes every voice, so that all of them fade from the same frame.

#include "dsp/Random.h"
#include "tests/engine/InstrumentRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace plinkwell {
namespace {

using testing::InstrumentRig;

constexpr int rate = 44100;
const int fadeFrames = Voice::stealFadeSamples(static_cast<float>(rate));

// On the programs with a slow attack, the stealing render may step this much more than the
// same notes each played alone, where each started here, summed. The fade's own gain change
// leaves far less; the rest is the stolen voice's past: its LFOs ran on and its level
// followers hold the old note, so its new note differs a little from a fresh voice's (on
// these cases the stealing render's largest step is 0.22 to 0.997 times the notes alone's).
// A held note cut within one sample steps by its whole level: up to three times the notes'
// own largest step (a fade of one sample: the held chord on four voices).
constexpr float stepMargin = 0.15f;

// The most a 3 ms fade may change the old notes' gain from one sample to the next, as a
// share of their level: a raised cosine over N samples steps by at most pi / (2 (N + 1)),
// 1.18 % for the 132 samples of 3 ms at 44.1 kHz; a linear fade of that length by 0.76 %.
// A note cut within one sample steps by half its level or more.
constexpr float largestFadeGainStep = 0.015f;
// The rounding of a sum of eight voices near full scale, in floats.
constexpr float sumRounding = 1e-5f;

struct Note {
    int frame;
    int key;
    int velocity;
    int offFrame; // -1: held to the end of the render
};

struct StealCase {
    std::string name;
    int program;
    bool slowAttack;
    int frames;
    std::vector<Note> notes;
    int replacedNotes; // notes replaced while waiting (the latest note in a voice wins)
};

struct Render {
    std::vector<float> left, right;
    std::vector<int> onsets; // per note: the frame it started at, -1 if it never did
    int fadesBegun = 0;      // samples on which a voice went from sounding to fading
};

void addNoteEvents(InstrumentRig& rig, const std::vector<Note>& notes, int frame) {
    for (const Note& note : notes) {
        if (note.offFrame == frame)
            rig.instrument->noteOff(note.key, 0);
    }
    for (const Note& note : notes) {
        if (note.frame == frame)
            rig.instrument->noteOn(note.key, note.velocity, 0, 0);
    }
}

// Renders one frame at a time, each event at the start of its frame, and notes which voice
// starts which note where.
Render renderNotes(int program, int frames, const std::vector<Note>& notes) {
    seedRandom(1);
    InstrumentRig rig;
    rig.selectProgram(program);
    rig.instrument->reset();
    rig.render(0); // the smoothed warp lands on the program's, whatever the block size
    Render out;
    out.onsets.assign(notes.size(), -1);
    const int voices = rig.instrument->synthState().polyphony.load();
    std::vector<int> lastState(static_cast<std::size_t>(voiceCount), Voice::idle);
    for (int frame = 0; frame < frames; ++frame) {
        addNoteEvents(rig, notes, frame);
        rig.render(1);
        out.left.push_back(rig.left[0]);
        out.right.push_back(rig.right[0]);
        for (int v = 0; v < voices; ++v) {
            const Voice& voice = rig.instrument->voice(v);
            const int state = voice.state();
            if (state == Voice::fading && lastState[static_cast<std::size_t>(v)] != Voice::fading)
                ++out.fadesBegun;
            lastState[static_cast<std::size_t>(v)] = state;
            if (state == Voice::idle || voice.samplesSinceNoteStart() != 1)
                continue;
            // The latest note of that key not yet started, at or before this frame.
            for (std::size_t n = notes.size(); n-- > 0;) {
                if (notes[n].key == voice.note() && notes[n].frame <= frame && out.onsets[n] < 0) {
                    out.onsets[n] = frame;
                    break;
                }
            }
        }
    }
    return out;
}

// The same notes without stealing: each alone in an instrument of its own, started at the
// frame where it started in `stolen` and released as long after that as its note-off came
// after its note-on (a note that waits for a fade keeps its length), the renders summed.
Render renderEachAlone(int program, int frames, const std::vector<Note>& notes,
                       const Render& stolen) {
    Render sum;
    sum.left.assign(static_cast<std::size_t>(frames), 0.0f);
    sum.right.assign(static_cast<std::size_t>(frames), 0.0f);
    for (std::size_t n = 0; n < notes.size(); ++n) {
        const int onset = stolen.onsets[n];
        if (onset < 0)
            continue;
        Note alone = notes[n];
        alone.frame = onset;
        if (alone.offFrame >= 0 && alone.offFrame < onset)
            alone.offFrame = onset + (notes[n].offFrame - notes[n].frame);
        const Render single = renderNotes(program, frames, {alone});
        for (std::size_t i = 0; i < sum.left.size(); ++i) {
            sum.left[i] += single.left[i];
            sum.right[i] += single.right[i];
        }
    }
    return sum;
}

struct Step {
    float size = 0.0f;
    std::size_t frame = 0;
};

// The largest step from frame `from` - 1 to `from` on, in either channel.
Step largestStep(const Render& r, std::size_t from) {
    Step largest;
    for (const std::vector<float>* channel : {&r.left, &r.right}) {
        for (std::size_t i = std::max<std::size_t>(from, 1); i < channel->size(); ++i) {
            const float step = std::fabs((*channel)[i] - (*channel)[i - 1]);
            if (step > largest.size)
                largest = {step, i};
        }
    }
    return largest;
}

// A chord of `count` notes at `frame`, a major third apart from `lowest`.
std::vector<Note> chord(int frame, int count, int lowest, int velocity, int offFrame = -1) {
    std::vector<Note> notes;
    notes.reserve(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k)
        notes.push_back({frame, lowest + 4 * k, velocity, offFrame});
    return notes;
}

std::vector<Note> joined(std::vector<Note> a, const std::vector<Note>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Factory programs by their voices ("Polyphony") and attack: with a slow attack the new
// notes rise gently, and a stolen note cut within a sample can be the largest step of the
// render. With an instant attack the new notes' plucks make the largest steps, and those of
// a stolen voice are not a fresh voice's: on program 0 the length LFOs (1.2 % of the length)
// have run on, and within 130 samples of its new note a stolen voice's output differs from
// a fresh one's by up to 2.8 where the note's largest step is 4.8 (0.5 with the length LFOs
// off), so the plucks' edges add up to a largest step up to 21 % above or 47 % below the
// notes alone's, where a one-sample cut of the old notes adds half their level or less.
// There only the fade itself is compared, before any new note starts; it catches such a cut
// on every instant-attack case.
struct StealProgram {
    const char* name;
    int program;
    int voices;
    bool slowAttack;
};
const StealProgram stealPrograms[] = {
    {"FourVoicesInstantAttack", 1, 4, false},  // "chimar"
    {"EightVoicesInstantAttack", 0, 8, false}, // "pneumatic koto"
    {"FourVoicesSlowAttack", 6, 4, true},      // "hybrid 1"
    {"EightVoicesSlowAttack", 4, 8, true},     // "inner vibration"
};

constexpr int stealFrame = 8000; // the first chord is held (or released) by then
constexpr int inAttack = 200;    // a few ms after the first chord's pluck
constexpr int releasedAt = 6000; // the first chord's note-offs in the release case
constexpr int caseFrames = 16000;

// The scenarios on each program: the first chord takes every voice, the notes at
// `stealFrame` (or `inAttack`) steal them.
std::vector<StealCase> stealCases() {
    std::vector<StealCase> cases;
    for (const StealProgram& p : stealPrograms) {
        const int v = p.voices;
        const std::string on = std::string("On") + p.name;
        auto add = [&](const std::string& name, std::vector<Note> notes, int replaced) {
            cases.push_back(
                {name + on, p.program, p.slowAttack, caseFrames, std::move(notes), replaced});
        };
        add("OneNoteMoreThanVoicesOverAHeldChord",
            joined(chord(0, v, 40, 100), chord(stealFrame, v + 1, 42, 90)), 1);
        if (v == 4) {
            add("SixNotesOverAHeldChord",
                joined(chord(0, v, 45, 110), chord(stealFrame, 6, 47, 100)), 2);
            add("SevenNotesOverAHeldChord",
                joined(chord(0, v, 45, 80), chord(stealFrame, 7, 43, 120)), 3);
        }
        add("OneNoteMoreThanVoicesOverAChordInItsAttack",
            joined(chord(0, v, 48, 127), chord(inAttack, v + 1, 51, 100)), 1);
        add("OneNoteMoreThanVoicesOverAReleasedChord",
            joined(chord(0, v, 48, 110, releasedAt), chord(stealFrame, v + 1, 52, 100)), 1);
        // Two notes more than voices in quick succession: the last two reach voices still
        // fading for the notes before them, which they replace.
        add("AVoiceChosenTwiceWhileItFades",
            joined(joined(chord(0, v, 48, 100), chord(stealFrame, v, 50, 90)),
                   {{stealFrame + fadeFrames / 3, 80, 100, -1},
                    {stealFrame + fadeFrames / 2, 83, 100, -1}}),
            2);
        // The new notes' note-offs come while their voices still fade.
        add("NoteOffsDuringTheFade",
            joined(chord(0, v, 48, 100),
                   chord(stealFrame, v, 53, 100, stealFrame + fadeFrames / 2)),
            0);
    }
    return cases;
}

// The first frame at which a note comes after the first chord: the first steal.
std::size_t firstStealFrame(const StealCase& c) {
    std::size_t firstSteal = static_cast<std::size_t>(c.frames);
    for (const Note& note : c.notes)
        if (note.frame > 0)
            firstSteal = std::min(firstSteal, static_cast<std::size_t>(note.frame));
    return firstSteal;
}

TEST(InstrumentVoiceStealing, AStolenVoiceStartsItsNoteWithinTheFade) {
    for (const StealCase& c : stealCases()) {
        SCOPED_TRACE(c.name);
        const Render stolen = renderNotes(c.program, c.frames, c.notes);
        ASSERT_GT(stolen.fadesBegun, 0) << "the case steals no voice";
        int started = 0;
        for (std::size_t n = 0; n < c.notes.size(); ++n) {
            if (stolen.onsets[n] < 0)
                continue;
            ++started;
            const int late = stolen.onsets[n] - c.notes[n].frame;
            EXPECT_GE(late, 0) << "note " << n;
            EXPECT_LE(late, fadeFrames) << "note " << n;
        }
        EXPECT_EQ(started, static_cast<int>(c.notes.size()) - c.replacedNotes);
    }
}

// From the first steal until the first new note starts, every voice fades the note it held,
// so the render is the old notes' render c times one falling gain g. Its step from frame
// t - 1 to t, g(t) (c(t) - c(t - 1)) + (g(t) - g(t - 1)) c(t - 1), is at most the old notes'
// own step there plus the fade's gain step times their level.
TEST(InstrumentVoiceStealing, AFadingVoiceStepsNoMoreThanItsOldNoteAndTheFadesGain) {
    for (const StealCase& c : stealCases()) {
        SCOPED_TRACE(c.name);
        const Render stolen = renderNotes(c.program, c.frames, c.notes);
        const std::size_t firstSteal = firstStealFrame(c);
        std::size_t firstNewNote = static_cast<std::size_t>(c.frames);
        std::vector<Note> oldNotes;
        for (std::size_t n = 0; n < c.notes.size(); ++n) {
            if (c.notes[n].frame < static_cast<int>(firstSteal))
                oldNotes.push_back(c.notes[n]);
            else if (stolen.onsets[n] >= 0)
                firstNewNote = std::min(firstNewNote, static_cast<std::size_t>(stolen.onsets[n]));
        }
        ASSERT_GT(firstNewNote, firstSteal) << "no frame of the fade before the new notes";
        const Render old = renderNotes(c.program, c.frames, oldNotes);
        int stepsTooLarge = 0;
        for (const auto& [faded, alone] :
             {std::pair{&stolen.left, &old.left}, std::pair{&stolen.right, &old.right}}) {
            for (std::size_t t = firstSteal; t < firstNewNote; ++t) {
                const float step = std::fabs((*faded)[t] - (*faded)[t - 1]);
                const float bound = std::fabs((*alone)[t] - (*alone)[t - 1]) +
                                    largestFadeGainStep * std::fabs((*alone)[t - 1]) + sumRounding;
                if (step > bound && stepsTooLarge++ == 0) {
                    ADD_FAILURE() << "first step beyond the fade's: frame " << t << ", step "
                                  << step << ", at most " << bound << " (the old notes "
                                  << (*alone)[t - 1] << " then " << (*alone)[t] << ")";
                }
            }
        }
        EXPECT_EQ(stepsTooLarge, 0);
    }
}

TEST(InstrumentVoiceStealing, OnSlowAttacksAStealStepsNoMoreThanItsNotesAlone) {
    for (const StealCase& c : stealCases()) {
        if (!c.slowAttack)
            continue;
        SCOPED_TRACE(c.name);
        const Render stolen = renderNotes(c.program, c.frames, c.notes);
        // From the first steal on: before it both renders hold the same first chord.
        const std::size_t firstSteal = firstStealFrame(c);
        const Render alone = renderEachAlone(c.program, c.frames, c.notes, stolen);
        const Step reference = largestStep(alone, firstSteal);
        const Step step = largestStep(stolen, firstSteal);
        ASSERT_GT(reference.size, 0.0f);
        EXPECT_LE(step.size, reference.size * (1.0f + stepMargin))
            << "largest step " << step.size << " at frame " << step.frame << ", the notes alone "
            << reference.size << " at frame " << reference.frame;
    }
}

// Blocks of `block` frames, each note-on given with its frame's offset in the block; one
// voice, so that every note goes to it whenever it arrives.
std::vector<float> renderOneVoiceInBlocks(int program, int frames, const std::vector<Note>& notes,
                                          int block) {
    seedRandom(1);
    InstrumentRig rig;
    rig.selectProgram(program);
    rig.setPolyphony(1);
    rig.instrument->reset();
    rig.render(0); // the smoothed warp lands on the program's, whatever the block size
    std::vector<float> out;
    for (int start = 0; start < frames; start += block) {
        const int length = std::min(block, frames - start);
        for (const Note& note : notes)
            if (note.frame >= start && note.frame < start + length)
                rig.instrument->noteOn(note.key, note.velocity, 0, note.frame - start);
        rig.render(length);
        for (int i = 0; i < length; ++i) {
            out.push_back(rig.left[static_cast<std::size_t>(i)]);
            out.push_back(rig.right[static_cast<std::size_t>(i)]);
        }
    }
    return out;
}

TEST(InstrumentVoiceStealing, AStealSoundsTheSameAtEveryBlockSize) {
    // Note-ons only (they act at their frames whatever the block), all on one voice: a held
    // note stolen, the next note chosen again during the fade, and a note replaced by the
    // next while it waits, which in large blocks happens before the first one's frame and
    // in small ones during the fade that frame begins.
    const std::vector<Note> notes = {{0, 48, 100, -1},
                                     {5000, 55, 90, -1},
                                     {5000 + fadeFrames / 3, 60, 110, -1},
                                     {9000, 64, 100, -1},
                                     {9000 + fadeFrames / 2, 67, 80, -1}};
    constexpr int frames = 12000;
    for (const StealProgram& p : stealPrograms) {
        const std::vector<float> reference = renderOneVoiceInBlocks(p.program, frames, notes, 1);
        for (const int block : {7, 64, 333, 512}) {
            const std::vector<float> blocks =
                renderOneVoiceInBlocks(p.program, frames, notes, block);
            const auto mismatch = std::mismatch(reference.begin(), reference.end(), blocks.begin());
            ASSERT_TRUE(mismatch.first == reference.end())
                << p.name << ", blocks of " << block << ": frame "
                << (mismatch.first - reference.begin()) / 2 << " is " << *mismatch.second
                << " instead of " << *mismatch.first;
        }
    }
}

} // namespace
} // namespace plinkwell
