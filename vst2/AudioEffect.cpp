#include "vst2/AudioEffect.h"

#include "common/ValueText.h"
#include "vst2/AEffEditor.h"
#include "vst2/AEffectLayout.h" // proves the record layout on every build

#include <cstring>
#include <utility>

namespace {

// The placeholder identity of a plug-in that has not set its own, and the old identify
// answer, both as the interface defines them.
constexpr VstInt32 kPlaceholderUniqueID = fourCharCode('N', 'o', 'E', 'f');
constexpr VstInt32 kIdentifyAnswer = fourCharCode('N', 'v', 'E', 'f');

// The mouse wheel as some hosts send it: effVendorSpecific with these two codes and the
// notches (+1 up, -1 down) in opt.
constexpr VstInt32 kWheelVendor = fourCharCode('s', 't', 'C', 'A');
constexpr VstInt32 kWheelMessage = fourCharCode('W', 'h', 'e', 'e');

constexpr float kDefaultSampleRate = 44100.0f;
constexpr VstInt32 kDefaultBlockSize = 1024;
constexpr VstInt32 kDefaultNumInputs = 1;
constexpr VstInt32 kDefaultNumOutputs = 2;

AudioEffect* owner(AEffect* effect) {
    return static_cast<AudioEffect*>(effect->object);
}

// The functions in the record. The host calls them with the record; they hand the call
// to the object that owns it.
VstIntPtr VSTCALLBACK dispatchTrampoline(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                         VstIntPtr value, void* ptr, float opt) {
    AudioEffect* object = owner(effect);
    const VstIntPtr result = object->dispatcher(opcode, index, value, ptr, opt);
    if (opcode == effClose) {
        // The record lives inside the object, so this is the host's last call.
        delete object;
        return 1;
    }
    return result;
}

void VSTCALLBACK processTrampoline(AEffect* effect, float** inputs, float** outputs,
                                   VstInt32 sampleFrames) {
    owner(effect)->process(inputs, outputs, sampleFrames);
}

void VSTCALLBACK processReplacingTrampoline(AEffect* effect, float** inputs, float** outputs,
                                            VstInt32 sampleFrames) {
    owner(effect)->processReplacing(inputs, outputs, sampleFrames);
}

void VSTCALLBACK setParameterTrampoline(AEffect* effect, VstInt32 index, float value) {
    owner(effect)->setParameter(index, value);
}

float VSTCALLBACK getParameterTrampoline(AEffect* effect, VstInt32 index) {
    return owner(effect)->getParameter(index);
}

} // namespace

AudioEffect::AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : audioMaster(audioMaster), editor(nullptr), sampleRate(kDefaultSampleRate),
      blockSize(kDefaultBlockSize), numPrograms(numPrograms), numParams(numParams), curProgram(0) {
    // Everything not set below, the host's reserved words and the tail included, must
    // reach the host as zero.
    std::memset(&cEffect, 0, sizeof cEffect);
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchTrampoline;
    cEffect.process = processTrampoline;
    cEffect.setParameter = setParameterTrampoline;
    cEffect.getParameter = getParameterTrampoline;
    cEffect.numPrograms = numPrograms;
    cEffect.numParams = numParams;
    cEffect.numInputs = kDefaultNumInputs;
    cEffect.numOutputs = kDefaultNumOutputs;
    cEffect.flags = 0;
    cEffect.ioRatio = 1.0f;
    cEffect.object = this;
    cEffect.uniqueID = kPlaceholderUniqueID;
    cEffect.version = 1;
    cEffect.processReplacing = processReplacingTrampoline;
}

AudioEffect::~AudioEffect() {
    delete editor;
}

bool AudioEffect::isEditorWheel(VstInt32 index, VstIntPtr value) {
    return index == kWheelVendor && value == kWheelMessage;
}

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                  float opt) {
    // Every operation that writes through or reads from ptr is skipped, answering 0, when
    // the host passes null: the operations may assume a buffer.
    switch (opcode) {
    case effOpen:
        open();
        return 0;
    case effClose:
        close(); // the record's trampoline deletes the object afterwards
        return 1;
    case effSetProgram:
        // Both bounds: a negative number would otherwise reach the plug-in as an index.
        if (value >= 0 && value < numPrograms) {
            setProgram(static_cast<VstInt32>(value));
        }
        return 0;
    case effGetProgram:
        return getProgram();
    case effSetProgramName:
        if (ptr != nullptr) {
            setProgramName(static_cast<char*>(ptr));
        }
        return 0;
    case effGetProgramName:
        if (ptr != nullptr) {
            getProgramName(static_cast<char*>(ptr));
        }
        return 0;
    case effGetParamLabel:
        if (ptr != nullptr) {
            getParameterLabel(index, static_cast<char*>(ptr));
        }
        return 0;
    case effGetParamDisplay:
        if (ptr != nullptr) {
            getParameterDisplay(index, static_cast<char*>(ptr));
        }
        return 0;
    case effGetParamName:
        if (ptr != nullptr) {
            getParameterName(index, static_cast<char*>(ptr));
        }
        return 0;
    case effSetSampleRate:
        setSampleRate(opt);
        return 0;
    case effSetBlockSize:
        setBlockSize(static_cast<VstInt32>(value));
        return 0;
    case effMainsChanged:
        if (value == 0) {
            suspend();
        } else {
            resume();
        }
        return 0;
    case effEditGetRect:
    case effEditOpen:
    case effEditClose:
    case effEditIdle:
    case effEditDraw:
    case effEditKeyDown:
    case effEditKeyUp:
    case effSetEditKnobMode:
        return dispatchEditor(opcode, index, value, ptr, opt);
    case effVendorSpecific:
        return isEditorWheel(index, value) ? dispatchEditor(opcode, index, value, ptr, opt) : 0;
    case effIdentify:
        return kIdentifyAnswer;
    case effGetChunk:
        if (ptr == nullptr) {
            return 0;
        }
        return getChunk(static_cast<void**>(ptr), index != 0);
    case effSetChunk:
        // A size that does not fit the operation's 32-bit count would arrive cut to
        // something else, possibly a size the plug-in accepts.
        if (ptr == nullptr || value < 0 || !std::in_range<VstInt32>(value)) {
            return 0;
        }
        return setChunk(ptr, static_cast<VstInt32>(value), index != 0);
    default:
        return 0;
    }
}

VstIntPtr AudioEffect::dispatchEditor(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                      float opt) {
    if (editor == nullptr) {
        return 0;
    }
    switch (opcode) {
    case effEditGetRect:
        // ptr is the address of the host's ERect pointer.
        if (ptr == nullptr) {
            return 0;
        }
        return editor->getRect(static_cast<ERect**>(ptr));
    case effEditOpen:
        editor->setHostDisplay(reinterpret_cast<void*>(value));
        return editor->open(ptr);
    case effEditClose:
        editor->close();
        return 0;
    case effEditIdle:
        editor->idle();
        return 0;
    case effEditDraw:
        editor->draw(static_cast<ERect*>(ptr));
        return 0;
    case effEditKeyDown:
    case effEditKeyUp: {
        VstKeyCode key{};
        key.character = index;
        key.virt = static_cast<unsigned char>(value);
        // The modifier bits come as a float; one that is no byte (negative, too large, NaN)
        // would not even convert, so it carries no modifiers.
        constexpr float kByteLimit = 256.0f;
        key.modifier = opt >= 0.0f && opt < kByteLimit ? static_cast<unsigned char>(opt) : 0;
        const long used = opcode == effEditKeyDown ? editor->onKeyDown(key) : editor->onKeyUp(key);
        return used != -1 ? 1 : 0;
    }
    case effSetEditKnobMode:
        return editor->setKnobMode(static_cast<int>(value));
    case effVendorSpecific:
        return editor->onWheel(opt) ? 1 : 0;
    default:
        return 0;
    }
}

void AudioEffect::setSampleRate(float newRate) {
    sampleRate = newRate;
}

void AudioEffect::setBlockSize(VstInt32 newSize) {
    blockSize = newSize;
}

void AudioEffect::process(float**, float**, VstInt32) {}

void AudioEffect::processReplacing(float**, float**, VstInt32) {}

void AudioEffect::setParameter(VstInt32, float) {}

float AudioEffect::getParameter(VstInt32) {
    return 0.0f;
}

void AudioEffect::setParameterAutomated(VstInt32 index, float value) {
    setParameter(index, value);
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

VstInt32 AudioEffect::getProgram() {
    return curProgram;
}

void AudioEffect::setProgram(VstInt32 program) {
    curProgram = program;
}

void AudioEffect::setProgramName(char*) {}

void AudioEffect::getProgramName(char* name) {
    *name = '\0';
}

void AudioEffect::getParameterLabel(VstInt32, char* label) {
    *label = '\0';
}

void AudioEffect::getParameterDisplay(VstInt32, char* text) {
    *text = '\0';
}

void AudioEffect::getParameterName(VstInt32, char* text) {
    *text = '\0';
}

VstInt32 AudioEffect::getChunk(void**, bool) {
    return 0;
}

VstInt32 AudioEffect::setChunk(void*, VstInt32, bool) {
    return 0;
}

void AudioEffect::setEditor(AEffEditor* newEditor) {
    editor = newEditor;
    setFlag(effFlagsHasEditor, newEditor != nullptr);
}

AEffect* AudioEffect::getAeffect() {
    return &cEffect;
}

float AudioEffect::getSampleRate() const {
    return sampleRate.load();
}

VstInt32 AudioEffect::getBlockSize() const {
    return blockSize;
}

void AudioEffect::setUniqueID(VstInt32 id) {
    cEffect.uniqueID = id;
}

void AudioEffect::setNumInputs(VstInt32 inputs) {
    cEffect.numInputs = inputs;
}

void AudioEffect::setNumOutputs(VstInt32 outputs) {
    cEffect.numOutputs = outputs;
}

void AudioEffect::canProcessReplacing(bool state) {
    setFlag(effFlagsCanReplacing, state);
}

void AudioEffect::programsAreChunks(bool state) {
    setFlag(effFlagsProgramChunks, state);
}

void AudioEffect::hasVu(bool state) {
    setFlag(effFlagsHasVu, state);
}

void AudioEffect::hasClip(bool state) {
    setFlag(effFlagsHasClip, state);
}

void AudioEffect::canMono(bool state) {
    setFlag(effFlagsCanMono, state);
}

VstIntPtr AudioEffect::getMasterVersion() {
    const VstIntPtr version = callHost(audioMasterVersion);
    return version == 0 ? 1 : version;
}

void AudioEffect::dB2string(float value, char* text) {
    plinkwell::dB2string(value, text);
}

void AudioEffect::long2string(long value, char* text) {
    plinkwell::long2string(value, text);
}

void AudioEffect::float2string(float value, char* text) {
    plinkwell::float2string(value, text);
}

void AudioEffect::Hz2string(float samples, char* text) const {
    plinkwell::hz2string(samples, sampleRate.load(), text);
}

void AudioEffect::ms2string(float samples, char* text) const {
    plinkwell::ms2string(samples, sampleRate.load(), text);
}

bool AudioEffect::beginEdit(VstInt32 index) {
    return callHost(audioMasterBeginEdit, index) != 0;
}

bool AudioEffect::endEdit(VstInt32 index) {
    return callHost(audioMasterEndEdit, index) != 0;
}

void AudioEffect::masterIdle() {
    callHost(audioMasterIdle);
}

VstIntPtr AudioEffect::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                float opt) {
    if (audioMaster == nullptr) {
        return 0;
    }
    return audioMaster(&cEffect, opcode, index, value, ptr, opt);
}

void AudioEffect::setFlag(VstInt32 flag, bool state) {
    if (state) {
        cEffect.flags |= flag;
    } else {
        cEffect.flags &= ~flag;
    }
}
