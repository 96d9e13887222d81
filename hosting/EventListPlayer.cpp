#include "hosting/EventListPlayer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace plinkwell {

namespace {

constexpr std::uint8_t noteOnStatus = 0x90;
constexpr std::uint8_t noteOffStatus = 0x80;
constexpr std::uint8_t controllerStatus = 0xB0;
constexpr std::uint8_t pitchBendStatus = 0xE0;
constexpr int channelMask = 0x0F;
constexpr int dataMask = 0x7F;
constexpr int dataBits = 7;
// The SDK's convention for byteSize: the record's size less its first 8 bytes.
constexpr VstInt32 midiEventByteSize = sizeof(VstMidiEvent) - 8;

std::uint8_t statusByte(std::uint8_t kind, int channel) {
    return static_cast<std::uint8_t>(kind | (channel & channelMask));
}

std::uint8_t dataByte(int value) {
    return static_cast<std::uint8_t>(value & dataMask);
}

} // namespace

TimedEvent noteOnEvent(std::int64_t frame, int key, int velocity, int channel, int detune) {
    return TimedEvent{frame,
                      {statusByte(noteOnStatus, channel), dataByte(key), dataByte(velocity)},
                      static_cast<std::int8_t>(detune)};
}

TimedEvent noteOffEvent(std::int64_t frame, int key, int channel) {
    return TimedEvent{frame, {statusByte(noteOffStatus, channel), dataByte(key), 0}, 0};
}

TimedEvent controllerEvent(std::int64_t frame, int controller, int value, int channel) {
    return TimedEvent{
        frame, {statusByte(controllerStatus, channel), dataByte(controller), dataByte(value)}, 0};
}

TimedEvent pitchBendEvent(std::int64_t frame, int position, int channel) {
    return TimedEvent{
        frame,
        {statusByte(pitchBendStatus, channel), dataByte(position), dataByte(position >> dataBits)},
        0};
}

TimedEvent rawMidiEvent(std::int64_t frame, std::uint8_t status, std::uint8_t data1,
                        std::uint8_t data2) {
    return TimedEvent{frame, {status, data1, data2}, 0};
}

EventList::EventList(std::size_t capacity) {
    reserve(capacity);
}

void EventList::reserve(std::size_t capacity) {
    midiEvents.reserve(capacity);
    pointers.reserve(capacity);
    // get() sizes the list for at least the two pointers the record declares.
    storage.reserve(2 + std::max<std::size_t>(capacity, 2));
}

void EventList::clear() {
    midiEvents.clear();
    pointers.clear();
}

void EventList::add(const std::array<std::uint8_t, 3>& midi, VstInt32 deltaFrames,
                    std::int8_t detune) {
    VstMidiEvent event{};
    event.type = kVstMidiType;
    event.byteSize = midiEventByteSize;
    event.deltaFrames = deltaFrames;
    for (std::size_t i = 0; i < midi.size(); ++i)
        event.midiData[i] = static_cast<char>(midi[i]);
    event.detune = static_cast<char>(detune);
    // Pointers into midiEvents are taken in get(), once the vector has stopped growing;
    // a null here marks "the next MIDI event".
    midiEvents.push_back(event);
    pointers.push_back(nullptr);
}

void EventList::addRaw(VstEvent* event) {
    pointers.push_back(event);
}

VstEvents* EventList::get() {
    // Words: numEvents (padded to a pointer), reserved, then one pointer per event; at least
    // the two pointers the record declares.
    std::size_t words = 2 + std::max<std::size_t>(pointers.size(), 2);
    if (storage.size() < words)
        storage.resize(words);
    auto* list = reinterpret_cast<VstEvents*>(storage.data());
    list->numEvents = static_cast<VstInt32>(pointers.size());
    list->reserved = 0;
    auto* slots =
        reinterpret_cast<VstEvent**>(reinterpret_cast<char*>(list) + offsetof(VstEvents, events));
    std::size_t nextMidi = 0;
    for (std::size_t i = 0; i < pointers.size(); ++i) {
        VstEvent* event = pointers[i];
        if (event == nullptr)
            event = reinterpret_cast<VstEvent*>(&midiEvents[nextMidi++]);
        slots[i] = event;
    }
    return list;
}

EventListPlayer::EventListPlayer(PluginInstance& instance, VstInt32 blockSize)
    : plugin(instance), block(blockSize) {
    reserve(blockSize, 64);
}

void EventListPlayer::reserve(VstInt32 blockSize, std::size_t eventsPerBlock) {
    AEffect* effect = plugin.effect();
    auto frames = static_cast<std::size_t>(std::max<VstInt32>(blockSize, 1));
    // At least a stereo pair each way, so that a plug-in announcing fewer channels still
    // gets valid arrays; the ones it does not announce stay silent and unread.
    inputChannels.resize(static_cast<std::size_t>(std::max(effect->numInputs, 2)));
    outputChannels.resize(static_cast<std::size_t>(std::max(effect->numOutputs, 2)));
    for (auto& channel : inputChannels)
        if (channel.size() < frames)
            channel.resize(frames);
    for (auto& channel : outputChannels)
        if (channel.size() < frames)
            channel.resize(frames);
    // The channels may have moved: the pointers the process calls get are taken here, once,
    // so that a block allocates nothing.
    inputPointers.clear();
    for (auto& channel : inputChannels)
        inputPointers.push_back(channel.data());
    outputPointers.clear();
    for (auto& channel : outputChannels)
        outputPointers.push_back(channel.data());
    events.reserve(eventsPerBlock);
}

void EventListPlayer::setBlockSize(VstInt32 blockSize) {
    block = blockSize;
    reserve(blockSize, 64);
}

void EventListPlayer::render(const std::vector<TimedEvent>& list, std::int64_t frames,
                             StereoBuffer& out) {
    out.resize(0);
    out.resize(static_cast<std::size_t>(frames));
    play(list, frames, out, true);
}

void EventListPlayer::renderAccumulating(const std::vector<TimedEvent>& list, std::int64_t frames,
                                         StereoBuffer& out) {
    if (out.frames() < static_cast<std::size_t>(frames))
        out.resize(static_cast<std::size_t>(frames));
    play(list, frames, out, false);
}

std::span<const TimedEvent> EventCursor::takeBefore(std::int64_t end) {
    const std::size_t first = next;
    while (next < list->size() && (*list)[next].frame < end)
        ++next;
    return {list->data() + first, next - first};
}

void EventListPlayer::play(const std::vector<TimedEvent>& list, std::int64_t frames,
                           StereoBuffer& out, bool replacing) {
    const auto byFrame = [](const TimedEvent& a, const TimedEvent& b) { return a.frame < b.frame; };
    if (std::is_sorted(list.begin(), list.end(), byFrame)) {
        playSorted(list, frames, out, replacing);
        return;
    }
    std::int64_t done = 0;
    // Events are delivered in list order; a host sends each one in the block that holds
    // its frame, so every block takes the events whose frame lies before the block's end.
    std::vector<bool> delivered(list.size(), false);
    while (done < frames) {
        auto length = static_cast<VstInt32>(std::min<std::int64_t>(block, frames - done));
        const std::int64_t blockStart = done;
        const std::int64_t blockEnd = blockStart + length;
        events.clear();
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (delivered[i] || list[i].frame >= blockEnd)
                continue;
            auto offset =
                static_cast<VstInt32>(std::max<std::int64_t>(list[i].frame - blockStart, 0));
            events.add(list[i].midi, offset, list[i].detune);
            delivered[i] = true;
        }
        if (events.size() > 0)
            plugin.processEvents(events.get());
        processBlock(length, out.left.data() + done, out.right.data() + done, replacing);
        done += length;
    }
}

void EventListPlayer::playSorted(const std::vector<TimedEvent>& list, std::int64_t frames,
                                 StereoBuffer& out, bool replacing) {
    // The same blocks and deliveries as the general walk above: in a sorted list the events
    // before each block's end are the next ones in the list.
    EventCursor cursor(list);
    std::int64_t done = 0;
    while (done < frames) {
        auto length = static_cast<VstInt32>(std::min<std::int64_t>(block, frames - done));
        events.clear();
        addEvents(cursor.takeBefore(done + length), done);
        if (events.size() > 0)
            plugin.processEvents(events.get());
        processBlock(length, out.left.data() + done, out.right.data() + done, replacing);
        done += length;
    }
}

void EventListPlayer::addEvents(std::span<const TimedEvent> list, std::int64_t blockStart) {
    for (const TimedEvent& event : list)
        events.add(event.midi,
                   static_cast<VstInt32>(std::max<std::int64_t>(event.frame - blockStart, 0)),
                   event.detune);
}

void EventListPlayer::renderNext(EventCursor& cursor, VstInt32 frames, float* left, float* right,
                                 bool replacing) {
    events.clear();
    addEvents(cursor.takeBefore(clock + std::max<VstInt32>(frames, 0)), clock);
    if (events.size() > 0)
        plugin.processEvents(events.get());
    processBlock(frames, left, right, replacing);
}

void EventListPlayer::renderBlock(const std::vector<TimedEvent>& list, VstInt32 frames, float* left,
                                  float* right, bool replacing) {
    events.clear();
    for (const TimedEvent& event : list)
        events.add(event.midi, static_cast<VstInt32>(event.frame), event.detune);
    if (events.size() > 0)
        plugin.processEvents(events.get());
    processBlock(frames, left, right, replacing);
}

void EventListPlayer::processBlock(VstInt32 frames, float* left, float* right, bool replacing) {
    const auto count = static_cast<std::size_t>(std::max(frames, 0));
    if (count > outputChannels[0].size())
        reserve(frames, events.size());

    for (std::size_t c = 0; c < inputChannels.size(); ++c) {
        float* channel = inputChannels[c].data();
        std::fill(channel, channel + count, 0.0f);
        if (inputSignal != nullptr && c < 2) {
            const std::vector<float>& source = c == 0 ? inputSignal->left : inputSignal->right;
            for (std::size_t i = 0; i < count; ++i) {
                auto at = static_cast<std::size_t>(clock) + i;
                if (at < source.size())
                    channel[i] = source[at];
            }
        }
    }
    // A mono plug-in adds into silence, and its one channel is added to both sides here.
    const bool mono = plugin.effect()->numOutputs == 1;
    for (std::size_t c = 0; c < outputChannels.size(); ++c) {
        float* channel = outputChannels[c].data();
        const float* existing = c == 0 ? left : c == 1 ? right : nullptr;
        if (!replacing && !mono && existing != nullptr)
            std::copy(existing, existing + count, channel);
        else
            std::fill(channel, channel + count, 0.0f);
    }

    float** inputs = inputPointers.data();
    float** outputs = outputPointers.data();

    // A plug-in without the replacing call adds into the cleared buffers instead.
    if (replacing && plugin.canReplace())
        plugin.processReplacing(inputs, outputs, frames);
    else
        plugin.processAccumulating(inputs, outputs, frames);

    const float* first = outputChannels[0].data();
    const float* second = mono ? first : outputChannels[1].data();
    if (mono && !replacing) {
        for (std::size_t i = 0; i < count; ++i) {
            left[i] += first[i];
            right[i] += first[i];
        }
    } else {
        std::copy(first, first + count, left);
        std::copy(second, second + count, right);
    }
    clock += frames > 0 ? frames : 0;
}

} // namespace plinkwell
