// PlinkwellPlugin's MIDI input: notes start and release voices, controllers reach parameters
// through the controller map, pitch bend sets the strings' delay-length factor.

#include "plugin/PlinkwellPlugin.h"

#include <cmath>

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

VstInt32 PlinkwellPlugin::processEvents(VstEvents* events) {
    if (events == nullptr)
        return 1;
    // The record declares two event pointers; the host allocates as many as it sends, so
    // the list is walked through a pointer rather than the declared array.
    VstEvent* const* const list = events->events;
    for (VstInt32 i = 0; i < events->numEvents; ++i) {
        const VstEvent* event = list[i];
        if (event == nullptr || event->type != kVstMidiType)
            continue;
        handleMidi(*reinterpret_cast<const VstMidiEvent*>(event));
    }
    return 1;
}

void PlinkwellPlugin::handleMidi(const VstMidiEvent& event) {
    // The bytes are declared as plain char: read them unsigned. The channel is ignored.
    const int status = static_cast<unsigned char>(event.midiData[0]) & 0xF0;
    const int data1 = static_cast<unsigned char>(event.midiData[1]);
    const int data2 = static_cast<unsigned char>(event.midiData[2]);
    switch (status) {
    case noteOnStatus:
        if (data2 > 0) {
            noteOn(data2, data1, static_cast<signed char>(event.detune), event.deltaFrames);
            break;
        }
        [[fallthrough]];
    case noteOffStatus:
        noteOff(data1);
        releaseWaitingNotes(data1, event.deltaFrames);
        break;
    case controllerStatus:
        if (data1 == allVoicesOffController) {
            for (auto& voice : voices)
                voice->forceIdle();
        } else if (data1 == allSoundOffController) {
            // Silence at once, as controller 126 does, but for good: the voices are cleared
            // too (a voice given a delayed note later would fade out what 126 leaves in its
            // strings), and notes waiting from before the controller do not start.
            for (auto& voice : voices)
                voice->reset();
        } else if (data1 == allNotesOffController) {
            // A note-off for every note: sounding voices release. A waiting note that starts
            // before the controller's frame is sounding by then and is released there, as a
            // note-off for its key would release it; one that would start later is dropped.
            for (auto& voice : voices) {
                voice->release();
                const PendingNote& waiting = voice->pendingNote();
                if (waiting.waiting() && event.deltaFrames > waiting.delay)
                    voice->releaseWaitingNote(event.deltaFrames);
                else
                    voice->cancelWaitingNote();
            }
        } else if (data1 < controllerCount) {
            const int index = controllerMap[data1];
            if (index != -1 && index < param::count) {
                setParameter(index, static_cast<float>(data2) * controllerScale);
                updateDisplay();
            }
        }
        break;
    case pitchBendStatus: {
        const float position =
            (static_cast<float>(data1) * 0.0078125f + static_cast<float>(data2)) * 0.015625f - 1.0f;
        state.bendFactor =
            static_cast<float>(centsRatio(static_cast<double>(-bendRangeCents * position)));
        break;
    }
    default:
        break;
    }
}

void PlinkwellPlugin::noteOn(int velocity, int key, int detune, int deltaFrames) {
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
    voices[chosen]->scheduleNote(key, velocity, detune, deltaFrames);
    nextVoice = (chosen + 1) % candidates;
}

void PlinkwellPlugin::noteOff(int key) {
    for (auto& voice : voices) {
        if (voice->note() == key)
            voice->release();
    }
}

// A note-off also ends a note of its key that an earlier event (in this list, or one before
// with an offset past its block) left waiting: at the note-off's frame when that comes after
// the note's start, otherwise right as it starts. Notes shorter than the host's block would
// otherwise sound on until the next note-off for their key.
void PlinkwellPlugin::releaseWaitingNotes(int key, int frame) {
    for (auto& voice : voices) {
        if (voice->pendingNote().waiting() && voice->pendingNote().note == key)
            voice->releaseWaitingNote(frame);
    }
}

} // namespace plinkwell
