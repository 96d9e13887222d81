#pragma once
// Plays a list of timed MIDI events through a plug-in instance and collects its audio, block
// by block, as a sequencer does: each block first gets the events whose frame falls inside
// it (frame offsets counted from the block's start, in list order), then one process call.
// The offline renderer, the end-to-end tests and the benchmarks all drive plug-ins this way.
//
// Units: frames (samples per channel). render() and renderAccumulating() count event frames
// from the start of their call; an EventCursor given to renderNext() counts them on the
// player's own clock, position().
// The instance must have been started (sample rate, block size, resume) by the caller.
// Works for any VST 2 instrument: inputs and outputs are sized from the record's counts; a
// mono plug-in's output goes to both sides, extra outputs are dropped.
//
// Allocation: the scratch space is sized at construction and by reserve(). renderNext() and
// renderBlock() allocate nothing while the block size and the number of events per block
// stay within what was reserved; neither do render() and renderAccumulating() for a list
// sorted by frame, but for growing `out` to the frames asked for. An unsorted list costs them
// one flag per event for the call.
// One thread at a time.

#include "hosting/PluginInstance.h"
#include "vst2/AEffect.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace plinkwell {

// One MIDI message at an absolute frame.
struct TimedEvent {
    std::int64_t frame = 0;
    std::array<std::uint8_t, 3> midi{};
    std::int8_t detune = 0; // cents, as the VST event carries it
};

TimedEvent noteOnEvent(std::int64_t frame, int key, int velocity, int channel = 0, int detune = 0);
TimedEvent noteOffEvent(std::int64_t frame, int key, int channel = 0);
TimedEvent controllerEvent(std::int64_t frame, int controller, int value, int channel = 0);
// position is the 14-bit bend value: 0 the bottom, 8192 the centre, 16383 the top.
TimedEvent pitchBendEvent(std::int64_t frame, int position, int channel = 0);
TimedEvent rawMidiEvent(std::int64_t frame, std::uint8_t status, std::uint8_t data1,
                        std::uint8_t data2);

// Two channels of equal length.
struct StereoBuffer {
    std::vector<float> left;
    std::vector<float> right;

    StereoBuffer() = default;
    explicit StereoBuffer(std::size_t frames, float fill = 0.0f)
        : left(frames, fill), right(frames, fill) {}
    std::size_t frames() const { return left.size(); }
    void resize(std::size_t frames, float fill = 0.0f) {
        left.resize(frames, fill);
        right.resize(frames, fill);
    }
};

// A VstEvents list built from MIDI messages, with room kept between uses.
class EventList {
public:
    explicit EventList(std::size_t capacity = 64);
    // Room for `capacity` events without allocating; never less room than before.
    void reserve(std::size_t capacity);
    void clear();
    // Appends a MIDI event with the given frame offset inside the coming block.
    void add(const std::array<std::uint8_t, 3>& midi, VstInt32 deltaFrames, std::int8_t detune = 0);
    // Appends any event record (a SysEx-typed one, say); it must outlive the list's use.
    void addRaw(VstEvent* event);
    std::size_t size() const { return pointers.size(); }
    // The list in the interface's layout, valid until the next change.
    VstEvents* get();

private:
    std::vector<VstMidiEvent> midiEvents;
    std::vector<VstEvent*> pointers;
    std::vector<VstIntPtr> storage; // numEvents, reserved, then the pointers
};

// Walks a list of events sorted by frame, block after block: each call hands out the events
// still to come whose frame lies before a given end. It keeps a pointer to the list, which
// must outlive it unchanged, and allocates nothing.
class EventCursor {
public:
    explicit EventCursor(const std::vector<TimedEvent>& sortedByFrame) : list(&sortedByFrame) {}
    bool done() const { return next == list->size(); }
    // The events not yet handed out whose frame is before `end`, in list order.
    std::span<const TimedEvent> takeBefore(std::int64_t end);

private:
    const std::vector<TimedEvent>* list;
    std::size_t next = 0;
};

class EventListPlayer {
public:
    EventListPlayer(PluginInstance& instance, VstInt32 blockSize);

    // Room for blocks up to blockSize frames and eventsPerBlock events without allocating.
    // Room only grows: a smaller reservation keeps what an earlier one made.
    void reserve(VstInt32 blockSize, std::size_t eventsPerBlock);
    VstInt32 blockSize() const { return block; }
    // The block size for render() and renderAccumulating(), with room for it reserved.
    void setBlockSize(VstInt32 blockSize);
    // Audio fed to the plug-in's inputs, read at the absolute frame; silence past its end.
    // The buffer must outlive its use; null feeds silence.
    void setInput(const StereoBuffer* input) { inputSignal = input; }
    // Frames rendered so far.
    std::int64_t position() const { return clock; }

    // Renders the next `frames` frames into out (resized to hold them from index 0).
    // Event frames count from the first frame of this call; events are taken in list
    // order, each in the block that holds its frame (negative frames in the first block,
    // at offset 0), and those at or past the end are not delivered.
    void render(const std::vector<TimedEvent>& events, std::int64_t frames, StereoBuffer& out);
    // Like render, but with the accumulating call: out must already hold `frames` frames,
    // and the plug-in adds to them.
    void renderAccumulating(const std::vector<TimedEvent>& events, std::int64_t frames,
                            StereoBuffer& out);
    // The next block of at most the block size, with the cursor's events whose frame (on the
    // position() clock) lies before the block's end; earlier ones come at offset 0.
    void renderNext(EventCursor& cursor, VstInt32 frames, float* left, float* right,
                    bool replacing = true);
    // One block of at most the block size: events given with offsets inside the block, written
    // into left and right at the given pointers (frames values each).
    void renderBlock(const std::vector<TimedEvent>& events, VstInt32 frames, float* left,
                     float* right, bool replacing = true);

private:
    void play(const std::vector<TimedEvent>& events, std::int64_t frames, StereoBuffer& out,
              bool replacing);
    void playSorted(const std::vector<TimedEvent>& events, std::int64_t frames, StereoBuffer& out,
                    bool replacing);
    // Adds the events to the coming block, at their frame less blockStart (0 at the least).
    void addEvents(std::span<const TimedEvent> events, std::int64_t blockStart);
    void processBlock(VstInt32 frames, float* left, float* right, bool replacing);

    PluginInstance& plugin;
    VstInt32 block;
    std::int64_t clock = 0;
    const StereoBuffer* inputSignal = nullptr;
    EventList events;
    std::vector<std::vector<float>> inputChannels;
    std::vector<std::vector<float>> outputChannels;
    std::vector<float*> inputPointers;  // one per channel, set by reserve()
    std::vector<float*> outputPointers; // one per channel, set by reserve()
};

} // namespace plinkwell
