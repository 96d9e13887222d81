// How notes end when a host sends their ends in the same block as their starts (notes
// shorter than the block: drum hits, staccato, arpeggiators), in a later block, and when it
// sends its panic controllers: 123 (All Notes Off) releases, 120 (All Sound Off) silences;
// every one of them at its frame.
//
// A note-off in the list after its note-on releases the note at the note-off's frame, or
// right as it starts when that frame is not later; a note-off before the note-on in the
// list ends an earlier note and leaves the new one alone. The reference for "at the
// note-off's frame" is the same events played in blocks of one frame, where every event
// acts at the start of its own block.

#include "tests/binary/ModuleFixture.h"

namespace plinkwell::testing {
namespace {

constexpr int key = 60;
constexpr int velocity = 100;
// "Release" 0.3 takes 16 * 0.3^4 = 0.1296 s; 0.2 s after a note-off the voice is idle.
constexpr float releaseValue = 0.3f;
constexpr std::int64_t releasedWithin = 8820;
constexpr std::int64_t frames = 16384;

class NoteEndings : public PluginTest {
protected:
    // The single-string sound, block-size neutral, with a short release, in blocks of
    // blockSize frames on a fresh instance.
    StereoBuffer play(VstInt32 blockSize, const std::vector<TimedEvent>& events) {
        plugin = loadInstance();
        plugin->start(defaultSampleRate, blockSize);
        useSingleString();
        apply(blockSizeNeutral());
        plugin->setParameter(param::release, releaseValue);
        settle();
        player = std::make_unique<EventListPlayer>(*plugin, blockSize);
        return render(events, frames);
    }

    void expectSame(const StereoBuffer& actual, const StereoBuffer& expected,
                    const std::string& what) {
        for (std::size_t i = 0; i < expected.frames(); ++i) {
            if (actual.left[i] != expected.left[i] || actual.right[i] != expected.right[i]) {
                ADD_FAILURE() << what << ": frame " << i << " is " << actual.left[i]
                              << " instead of " << expected.left[i];
                return;
            }
        }
    }
};

struct InBlockCase {
    VstInt32 blockSize;
    std::int64_t on;
    std::int64_t off;
};

TEST_F(NoteEndings, ANoteOffLaterInTheSameBlockReleasesTheNoteAtItsFrame) {
    const InBlockCase cases[] = {{1024, 0, 220},   {1024, 10, 230},   {1024, 500, 1023},
                                 {512, 3, 4},      {512, 100, 511},   {64, 1, 63},
                                 {4096, 17, 3000}, {1024, 1030, 2040}};
    for (const InBlockCase& c : cases) {
        const std::vector<TimedEvent> events = {noteOnEvent(c.on, key, velocity),
                                                noteOffEvent(c.off, key)};
        const std::string what = "blocks of " + std::to_string(c.blockSize) + ", note " +
                                 std::to_string(c.on) + " to " + std::to_string(c.off);
        const StereoBuffer out = play(c.blockSize, events);
        expectSame(out, play(1, events), what);
        EXPECT_GT(peakLevel(out), 0.0f) << what;
        EXPECT_EQ(firstNonZero(out, static_cast<std::size_t>(c.off + releasedWithin)), std::nullopt)
            << what << ": still sounding after its release";
    }
}

// Released before its first sample, the note's amplitude envelope falls from 0: with no
// attack time to rise, the note ends as it starts, and nothing is left hanging.
TEST_F(NoteEndings, ANoteOffAtOrBeforeTheNotesStartEndsItAsItStarts) {
    const InBlockCase cases[] = {{1024, 0, 0}, {1024, 300, 300}, {1024, 300, 12}, {64, 40, 5}};
    for (const InBlockCase& c : cases) {
        const std::string what = "blocks of " + std::to_string(c.blockSize) + ", note at " +
                                 std::to_string(c.on) + ", its note-off at " +
                                 std::to_string(c.off);
        // The note-off comes after the note-on in the list, whatever its frame; a later note
        // shows that the instrument plays on.
        const StereoBuffer out =
            play(c.blockSize, {noteOnEvent(c.on, key, velocity), noteOffEvent(c.off, key),
                               noteOnEvent(c.on + 2000, key + 7, velocity)});
        // (The single string's pluck is one sine cycle: its first sample may be 0.)
        const std::optional<std::size_t> first = firstNonZero(out);
        ASSERT_TRUE(first.has_value()) << what;
        EXPECT_GE(*first, static_cast<std::size_t>(c.on + 2000)) << what;
        EXPECT_LE(*first, static_cast<std::size_t>(c.on + 2001)) << what;
    }
}

TEST_F(NoteEndings, ANoteOffBeforeTheNoteOnInTheListLeavesTheNewNoteAlone) {
    for (VstInt32 blockSize : {64, 1024}) {
        // At one instant a sequencer ends the old note before it starts the new one.
        const StereoBuffer out =
            play(blockSize, {noteOffEvent(10, key), noteOnEvent(10, key, velocity)});
        const StereoBuffer alone = play(blockSize, {noteOnEvent(10, key, velocity)});
        expectSame(out, alone, "blocks of " + std::to_string(blockSize));
        EXPECT_GT(peakLevel(out, static_cast<std::size_t>(frames) - 1024), 0.0f);
    }
}

TEST_F(NoteEndings, ANoteOffForANoteOfAnEarlierBlockReleasesItAtItsFrame) {
    // The first note sounds from the block before; its note-off at frame 300 of the next
    // block releases it there (it used to act from the block's first frame), while the new
    // note in the same list is left alone because its note-on comes later in the list.
    constexpr VstInt32 block = 1024;
    const std::vector<TimedEvent> events = {noteOnEvent(0, key, velocity),
                                            noteOffEvent(block + 300, key),
                                            noteOnEvent(block + 400, key, velocity)};
    const StereoBuffer out = play(block, events);
    expectSame(out, play(1, events), "a note-off for a sounding note");
    // Released at frame 300: the note sounds as if held up to there, and not after.
    const StereoBuffer held = play(block, {noteOnEvent(0, key, velocity)});
    constexpr auto releaseFrame = static_cast<std::size_t>(block + 300);
    for (std::size_t i = 0; i < releaseFrame; ++i)
        ASSERT_EQ(out.left[i], held.left[i]) << "frame " << i << ", before the note-off";
    EXPECT_NE(out.left[releaseFrame + 1], held.left[releaseFrame + 1]) << "not released";
    EXPECT_GT(peakLevel(out, static_cast<std::size_t>(frames) - 1024), 0.0f)
        << "the later note must keep sounding";
}

// ---- Panic controllers

TEST_F(NoteEndings, AllNotesOffReleasesEveryNoteAtItsFrame) {
    constexpr VstInt32 block = 512;
    std::vector<TimedEvent> events;
    for (int k : {48, 55, 60, 67})
        events.push_back(noteOnEvent(0, k, velocity));
    // In the second block: one more note before the controller, one after it.
    events.push_back(noteOnEvent(block + 100, 72, velocity));
    events.push_back(controllerEvent(block + 150, 123, 0));
    events.push_back(noteOnEvent(block + 200, 76, velocity));
    const StereoBuffer out = play(block, events);
    // Reference: note-offs for the five keys at the controller's frame.
    std::vector<TimedEvent> expectedEvents;
    for (int k : {48, 55, 60, 67})
        expectedEvents.push_back(noteOnEvent(0, k, velocity));
    expectedEvents.push_back(noteOnEvent(block + 100, 72, velocity));
    for (int k : {48, 55, 60, 67, 72})
        expectedEvents.push_back(noteOffEvent(block + 150, k));
    expectedEvents.push_back(noteOnEvent(block + 200, 76, velocity));
    expectSame(out, play(1, expectedEvents), "controller 123");
    EXPECT_GT(peakLevel(out, static_cast<std::size_t>(frames) - 1024), 0.0f)
        << "the note after the controller must sound on";
}

// A note that starts before controller 123's frame is a sounding note by then: it plays and
// is released at the controller's frame, as a note-off for its key there releases it. Only
// notes that would start at or after that frame are dropped.
TEST_F(NoteEndings, AllNotesOffReleasesANoteThatStartedBeforeItsFrameInTheSameBlock) {
    const InBlockCase cases[] = {{512, 10, 400}, {1024, 0, 1023}, {512, 700, 812}};
    for (const InBlockCase& c : cases) {
        const std::string what = "blocks of " + std::to_string(c.blockSize) + ", note at " +
                                 std::to_string(c.on) + ", controller 123 at " +
                                 std::to_string(c.off);
        const StereoBuffer out =
            play(c.blockSize, {noteOnEvent(c.on, key, velocity), controllerEvent(c.off, 123, 0)});
        expectSame(out, play(1, {noteOnEvent(c.on, key, velocity), noteOffEvent(c.off, key)}),
                   what);
        EXPECT_GT(peakLevel(out), 0.0f) << what;
    }
}

// Controller 120 silences at its frame: what the notes played before it, including one that
// started earlier in the same block, is heard up to that frame.
TEST_F(NoteEndings, AllSoundOffSilencesAtItsFrameAfterTheNotesBeforeIt) {
    constexpr VstInt32 block = 512;
    constexpr std::int64_t cut = block + 150;
    std::vector<TimedEvent> notes;
    for (int k : {48, 55, 60, 67})
        notes.push_back(noteOnEvent(0, k, velocity));
    std::vector<TimedEvent> withLateNote = notes;
    withLateNote.push_back(noteOnEvent(block + 100, 72, velocity));
    std::vector<TimedEvent> events = withLateNote;
    events.push_back(controllerEvent(cut, 120, 0));
    const StereoBuffer out = play(block, events);
    const StereoBuffer uncut = play(block, withLateNote);
    for (std::size_t i = 0; i < static_cast<std::size_t>(cut); ++i)
        ASSERT_EQ(out.left[i], uncut.left[i]) << "frame " << i << ", before the controller";
    EXPECT_EQ(firstNonZero(out, static_cast<std::size_t>(cut)), std::nullopt)
        << "sound after controller 120";
    // The note of the same block is heard before the cut.
    const StereoBuffer withoutIt = play(block, notes);
    bool lateNoteHeard = false;
    for (auto i = static_cast<std::size_t>(block + 100); i < static_cast<std::size_t>(cut); ++i)
        lateNoteHeard = lateNoteHeard || out.left[i] != withoutIt.left[i];
    EXPECT_TRUE(lateNoteHeard);

    // A note after the controller in the list plays, and nothing of the silenced notes
    // comes back while it waits.
    events.push_back(noteOnEvent(block + 200, 76, velocity));
    const StereoBuffer later = play(block, events);
    const std::optional<std::size_t> first = firstNonZero(later, static_cast<std::size_t>(cut));
    ASSERT_TRUE(first.has_value());
    EXPECT_GE(*first, static_cast<std::size_t>(block + 200));
    EXPECT_LE(*first, static_cast<std::size_t>(block + 201));
}

} // namespace
} // namespace plinkwell::testing
