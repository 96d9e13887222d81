// The instrument's events: each is queued for its frame of the next block and acts there
// (render takes them from the queue in frame order). Notes start and release voices (with
// the choice of a voice), the sustain pedal holds released notes, the panic controllers act
// on every voice, other controllers reach parameters through the controller map, pitch bend
// sets the strings' delay-length factor. Audio thread only.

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
constexpr int sustainPedalController = 64;
constexpr int pedalDownFrom = 64;               // values 64..127 hold the pedal down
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
        enqueueInOrder(Event{frame, Event::Kind::pitchBend, data1, data2, 0, 0.0f});
        break;
    default:
        break;
    }
    return std::nullopt;
}

bool Instrument::noteOn(int key, int velocity, int detune, int frame) {
    return enqueueInOrder(Event{frame, Event::Kind::noteOn, key, velocity, detune, 0.0f});
}

bool Instrument::noteOff(int key, int frame) {
    return enqueueInOrder(Event{frame, Event::Kind::noteOff, key, 0, 0, 0.0f});
}

std::optional<Instrument::ParameterChange> Instrument::controller(int number, int value,
                                                                  int frame) {
    if (number == sustainPedalController || number == allVoicesOffController ||
        number == allSoundOffController || number == allNotesOffController) {
        enqueueInOrder(Event{frame, Event::Kind::controller, number, value, 0, 0.0f});
        return std::nullopt;
    }
    const int index = controllerParameter(number);
    if (index == -1 || index >= param::count)
        return std::nullopt;
    // The frame it acts at follows the list order, as a queued event's would.
    return ParameterChange{index, static_cast<float>(value) * controllerScale, listFrame(frame)};
}

bool Instrument::pitchBend(int value, int frame) {
    return enqueueInOrder(
        Event{frame, Event::Kind::pitchBend, value & 0x7F, (value >> 7) & 0x7F, 0, 0.0f});
}

bool Instrument::setParameterAt(int index, float value, int frame) {
    if (insertByFrame(Event{std::max(frame, 0), Event::Kind::parameter, index, 0, 0, value}))
        return true;
    setParameter(index, value);
    return false;
}

std::optional<float> Instrument::storedValue(int index, float value) {
    if (index < 0 || index >= param::count)
        return std::nullopt;
    const std::optional<float> accepted = formula::acceptedValue(index, value);
    if (accepted && (index == param::bodyType1 || index == param::bodyType2))
        return formula::snapBodyType(*accepted);
    return accepted;
}

int Instrument::listFrame(int frame) {
    latestListFrame = std::max({frame, 0, latestListFrame});
    return latestListFrame;
}

bool Instrument::insertByFrame(const Event& event) {
    if (eventCount == eventCapacity)
        return false;
    // Kept in frame order, after the events already queued at the same frame; a parameter
    // change queued for a later frame stays behind this event.
    int at = eventCount;
    while (at > 0 && events[at - 1].frame > event.frame) {
        events[at] = events[at - 1];
        --at;
    }
    events[at] = event;
    ++eventCount;
    return true;
}

bool Instrument::enqueueInOrder(Event event) {
    event.frame = listFrame(event.frame);
    if (insertByFrame(event))
        return true;
    if (event.kind != Event::Kind::noteOn)
        apply(event);
    return false;
}

void Instrument::apply(const Event& event) {
    switch (event.kind) {
    case Event::Kind::noteOn:
        startNote(event.first, event.second, event.detune);
        break;
    case Event::Kind::noteOff:
        endNote(event.first);
        break;
    case Event::Kind::controller:
        applyController(event.first, event.second);
        break;
    case Event::Kind::pitchBend:
        bendTo(event.first, event.second);
        break;
    case Event::Kind::parameter:
        setParameter(event.first, event.value);
        break;
    }
}

// At the note's frame: a free voice, else the quietest sounding one there, else the one
// whose waiting note is softest.
void Instrument::startNote(int key, int velocity, int detune) {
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
    voices[chosen]->scheduleNote(key, velocity, detune, 0);
    // The voice's new note is the pedal's only once its own note-off comes.
    heldByPedal[chosen] = false;
    nextVoice = (chosen + 1) % candidates;
}

void Instrument::releaseKey(int key) {
    for (auto& voice : voices) {
        if (voice->note() == key)
            voice->release();
    }
}

// The sounding notes of the key release, and a note of the key waiting to start (given at
// this frame, or waiting for its voice) ends right as it starts. With the pedal down the
// voices are marked instead and release when it goes up.
void Instrument::endNote(int key) {
    for (int i = 0; i < voiceCount; ++i) {
        Voice& voice = *voices[i];
        const PendingNote& waiting = voice.pendingNote();
        if (waiting.waiting()) {
            // The voice's sounding note gives way to the waiting one: only that one counts.
            if (waiting.note != key)
                continue;
            if (sustainPedalDown)
                heldByPedal[i] = true;
            else
                voice.releaseWaitingNote(0);
        } else if (voice.note() == key) {
            if (sustainPedalDown)
                heldByPedal[i] = true;
            else
                voice.release();
        }
    }
}

void Instrument::setSustainPedal(bool down) {
    sustainPedalDown = down;
    if (down)
        return;
    for (int i = 0; i < voiceCount; ++i) {
        if (!heldByPedal[i])
            continue;
        heldByPedal[i] = false;
        Voice& voice = *voices[i];
        if (voice.pendingNote().waiting())
            voice.releaseWaitingNote(0);
        else
            voice.release();
    }
}

void Instrument::applyController(int number, int value) {
    if (number == sustainPedalController) {
        setSustainPedal(value >= pedalDownFrom);
        return;
    }
    // The panic controllers reach the notes the pedal holds too: they hold nothing after.
    std::fill(std::begin(heldByPedal), std::end(heldByPedal), false);
    if (number == allVoicesOffController) {
        for (auto& voice : voices)
            voice->forceIdle();
    } else if (number == allSoundOffController) {
        // Silence at once, as controller 126 does, but for good: the voices are cleared too
        // (a voice given a note later would fade out what 126 leaves in its strings), and a
        // note waiting for its voice does not start.
        for (auto& voice : voices)
            voice->reset();
    } else if (number == allNotesOffController) {
        // A note-off for every note: sounding voices release; a note waiting for its voice
        // would start after the controller, and is dropped.
        for (auto& voice : voices) {
            voice->release();
            voice->cancelWaitingNote();
        }
    }
}

void Instrument::bendTo(int low, int high) {
    const float position =
        (static_cast<float>(low) * 0.0078125f + static_cast<float>(high)) * 0.015625f - 1.0f;
    state.bendFactor =
        static_cast<float>(centsRatio(static_cast<double>(-bendRangeCents * position)));
}

} // namespace plinkwell
