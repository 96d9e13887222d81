#pragma once
// The instrument as a VST 2 host sees it: a synth with 38 parameters, 32 programs, two
// audio inputs fed into the strings and two outputs. It translates the host's calls into
// calls on the instrument (engine/Instrument.h) and its program bank (engine/ProgramBank.h)
// and nothing more.
//
// Threads: processEvents, process and processReplacing (and setParameter for mapped MIDI
// controllers) run on the host's audio thread; parameter, program, name and chunk calls on
// whatever thread the host uses. Values the audio thread reads while another thread writes
// them are RelaxedAtomic; nothing locks.
//
// This is the instrument alone: no editor, no drawing kit. The editor layer on top of it
// (plugin/PlinkwellPluginWithEditor.h) is what the shipped module builds.

#include "engine/Instrument.h"
#include "engine/ProgramBank.h"
#include "vst2/AudioEffectX.h"

namespace plinkwell {

class PlinkwellPlugin : public AudioEffectX {
public:
    explicit PlinkwellPlugin(audioMasterCallback audioMaster);
    ~PlinkwellPlugin() override;

    // Parameters. setParameter stores the value (the editor layer adds showing it in the
    // editor); every change, from the host, a program, a MIDI controller or the editor
    // itself, passes here.
    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    void getParameterName(VstInt32 index, char* text) override;
    void getParameterLabel(VstInt32 index, char* label) override;
    void getParameterDisplay(VstInt32 index, char* text) override;

    // Programs and chunks.
    void setProgram(VstInt32 program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    bool copyProgram(VstInt32 destination) override;
    VstInt32 getChunk(void** data, bool isPreset) override;
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;

    // Audio and MIDI.
    void process(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    VstInt32 processEvents(VstEvents* events) override;

    // Lifecycle and identity.
    void setSampleRate(float newRate) override;
    void suspend() override;
    void resume() override;
    bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;
    bool getInputProperties(VstInt32 index, VstPinProperties* properties) override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstInt32 getVendorVersion() override;
    VstInt32 canDo(char* text) override;

    // The instrument's own operations, virtual as designed: each runs once per block, event
    // or parameter change, never per sample (docs/decisions.md records the measurement).
    // Each hands the work to the instrument or the bank. MIDI events go to the instrument,
    // which decodes them, without passing noteOn and noteOff.
    virtual void renderBlock(float** inputs, float** outputs, VstInt32 frames, bool replace);
    virtual void applyQuality();
    virtual void updateLfoRate(VstInt32 index);
    virtual void noteOff(int key);
    virtual void noteOn(int velocity, int key, int detune, int deltaFrames);
    virtual void loadFactoryPresets();
    // Shows a value a mapped MIDI controller stored, whose live change is still queued for
    // its frame; the editor layer passes it to the editor. Nothing here.
    virtual void showParameter(VstInt32 index, float value);

    // The instrument and the programs behind the host's calls, for tests and tools; voices
    // change only through the instrument's operations.
    Instrument& instrument() { return core; }
    const Instrument& instrument() const { return core; }
    const ProgramBank& programBank() const { return bank; }

private:
    void setCoreParameter(VstInt32 index, float value);
    void handleMidi(const VstMidiEvent& event);

    Instrument core;
    ProgramBank bank;
};

} // namespace plinkwell
