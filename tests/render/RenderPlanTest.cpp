// Render plans: notes and MIDI songs turned into events at frames, in the order a host must
// deliver them, and the frame where the tail begins.

#include "tools/render/core/Renderer.h"

#include <gtest/gtest.h>

namespace plinkwell::render {
namespace {

constexpr std::uint8_t noteOn = 0x90;
constexpr std::uint8_t noteOff = 0x80;

struct Expected {
    std::int64_t frame;
    std::uint8_t status, key, velocity;
};

void expectEvents(const RenderPlan& plan, const std::vector<Expected>& expected) {
    ASSERT_EQ(plan.events.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const TimedEvent& event = plan.events[i];
        EXPECT_EQ(event.frame, expected[i].frame) << "event " << i;
        EXPECT_EQ(event.midi[0], expected[i].status) << "event " << i;
        EXPECT_EQ(event.midi[1], expected[i].key) << "event " << i;
        EXPECT_EQ(event.midi[2], expected[i].velocity) << "event " << i;
    }
}

TEST(RenderPlan, NotesBecomeOnOffPairsAtRoundedFramesWithOffsFirstAtTheSameFrame) {
    // At 1000 Hz a second is 1000 frames: 0.1 s is frame 100, 0.0004 s rounds to 0 and
    // 0.0006 s to 1. The key struck again at frame 100 is released first, then restarted.
    const std::vector<TimedNote> notes{
        {60, 0.1, 0.1, 90}, {62, 0.0004, 0.00005, 50}, {60, 0.0, 0.1, 100}, {64, 0.0006, 0.3, 70}};
    const RenderPlan plan = planFromNotes(notes, 1000);
    // Note 62 lasts 0.05 ms, ending inside its first frame: it still gets one frame.
    expectEvents(plan, {{0, noteOn, 62, 50},
                        {0, noteOn, 60, 100},
                        {1, noteOff, 62, 0},
                        {1, noteOn, 64, 70},
                        {100, noteOff, 60, 0},
                        {100, noteOn, 60, 90},
                        {200, noteOff, 60, 0},
                        {301, noteOff, 64, 0}});
    EXPECT_EQ(plan.contentEnd, 301);
}

TEST(RenderPlan, SongEventsKeepTheirOrderAndTheSongsEndMarksTheTail) {
    MidiSong song;
    song.events = {{0.0, 0x9F, 60, 100, 3},
                   {0.25, 0xC3, 7, 0, 2},
                   {0.25, 0x8F, 60, 64, 3},
                   {0.5, 0xE0, 0, 64, 3}};
    song.endSeconds = 1.5;
    const RenderPlan plan = planFromSong(song, 48000);
    expectEvents(
        plan,
        {{0, 0x9F, 60, 100}, {12000, 0xC3, 7, 0}, {12000, 0x8F, 60, 64}, {24000, 0xE0, 0, 64}});
    EXPECT_EQ(plan.contentEnd, 72000);

    song.endSeconds = 0.1; // an end before the last event: the event counts
    EXPECT_EQ(planFromSong(song, 48000).contentEnd, 24000);
}

TEST(EventCursor, HandsOutEachEventOnceInTheBlockBeforeWhoseEndItLies) {
    // Two events at frame 0, one at 511 (the last frame of the first 512-frame block), one at
    // 512 (the first of the next), none in the third block, one far later.
    const std::vector<TimedEvent> events{noteOnEvent(0, 60, 100), noteOnEvent(0, 64, 100),
                                         noteOffEvent(511, 60), noteOffEvent(512, 64),
                                         controllerEvent(5000, 1, 64)};
    EventCursor cursor(events);
    struct Step {
        std::int64_t end;
        std::size_t first, count; // the slice of `events` expected
    };
    const Step steps[] = {{512, 0, 3}, {1024, 3, 1}, {1536, 4, 0}, {1536, 4, 0}, {1 << 20, 4, 1}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.end);
        EXPECT_FALSE(cursor.done());
        const std::span<const TimedEvent> taken = cursor.takeBefore(step.end);
        ASSERT_EQ(taken.size(), step.count);
        if (step.count > 0) {
            EXPECT_EQ(taken.data(), events.data() + step.first) << "a copy, not the list itself";
        }
    }
    EXPECT_TRUE(cursor.done());
    EXPECT_TRUE(cursor.takeBefore(1 << 30).empty());
}

} // namespace
} // namespace plinkwell::render
