#include "vst2/AudioEffectX.h"

namespace {

// The interface version this layer implements: 2.3.
constexpr VstInt32 kVstVersion = 2300;

// Answer to "which MIDI program is current" from a plug-in without MIDI program names.
constexpr VstIntPtr kNoCurrentMidiProgram = -1;

} // namespace

AudioEffectX::AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms,
                           VstInt32 numParams)
    : AudioEffect(audioMaster, numPrograms, numParams) {}

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                   float opt) {
    // As in the first layer: an operation that needs a buffer or record from ptr is not
    // called when ptr is null, and the answer is 0.
    switch (opcode) {
    case effProcessEvents:
        // Passed on even without a list: the plug-in decides what a missing list answers.
        return processEvents(static_cast<VstEvents*>(ptr));
    case effCanBeAutomated:
        return canParameterBeAutomated(index) ? 1 : 0;
    case effString2Parameter:
        // Passed on even when null: that is the host's capability query.
        return string2parameter(index, static_cast<char*>(ptr)) ? 1 : 0;
    case effGetNumProgramCategories:
        return 1;
    case effGetProgramNameIndexed:
        if (ptr == nullptr) {
            return 0;
        }
        return getProgramNameIndexed(static_cast<VstInt32>(value), index, static_cast<char*>(ptr))
                   ? 1
                   : 0;
    case effCopyProgram:
        return copyProgram(index) ? 1 : 0;
    case effConnectInput:
    case effConnectOutput:
        return 1; // noted and accepted; the plug-in's pins are fixed
    case effGetInputProperties:
        if (ptr == nullptr) {
            return 0;
        }
        return getInputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetOutputProperties:
        if (ptr == nullptr) {
            return 0;
        }
        return getOutputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetPlugCategory:
        return getPlugCategory();
    case effSetBlockSizeAndSampleRate:
        // Through the operations, so a plug-in hears of both changes as it would singly.
        setBlockSize(static_cast<VstInt32>(value));
        setSampleRate(opt);
        return 1;
    case effGetEffectName:
        if (ptr == nullptr) {
            return 0;
        }
        return getEffectName(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetVendorString:
        if (ptr == nullptr) {
            return 0;
        }
        return getVendorString(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetProductString:
        if (ptr == nullptr) {
            return 0;
        }
        return getProductString(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetVendorVersion:
        return getVendorVersion();
    case effVendorSpecific:
        if (isEditorWheel(index, value)) {
            return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
        }
        return vendorSpecific(index, value, ptr, opt);
    case effCanDo:
        if (ptr == nullptr) {
            return 0;
        }
        return canDo(static_cast<char*>(ptr));
    case effGetTailSize:
        return getGetTailSize();
    case effGetVstVersion:
        return getVstVersion();
    case effGetCurrentMidiProgram:
        return kNoCurrentMidiProgram;
    case effBeginSetProgram:
        return beginSetProgram() ? 1 : 0;
    case effEndSetProgram:
        return endSetProgram() ? 1 : 0;
    case effGetSpeakerArrangement:
        // No arrangements: both of the host's pointers are set to null.
        if (value != 0) {
            *reinterpret_cast<void**>(value) = nullptr;
        }
        if (ptr != nullptr) {
            *static_cast<void**>(ptr) = nullptr;
        }
        return 0;
    case effSetTotalSampleToProcess:
        return value; // processes every sample it is given
    default:
        return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

VstInt32 AudioEffectX::processEvents(VstEvents*) {
    return 0;
}

bool AudioEffectX::canParameterBeAutomated(VstInt32) {
    return true;
}

bool AudioEffectX::string2parameter(VstInt32, char*) {
    return false;
}

bool AudioEffectX::getProgramNameIndexed(VstInt32, VstInt32, char*) {
    return false;
}

bool AudioEffectX::copyProgram(VstInt32) {
    return false;
}

bool AudioEffectX::getInputProperties(VstInt32, VstPinProperties*) {
    return false;
}

bool AudioEffectX::getOutputProperties(VstInt32, VstPinProperties*) {
    return false;
}

VstPlugCategory AudioEffectX::getPlugCategory() {
    return (cEffect.flags & effFlagsIsSynth) != 0 ? kPlugCategSynth : kPlugCategUnknown;
}

bool AudioEffectX::getEffectName(char*) {
    return false;
}

bool AudioEffectX::getVendorString(char*) {
    return false;
}

bool AudioEffectX::getProductString(char*) {
    return false;
}

VstInt32 AudioEffectX::getVendorVersion() {
    return 0;
}

VstInt32 AudioEffectX::canDo(char*) {
    return 0;
}

VstInt32 AudioEffectX::getVstVersion() {
    return kVstVersion;
}

VstInt32 AudioEffectX::getGetTailSize() {
    return 0;
}

bool AudioEffectX::beginSetProgram() {
    return false;
}

bool AudioEffectX::endSetProgram() {
    return false;
}

VstIntPtr AudioEffectX::vendorSpecific(VstInt32, VstIntPtr, void*, float) {
    return 0;
}

void AudioEffectX::isSynth(bool state) {
    setFlag(effFlagsIsSynth, state);
}

void AudioEffectX::wantEvents(VstInt32 filter) {
    callHost(audioMasterWantMidi, 0, filter);
}

bool AudioEffectX::updateDisplay() {
    return callHost(audioMasterUpdateDisplay) != 0;
}
