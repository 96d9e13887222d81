#pragma once
// The plug-in side of the VST 2 interface, first layer. An AudioEffect owns the AEffect
// record that the host holds: static trampolines in the record recover the object from
// `object` and reach the virtual operations below, and the dispatcher turns the host's
// opcodes into those operations. A plug-in derives (through AudioEffectX), overrides what
// it needs and fills the record's identity with the setters.
//
// Threads: the host calls the dispatcher and setParameter/getParameter from whatever
// thread it likes (user interface, automation, audio), process and processReplacing
// from its audio thread. The base takes no locks; the only value it shares across
// threads is the sample rate (see sampleRate).
//
// The object lives until the host sends effClose, which closes it and deletes it; the
// host must not touch the record afterwards.

#include "common/RelaxedAtomic.h"
#include "vst2/AEffect.h"

// The host-facing editor (vst2/AEffEditor.h). The plug-in owns it once set: the editor
// opcodes reach it, and the destructor deletes it.
class AEffEditor;

class AudioEffect {
public:
    AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    virtual ~AudioEffect();

    // The record points back at this object, so the object cannot be copied or moved.
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                 float opt);

    virtual void open() {}
    virtual void close() {}
    virtual void suspend() {}
    virtual void resume() {}

    virtual void setSampleRate(float newRate);
    virtual void setBlockSize(VstInt32 newSize);

    // process adds into the outputs, processReplacing overwrites them. The base renders
    // nothing. Sample counts come as the host sent them, zero or negative included.
    virtual void process(float** inputs, float** outputs, VstInt32 sampleFrames);
    virtual void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames);

    // Parameter indexes come as the host sent them; a plug-in checks its own range.
    virtual void setParameter(VstInt32 index, float value);
    virtual float getParameter(VstInt32 index);
    // A change made by the plug-in's own user interface: the plug-in's setParameter
    // first, then audioMasterAutomate so that the host records it.
    virtual void setParameterAutomated(VstInt32 index, float value);

    virtual VstInt32 getProgram();
    virtual void setProgram(VstInt32 program);
    virtual void setProgramName(char* name);
    virtual void getProgramName(char* name);

    virtual void getParameterLabel(VstInt32 index, char* label);
    virtual void getParameterDisplay(VstInt32 index, char* text);
    virtual void getParameterName(VstInt32 index, char* text);

    // The chunk stays owned by the plug-in; the answer is its size in bytes (0: none).
    virtual VstInt32 getChunk(void** data, bool isPreset = false);
    virtual VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset = false);

    // Stores the editor and sets the has-editor flag, or clears both for a null editor.
    // The plug-in then owns the editor and deletes it in its destructor.
    virtual void setEditor(AEffEditor* newEditor);
    AEffEditor* getEditor() const { return editor; }

    // The edges of a user gesture on a parameter; true if the host answered.
    bool beginEdit(VstInt32 index);
    bool endEdit(VstInt32 index);
    // Asks the host to run its idle loop (the editor kit does this inside mouse drags).
    void masterIdle();

    AEffect* getAeffect();
    float getSampleRate() const;
    VstInt32 getBlockSize() const;

    void setUniqueID(VstInt32 id);
    void setNumInputs(VstInt32 inputs);
    void setNumOutputs(VstInt32 outputs);
    void canProcessReplacing(bool state = true);
    void programsAreChunks(bool state = true);
    void hasVu(bool state = true);
    void hasClip(bool state = true);
    void canMono(bool state = true);

    // The host's interface version; an answer of 0, or no host at all, counts as 1.
    VstIntPtr getMasterVersion();

    // Value texts of at most eight characters plus the terminating zero (ValueText.h).
    static void dB2string(float value, char* text);
    static void long2string(long value, char* text);
    static void float2string(float value, char* text);
    // These two depend on the current sample rate, so they are members.
    void Hz2string(float samples, char* text) const;
    void ms2string(float samples, char* text) const;

protected:
    audioMasterCallback audioMaster;
    AEffEditor* editor;
    // Written by setSampleRate on whichever thread the host sends the rate from; read by
    // the audio thread when a note starts.
    plinkwell::RelaxedAtomic<float> sampleRate;
    VstInt32 blockSize;
    VstInt32 numPrograms;
    VstInt32 numParams;
    // Written by program changes on whatever thread the host uses; read on the audio thread
    // when a MIDI controller edits the current program.
    plinkwell::RelaxedAtomic<VstInt32> curProgram;
    AEffect cEffect;

    // Calls the host with this plug-in's record; 0 without a host callback.
    VstIntPtr callHost(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                       void* ptr = nullptr, float opt = 0);

    void setFlag(VstInt32 flag, bool state);

    // The editor opcodes (and the wheel that arrives as effVendorSpecific), answered by
    // the editor; 0 without one.
    VstIntPtr dispatchEditor(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                             float opt);
    // Whether effVendorSpecific's index and value are the host's mouse-wheel message.
    static bool isEditorWheel(VstInt32 index, VstIntPtr value);
};
