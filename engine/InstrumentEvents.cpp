// The instrument's events: notes start and release voices (with the choice of a voice),
// the panic controllers act on every voice, other controllers reach parameters through the
// controller map, pitch bend sets the strings' delay-length factor. Audio thread only.

#include "engine/Instrument.h"

#include <algorithm>

namespace plinkwell {

namespace {

constexpr int noteOffStatus = 0x80;
constexpr int noteOnStatus = 0x90;
constexpr int controllerStatus = 0xB0;
constexpr int pitchBendStatus = 0xE0;
constexpr int allVoicesOffController = 126;
// The panic controllers hosts send from their panic button and on transport stop.
constexpr int allSoundOffController = 120;
constexpr int allNotesOffController = 123;
constexpr float controllerScale = 0.007874016f; // the float nearest 1/127
constexpr float bendRangeCents = 200.0f;

} // namespace

std::optional<Instrument::ParameterChange> Instrument::midiMessage(const unsigned char bytes[3],
                                                                   int detune, int frame) {
    const int status = bytes[0] & 0xF0;
    const int data1 = bytes[1];
    const int data2 = bytes[2];
    switch (status) {
    case noteOnStatus:
        if (data2 > 0) {
            noteOn(data1, data2, detune, frame);
            break;
        }
        [[fallthrough]];
    case noteOffStatus:
        noteOff(data1, frame);
        break;
    case controllerStatus:
        return controller(data1, data2, frame);
    case pitchBendStatus:
        // The bytes as they came: a stray byte above 127 bends further, as it always has.
        bendTo(data1, data2);
        break;
    default:
        break;
    }
    return std::nullopt;
}

void Instrument::noteOn(int key, int velocity, int detune, int frame) {
    const int candidates = state.polyphony.load();
    // After "Polyphony" was lowered the rotating choice may point past the rendered voices,
    // where a note would be lost: it stays inside them.
    int chosen = nextVoice % candidates;
    bool taken = false;
    for (int i = 0; i < candidates && !taken; ++i) {
        if (voices[i]->state() == Voice::idle && !voices[i]->pendingNote().waiting()) {
            chosen = i;
            taken = true;
        }
    }
    if (!taken) {
        float quietest = 1.0f;
        for (int i = 0; i < candidates; ++i) {
            if (voices[i]->level() < quietest && !voices[i]->pendingNote().waiting()) {
                quietest = voices[i]->level();
                chosen = i;
                taken = true;
            }
        }
    }
    if (!taken) {
        float softest = 127.0f;
        for (int i = 0; i < candidates; ++i) {
            const float waitingVelocity = static_cast<float>(voices[i]->pendingNote().velocity);
            if (waitingVelocity < softest) {
                softest = waitingVelocity;
                chosen = i;
            }
        }
    }
    voices[chosen]->scheduleNote(key, velocity, detune, frame);
    nextVoice = (chosen + 1) % candidates;
}

void Instrument::releaseKey(int key) {
    for (auto& voice : voices) {
        if (voice->note() == key)
            voice->release();
    }
}

// A note-off also ends a note of its key that an earlier event (in this list, or one before
// with an offset past its block) left waiting: at the note-off's frame when that comes after
// the note's start, otherwise right as it starts. Notes shorter than the host's block would
// otherwise sound on until the next note-off for their key.
void Instrument::noteOff(int key, int frame) {
    releaseKey(key);
    releaseWaitingNotes(key, frame);
}

void Instrument::releaseWaitingNotes(int key, int frame) {
    for (auto& voice : voices) {
        if (voice->pendingNote().waiting() && voice->pendingNote().note == key)
            voice->releaseWaitingNote(frame);
    }
}

std::optional<Instrument::ParameterChange> Instrument::controller(int number, int value,
                                                                  int frame) {
    if (number == allVoicesOffController) {
        for (auto& voice : voices)
            voice->forceIdle();
    } else if (number == allSoundOffController) {
        // Silence at once, as controller 126 does, but for good: the voices are cleared too
        // (a voice given a delayed note later would fade out what 126 leaves in its
        // strings), and notes waiting from before the controller do not start.
        for (auto& voice : voices)
            voice->reset();
    } else if (number == allNotesOffController) {
        // A note-off for every note: sounding voices release. A waiting note that starts
        // before the controller's frame is sounding by then and is released there, as a
        // note-off for its key would release it; one that would start later is dropped.
        for (auto& voice : voices) {
            voice->release();
            const PendingNote& waiting = voice->pendingNote();
            if (waiting.waiting() && frame > waiting.delay)
                voice->releaseWaitingNote(frame);
            else
                voice->cancelWaitingNote();
        }
    } else {
        const int index = controllerParameter(number);
        if (index != -1 && index < param::count)
            return ParameterChange{index, static_cast<float>(value) * controllerScale};
    }
    return std::nullopt;
}

void Instrument::pitchBend(int value, int) {
    bendTo(value & 0x7F, (value >> 7) & 0x7F);
}

void Instrument::bendTo(int low, int high) {
    const float position =
        (static_cast<float>(low) * 0.0078125f + static_cast<float>(high)) * 0.015625f - 1.0f;
    state.bendFactor =
        static_cast<float>(centsRatio(static_cast<double>(-bendRangeCents * position)));
}

bool Instrument::setParameterAt(int index, float value, int frame) {
    if (timedChangeCount == timedChangeCapacity) {
        setParameter(index, value);
        return false;
    }
    // Kept in frame order, changes at the same frame in the order given.
    int at = timedChangeCount;
    while (at > 0 && timedChanges[at - 1].frame > frame) {
        timedChanges[at] = timedChanges[at - 1];
        --at;
    }
    timedChanges[at] = TimedChange{frame, index, value};
    ++timedChangeCount;
    return true;
}

} // namespace plinkwell
