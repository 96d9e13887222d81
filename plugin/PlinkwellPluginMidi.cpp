// PlinkwellPlugin's MIDI input: each MIDI event of the host's list goes to the instrument at
// its frame offset, which decodes it and queues it for that frame; a controller mapped to a
// parameter comes back to be set through setParameter, so that the current program stores
// it and the editor shows it, while its live value changes at the controller's frame.

#include "plugin/PlinkwellPlugin.h"

#include <optional>

namespace plinkwell {

VstInt32 PlinkwellPlugin::processEvents(VstEvents* events) {
    if (events == nullptr)
        return 1;
    // The record declares two event pointers; the host allocates as many as it sends, so
    // the list is walked through a pointer rather than the declared array.
    VstEvent* const* const list = events->events;
    // A host may send more than one list for a block; each keeps its own order.
    core.startEventList();
    for (VstInt32 i = 0; i < events->numEvents; ++i) {
        const VstEvent* event = list[i];
        if (event == nullptr || event->type != kVstMidiType)
            continue;
        handleMidi(*reinterpret_cast<const VstMidiEvent*>(event));
    }
    return 1;
}

void PlinkwellPlugin::handleMidi(const VstMidiEvent& event) {
    // The bytes are declared as plain char: read them unsigned.
    const unsigned char bytes[3] = {static_cast<unsigned char>(event.midiData[0]),
                                    static_cast<unsigned char>(event.midiData[1]),
                                    static_cast<unsigned char>(event.midiData[2])};
    const auto change =
        core.midiMessage(bytes, static_cast<signed char>(event.detune), event.deltaFrames);
    if (!change)
        return;
    // Stored in the current program and shown now; the live value changes at the
    // controller's frame of the coming block.
    if (const std::optional<float> stored = Instrument::storedValue(change->index, change->value)) {
        bank.storeCurrentValue(change->index, *stored);
        core.setParameterAt(change->index, *stored, change->frame);
        showParameter(change->index, *stored);
    }
    updateDisplay();
}

void PlinkwellPlugin::showParameter(VstInt32, float) {}

void PlinkwellPlugin::noteOn(int velocity, int key, int detune, int deltaFrames) {
    core.noteOn(key, velocity, detune, deltaFrames);
}

void PlinkwellPlugin::noteOff(int key) {
    core.releaseKey(key);
}

} // namespace plinkwell
