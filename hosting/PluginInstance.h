#pragma once
// One instance of a VST 2 plug-in, driven the way a host drives it: created through the
// module's entry point with our host callback, then reached only through its AEffect
// record (dispatcher, process calls, parameter functions). The typed helpers below wrap the
// dispatcher opcodes a host uses; dispatch() reaches any opcode with raw arguments.
//
// The host callback answers like a plain sequencer (audioMasterVersion with a settable
// version, 2400 by default) and records every call it receives, so a caller can check
// what the plug-in asked for. Calls are attributed to their instance by the AEffect
// pointer; calls made during the entry point, before the record is known, go to the
// instance being created on that thread.
//
// Threads: the lifecycle helpers (open, sample rate, block size, resume, suspend, start,
// stop) from one thread at a time per instance. The others keep no state of their own, so,
// as in a host, an audio thread may process while another thread sets parameters, programs
// and chunks or drives the editor; the record of host calls is guarded, so the plug-in may
// call back from any thread.

#include "hosting/PluginLibrary.h"
#include "vst2/AEffect.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace plinkwell {

// One call the plug-in made to the host callback. hadPointer tells whether ptr was non-null.
struct HostCall {
    VstInt32 opcode = 0;
    VstInt32 index = 0;
    VstIntPtr value = 0;
    float opt = 0.0f;
    bool hadPointer = false;
};

struct HostOptions {
    // Answer to audioMasterVersion: 2400 for a 2.4 host, 0 for a host that is no VST 2 host.
    VstIntPtr hostVersion = 2400;
    // Keep a record of every host call; long benchmark runs switch it off.
    bool recordCalls = true;
};

// What happened inside the entry point, filled in whether or not an instance came out of it.
struct LoadReport {
    std::string error;                // empty when the instance was created
    std::vector<HostCall> entryCalls; // host calls made during the entry point
};

class PluginInstance {
public:
    // Calls the library's entry point. Returns null when the library is not loaded, when
    // the entry point returns null, or when the record's magic is wrong; report (optional)
    // says which, and lists the host calls made meanwhile.
    static std::unique_ptr<PluginInstance> create(const PluginLibrary& library,
                                                  const HostOptions& options = {},
                                                  LoadReport* report = nullptr);
    // The same with an entry point linked into this program (a benchmark that builds the
    // instrument's core itself, outside a module).
    static std::unique_ptr<PluginInstance>
    create(PluginEntryProc entry, const HostOptions& options = {}, LoadReport* report = nullptr);
    // Stops processing if started (effStopProcess, effMainsChanged 0), then effClose, which
    // also frees the plug-in's object.
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    AEffect* effect() const { return aeffect; }
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                       void* ptr = nullptr, float opt = 0.0f);

    // Lifecycle.
    void open();
    void setSampleRate(float sampleRate);
    void setBlockSize(VstInt32 blockSize);
    void resume();  // effMainsChanged 1
    void suspend(); // effMainsChanged 0
    // The usual host sequence before audio: open (once), sample rate, block size, resume,
    // effStartProcess.
    void start(float sampleRate, VstInt32 blockSize);
    // effStopProcess and suspend, when started.
    void stop();
    float sampleRate() const { return currentSampleRate; }
    VstInt32 blockSize() const { return currentBlockSize; }

    // Identity.
    std::string effectName();
    std::string vendorString();
    std::string productString();
    VstIntPtr vendorVersion();
    VstIntPtr vstVersion();
    VstIntPtr category();
    VstIntPtr canDo(const char* text);
    // Pin properties into a caller's record; the plug-in's answer (1 when filled).
    VstIntPtr outputProperties(VstInt32 index, VstPinProperties& properties);
    VstIntPtr inputProperties(VstInt32 index, VstPinProperties& properties);

    // Parameters.
    VstInt32 parameterCount() const { return aeffect->numParams; }
    float parameter(VstInt32 index);
    void setParameter(VstInt32 index, float value);
    std::string parameterName(VstInt32 index);
    std::string parameterLabel(VstInt32 index);
    std::string parameterDisplay(VstInt32 index);

    // Programs.
    VstInt32 programCount() const { return aeffect->numPrograms; }
    VstIntPtr program();
    void setProgram(VstIntPtr index);
    std::string programName();
    void setProgramName(const std::string& name);
    // The name of any program, or false (and name untouched) when the plug-in refuses.
    bool programNameIndexed(VstInt32 index, std::string& name);
    bool copyProgram(VstInt32 destination);

    // Chunks: a copy of the plug-in's bytes (empty when it answers 0), and setChunk's answer.
    std::vector<std::uint8_t> chunk(bool onlyCurrentProgram);
    VstIntPtr setChunk(const void* data, VstIntPtr byteSize, bool onlyCurrentProgram);

    // Audio and events.
    VstIntPtr processEvents(VstEvents* events);
    void processReplacing(float** inputs, float** outputs, VstInt32 frames);
    void processAccumulating(float** inputs, float** outputs, VstInt32 frames);
    bool canReplace() const;

    // Host calls received so far, oldest first.
    std::vector<HostCall> hostCalls() const;
    int countHostCalls(VstInt32 opcode) const;
    void clearHostCalls();

    // The host callback handed to every entry point.
    static VstIntPtr VSTCALLBACK hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                              VstIntPtr value, void* ptr, float opt);

private:
    explicit PluginInstance(const HostOptions& options);
    VstIntPtr answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
    std::string text(VstInt32 opcode, VstInt32 index = 0);

    HostOptions options;
    AEffect* aeffect = nullptr;
    bool opened = false;
    bool started = false;
    float currentSampleRate = 44100.0f;
    VstInt32 currentBlockSize = 1024;
    mutable std::mutex callsMutex;
    std::vector<HostCall> calls;
};

} // namespace plinkwell
