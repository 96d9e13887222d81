#pragma once
// The instrument as the host sees it: a VST 2 synth with 38 parameters, 32 programs, two
// audio inputs fed into the strings and two outputs. It owns the program records, the eight
// voices and the state they read (SynthState), and translates host calls into changes of
// that state.
//
// Threads: processEvents, process and processReplacing (and setParameter for mapped MIDI
// controllers) run on the host's audio thread; parameter, program, name and chunk calls on
// whatever thread the host uses. Values the audio thread reads while another thread writes
// them are RelaxedAtomic; nothing locks.
//
// This is the instrument alone: no editor, no drawing kit. The editor layer on top of it
// (plugin/PlinkwellPluginWithEditor.h) is what the shipped module builds.

#include "dsp/BodyLaneBank.h"
#include "dsp/BodyLanes.h"
#include "engine/ParameterFormulas.h"
#include "engine/SynthState.h"
#include "engine/Voice.h"
#include "plugin/Program.h"
#include "vst2/AudioEffectX.h"

#include <memory>

namespace plinkwell {

constexpr int lineSize = 8192; // samples per string delay line
constexpr int controllerCount = 128;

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
    // or parameter change, never per sample (engine/Voice.h records the measurement).
    virtual void renderBlock(float** inputs, float** outputs, VstInt32 frames, bool replace);
    virtual void applyQuality();
    virtual void updateLfoRate(VstInt32 index);
    virtual void noteOff(int key);
    virtual void noteOn(int velocity, int key, int detune, int deltaFrames);
    virtual void loadFactoryPresets();
    double* randomCoefficientsFor(int which) { return state.randomCoefficientsFor(which); }

    // On (the default): in blocks where two or more voices can sound with a body, the
    // bodies of all sounding voices tick together in vector lanes (BodyLanes). Off: voice
    // after voice, each through Voice::render. Both give the same output bit for bit;
    // tests and benchmarks compare them.
    void setLaneRendering(bool on) { laneRendering = on; }
    LaneInstructions laneInstructions() const { return bodyLanes->instructions(); }
    // Holds the lanes to this instruction set (or the next lower one the processor runs),
    // for tests and benchmarks that link the instrument's core and measure or check each set
    // the machine runs. Nothing in the module calls it: there the best set is always used.
    // Allocates; not while the audio thread renders.
    void holdLanesTo(LaneInstructions set);

    // Read-only views for tests and tools; voices change only through the instrument.
    const SynthState& synthState() const { return state; }
    const Voice& voice(int index) const { return *voices[index]; }
    const Program& program(int index) const { return programs[index]; }
    int nextVoiceIndex() const { return nextVoice; }

private:
    void initialize();
    void mixSample(float out[2], float inA, float inB);
    void mixSampleInLanes(float out[2], float inA, float inB);
    bool allVoicesSilent() const;
    int soundingVoices() const;
    void setCoreParameter(VstInt32 index, float value);
    void handleMidi(const VstMidiEvent& event);
    void releaseWaitingNotes(int key, int frame);

    SynthState state;
    int controllerMap[controllerCount];
    int nextVoice = 0;
    Program programs[programCount];
    // What getChunk hands the host: a copy of the records made by the call. Written by
    // getChunk and read by the host after it, on the host's thread; the audio thread never
    // touches it.
    Program chunkCopy[programCount];
    // The voices' body filters live on the lanes of this bank (voice i on lane i); declared
    // before the voices, so that it outlives them.
    std::unique_ptr<BodyLaneBank> bodyBank;
    std::unique_ptr<BodyLanes> bodyLanes;
    bool laneRendering = true;
    std::unique_ptr<Voice> voices[voiceCount];
};

} // namespace plinkwell
