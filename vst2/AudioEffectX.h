#pragma once
// The plug-in side of the VST 2 interface, second layer (the 2.x extensions): events,
// identity strings, pin properties, categories and capability queries, and the helpers
// that ask the host for MIDI and a display refresh (the gesture edges and the host's idle
// are in AudioEffect, where the editor kit reaches them).
// Interface version 2300. Threads as for AudioEffect; processEvents arrives on the audio
// thread just before the block's process call.

#include "vst2/AudioEffect.h"

class AudioEffectX : public AudioEffect {
public:
    AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);

    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                         float opt) override;

    // The events are valid only during the call. 1 asks the host to keep sending them.
    virtual VstInt32 processEvents(VstEvents* events);
    virtual bool canParameterBeAutomated(VstInt32 index);
    // A null text is the host asking whether text entry is supported at all.
    virtual bool string2parameter(VstInt32 index, char* text);
    // category -1 means the flat list of all programs.
    virtual bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text);
    virtual bool copyProgram(VstInt32 destination);
    virtual bool getInputProperties(VstInt32 index, VstPinProperties* properties);
    virtual bool getOutputProperties(VstInt32 index, VstPinProperties* properties);
    // Synth when the synth flag is set, otherwise unknown.
    virtual VstPlugCategory getPlugCategory();
    virtual bool getEffectName(char* name);
    virtual bool getVendorString(char* text);
    virtual bool getProductString(char* text);
    virtual VstInt32 getVendorVersion();
    // 1 yes, -1 no, 0 don't know.
    virtual VstInt32 canDo(char* text);
    virtual VstInt32 getVstVersion();
    // Tail in samples: 0 unknown, 1 none.
    virtual VstInt32 getGetTailSize();
    virtual bool beginSetProgram();
    virtual bool endSetProgram();
    virtual VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt);

    // Only sets or clears the synth flag; MIDI is asked for with wantEvents.
    void isSynth(bool state = true);
    // audioMasterWantMidi with value = filter (1 is the traditional value).
    void wantEvents(VstInt32 filter = 1);
    // Tells the host that names or display texts changed; true if it answered.
    bool updateDisplay();
};
