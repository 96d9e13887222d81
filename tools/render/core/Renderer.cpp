/*
 * Turns songs and note lists into events on a frame timeline and plays them through a plug-in
 * block by block. planFromSong and planFromNotes convert seconds with frameAt and set contentEnd;
 * renderPlan then feeds the events to an EventListPlayer and passes each block to the sink. It
 * decides after every block whether the tail is over, by a fixed length or by a run of quiet
 * frames. The plan's events must already be sorted by frame.
 */
#include "tools/render/core/Renderer.h"

#include "tools/render/core/RenderError.h"

#include <algorithm>
#include <cmath>

namespace plinkwell::render {

namespace {

// Compared with the status byte's upper four bits, since the lower four hold the channel.
constexpr int noteOffStatus = 0x80;

} // namespace

std::int64_t frameAt(double seconds, double sampleRate) {
    // At 48000 Hz, 1.00001 s is 48000.48 frames and becomes 48000; a half rounds away from zero.
    return static_cast<std::int64_t>(std::llround(seconds * sampleRate));
}

RenderPlan planFromSong(const MidiSong& song, double sampleRate) {
    RenderPlan plan;
    plan.events.reserve(song.events.size());
    for (const MidiEvent& event : song.events) {
        // Messages of fewer than three bytes have no second data byte, so a zero takes its place.
        const std::uint8_t data2 = event.size == 3 ? event.data2 : 0;
        plan.events.push_back(
            rawMidiEvent(frameAt(event.seconds, sampleRate), event.status, event.data1, data2));
        plan.contentEnd = std::max(plan.contentEnd, plan.events.back().frame);
    }
    // The reader sorts by time; rounding to frames keeps that order.
    plan.contentEnd = std::max(plan.contentEnd, frameAt(song.endSeconds, sampleRate));
    return plan;
}

RenderPlan planFromNotes(const std::vector<TimedNote>& notes, double sampleRate) {
    RenderPlan plan;
    for (const TimedNote& note : notes) {
        // Both ends are rounded from absolute times, so rounding errors do not add up along the
        // list. A note of zero length at frame 24000 ends at 24001.
        const std::int64_t on = frameAt(note.start, sampleRate);
        // A note always lasts at least one frame, so its note-off never precedes its start.
        const std::int64_t off = std::max(frameAt(note.start + note.duration, sampleRate), on + 1);
        plan.events.push_back(noteOnEvent(on, note.key, note.velocity));
        plan.events.push_back(noteOffEvent(off, note.key));
        plan.contentEnd = std::max(plan.contentEnd, off);
    }
    // At 48000 Hz a note from 0 to 0.5 s ends at frame 24000, where the next one on the same key
    // may start. The note-off must go first, or it would end the new note. Other ties keep the
    // order of the list.
    std::stable_sort(plan.events.begin(), plan.events.end(),
                     [](const TimedEvent& a, const TimedEvent& b) {
                         if (a.frame != b.frame)
                             return a.frame < b.frame;
                         const bool aOff = (a.midi[0] & 0xF0) == noteOffStatus;
                         const bool bOff = (b.midi[0] & 0xF0) == noteOffStatus;
                         return aOff && !bOff;
                     });
    return plan;
}

std::int64_t renderPlan(PluginInstance& instance, const RenderPlan& plan, int blockSize,
                        const TailRule& tail, const BlockSink& sink, const ProgressSink& progress,
                        const std::atomic<bool>* stop) {
    const double rate = instance.sampleRate();
    EventListPlayer player(instance, blockSize);
    player.setInput(plan.input);

    std::int64_t contentEnd = plan.contentEnd;
    if (plan.input != nullptr)
        contentEnd = std::max(contentEnd, static_cast<std::int64_t>(plan.input->frames()));
    // -1 means no fixed tail; the loop below then looks for silence and latestEnd is the limit.
    const std::int64_t fixedEnd =
        tail.fixedSeconds ? contentEnd + frameAt(*tail.fixedSeconds, rate) : -1;
    const std::int64_t latestEnd = contentEnd + frameAt(tail.longestSeconds, rate);
    const std::int64_t silenceWindow =
        std::max<std::int64_t>(frameAt(silenceWindowSeconds, rate), 1);

    std::vector<float> left(static_cast<std::size_t>(blockSize));
    std::vector<float> right(static_cast<std::size_t>(blockSize));
    EventCursor events(plan.events);
    std::int64_t done = 0;
    // Lives outside the loop, so a quiet run can span several blocks.
    std::int64_t quietFrames = 0;

    while (true) {
        if (stop != nullptr && stop->load(std::memory_order_relaxed))
            throw Interrupted();
        // With blocks of 512 and an end at 1200 the lengths are 512, 512 and 176, then zero, which
        // ends the loop.
        std::int64_t length = blockSize;
        if (fixedEnd >= 0)
            length = std::min(length, fixedEnd - done);
        else
            length = std::min(length, latestEnd - done);
        if (length <= 0)
            break;

        const auto frames = static_cast<std::size_t>(length);
        // The player's clock keeps pace with `done`: only the last block is cut short.
        player.renderNext(events, static_cast<VstInt32>(length), left.data(), right.data());

        // The quiet run counts from the content's end only.
        std::size_t used = frames;
        bool silent = false;
        if (fixedEnd < 0) {
            for (std::size_t i = 0; i < frames; ++i) {
                const std::int64_t frame = done + static_cast<std::int64_t>(i);
                const bool quiet = std::fabs(left[i]) < tail.silenceThreshold &&
                                   std::fabs(right[i]) < tail.silenceThreshold;
                // One loud sample in either channel starts the count again. At 48000 Hz the window
                // is 2400 frames: content ending at 48000 with silence after it stops the render
                // at 50400.
                quietFrames = quiet && frame >= contentEnd ? quietFrames + 1 : 0;
                if (quietFrames >= silenceWindow) {
                    // The frame that completes the window is kept and the rest of the block is
                    // dropped, so the result's length does not depend on the block size.
                    used = i + 1;
                    silent = true;
                    break;
                }
            }
        }
        sink(left.data(), right.data(), used);
        done += static_cast<std::int64_t>(used);
        if (progress)
            progress(done, contentEnd);
        if (silent)
            break;
    }
    return done;
}

} // namespace plinkwell::render
