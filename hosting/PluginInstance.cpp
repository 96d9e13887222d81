/*
 * Drives a VST 2 plug-in through its AEffect record and answers the calls the plug-in makes back.
 * create() runs the entry point, checks the record it returns and enters it in a registry shared
 * by all instances. After that, calls out go through dispatch() or the record's function pointers,
 * while calls in arrive at hostCallback(), which looks the instance up and hands over to answer().
 * Audio needs start() first, and the destructor reverses the sequence before it drops the registry
 * entry.
 */
#include "hosting/PluginInstance.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace plinkwell {

namespace {

// Room given to the plug-in for every text it writes. The nominal limits are far smaller
// (8 characters for parameter texts), but plug-ins write more, and real hosts hand out
// buffers of this size for that reason.
constexpr std::size_t textBufferSize = 256;

constexpr const char* hostVendor = "Plinkwell";
constexpr const char* hostProduct = "Plinkwell headless host";
constexpr VstIntPtr hostVendorVersion = 1;
constexpr VstIntPtr englishLanguage = 1;

// Instances known by their AEffect record, so that a host call finds its instance.
std::mutex registryMutex;
// Guarded by registryMutex. The pointers own nothing: an entry goes in once the record's magic has
// been checked and comes out in the instance's destructor.
std::vector<std::pair<AEffect*, PluginInstance*>> registry;

// The instance whose entry point is running on this thread: host calls that arrive before
// the plug-in has handed over its record belong to it.
thread_local PluginInstance* instanceBeingCreated = nullptr;

// Returns null for a null or unregistered record, which hostCallback() takes as the sign to try
// instanceBeingCreated. The lock ends with the search, so answering one plug-in does not hold up
// lookups for another.
PluginInstance* findInstance(AEffect* effect) {
    if (effect == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> lock(registryMutex);
    for (const auto& [record, instance] : registry)
        if (record == effect)
            return instance;
    return nullptr;
}

// Copies at most capacity - 1 characters and always terminates: with capacity 9, a text of 12
// characters gives 8 and a zero at index 8. capacity must be at least 1, since 0 - 1 would wrap to
// a huge length.
void copyText(void* destination, const char* text, std::size_t capacity) {
    if (destination == nullptr)
        return;
    auto* out = static_cast<char*>(destination);
    std::size_t length = std::min(std::strlen(text), capacity - 1);
    std::memcpy(out, text, length);
    out[length] = '\0';
}

} // namespace

PluginInstance::PluginInstance(const HostOptions& hostOptions) : options(hostOptions) {}

std::unique_ptr<PluginInstance> PluginInstance::create(const PluginLibrary& library,
                                                       const HostOptions& options,
                                                       LoadReport* report) {
    LoadReport localReport;
    LoadReport& out = report != nullptr ? *report : localReport;
    out = LoadReport{};
    if (!library.loaded()) {
        out.error = "library not loaded: " + library.error();
        return nullptr;
    }
    // The inner create() clears the report again and fills it, so both overloads report
    // entry-point failures in the same way.
    return create(library.entry(), options, &out);
}

std::unique_ptr<PluginInstance>
PluginInstance::create(PluginEntryProc entry, const HostOptions& options, LoadReport* report) {
    LoadReport localReport;
    LoadReport& out = report != nullptr ? *report : localReport;
    out = LoadReport{};
    std::unique_ptr<PluginInstance> instance(new PluginInstance(options));
    // The earlier value is kept and put back after the call, so if one entry point leads to
    // another instance being created on the same thread, later calls from the outer plug-in still
    // reach the outer instance.
    PluginInstance* previous = std::exchange(instanceBeingCreated, instance.get());
    AEffect* effect = entry(&PluginInstance::hostCallback);
    instanceBeingCreated = previous;
    // Taken before the checks below, so the report lists the calls even when creation fails. It
    // stays empty when options.recordCalls is off.
    out.entryCalls = instance->hostCalls();

    // On both failure paths aeffect is still null, so the destructor run by the returning
    // unique_ptr sends nothing to the plug-in.
    if (effect == nullptr) {
        out.error = "the entry point returned no effect";
        return nullptr;
    }
    if (effect->magic != kEffectMagic) {
        // Not a VST 2 record: nothing of it may be called, not even effClose.
        out.error = "the record's magic is not 'VstP'";
        instance->aeffect = nullptr;
        return nullptr;
    }
    // From here on the instance owns the plug-in: its destructor will send effClose.
    instance->aeffect = effect;
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        registry.emplace_back(effect, instance.get());
    }
    return instance;
}

PluginInstance::~PluginInstance() {
    if (aeffect == nullptr)
        return;
    stop();
    // The registry entry is still present here, so host calls made while the plug-in closes find
    // this instance. The erase matches on the instance, not the record, because the record may
    // already be freed.
    dispatch(effClose);
    std::lock_guard<std::mutex> lock(registryMutex);
    std::erase_if(registry, [this](const auto& entry) { return entry.second == this; });
}

VstIntPtr PluginInstance::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                   float opt) {
    // Needs a non-null aeffect, which create() guarantees for every instance it returns.
    return aeffect->dispatcher(aeffect, opcode, index, value, ptr, opt);
}

void PluginInstance::open() {
    if (opened)
        return;
    dispatch(effOpen);
    opened = true;
}

void PluginInstance::setSampleRate(float sampleRate) {
    // Stored before the plug-in is told, so a plug-in that asks for the rate from inside this
    // dispatch already gets the new one. setBlockSize() keeps the same order.
    currentSampleRate = sampleRate;
    dispatch(effSetSampleRate, 0, 0, nullptr, sampleRate);
}

void PluginInstance::setBlockSize(VstInt32 blockSize) {
    currentBlockSize = blockSize;
    dispatch(effSetBlockSize, 0, blockSize);
}

void PluginInstance::resume() {
    dispatch(effMainsChanged, 0, 1);
}

void PluginInstance::suspend() {
    dispatch(effMainsChanged, 0, 0);
}

// May be called again to change the rate or block size. A second call skips effOpen, then sends
// effStopProcess, mains off, rate, block size, mains on and effStartProcess, so the new values
// arrive while the plug-in is suspended.
void PluginInstance::start(float sampleRate, VstInt32 blockSize) {
    open();
    stop();
    setSampleRate(sampleRate);
    setBlockSize(blockSize);
    resume();
    dispatch(effStartProcess);
    started = true;
}

void PluginInstance::stop() {
    // The flag is set by start() alone, so a caller that used resume() directly has to pair it
    // with suspend().
    if (!started)
        return;
    dispatch(effStopProcess);
    suspend();
    started = false;
}

// The buffer starts zeroed, so a plug-in that writes nothing yields an empty string. The last byte
// is forced to zero afterwards, which limits the result to 255 characters even if the plug-in left
// out the terminator.
std::string PluginInstance::text(VstInt32 opcode, VstInt32 index) {
    char buffer[textBufferSize] = {};
    dispatch(opcode, index, 0, buffer);
    buffer[textBufferSize - 1] = '\0';
    return buffer;
}

std::string PluginInstance::effectName() {
    return text(effGetEffectName);
}
std::string PluginInstance::vendorString() {
    return text(effGetVendorString);
}
std::string PluginInstance::productString() {
    return text(effGetProductString);
}
VstIntPtr PluginInstance::vendorVersion() {
    return dispatch(effGetVendorVersion);
}
VstIntPtr PluginInstance::vstVersion() {
    return dispatch(effGetVstVersion);
}
VstIntPtr PluginInstance::category() {
    return dispatch(effGetPlugCategory);
}

VstIntPtr PluginInstance::canDo(const char* text) {
    return dispatch(effCanDo, 0, 0, const_cast<char*>(text));
}

VstIntPtr PluginInstance::outputProperties(VstInt32 index, VstPinProperties& properties) {
    return dispatch(effGetOutputProperties, index, 0, &properties);
}

VstIntPtr PluginInstance::inputProperties(VstInt32 index, VstPinProperties& properties) {
    return dispatch(effGetInputProperties, index, 0, &properties);
}

float PluginInstance::parameter(VstInt32 index) {
    return aeffect->getParameter(aeffect, index);
}

void PluginInstance::setParameter(VstInt32 index, float value) {
    aeffect->setParameter(aeffect, index, value);
}

std::string PluginInstance::parameterName(VstInt32 index) {
    return text(effGetParamName, index);
}
std::string PluginInstance::parameterLabel(VstInt32 index) {
    return text(effGetParamLabel, index);
}
std::string PluginInstance::parameterDisplay(VstInt32 index) {
    return text(effGetParamDisplay, index);
}

VstIntPtr PluginInstance::program() {
    return dispatch(effGetProgram);
}

void PluginInstance::setProgram(VstIntPtr index) {
    dispatch(effSetProgram, 0, index);
}

std::string PluginInstance::programName() {
    return text(effGetProgramName);
}

void PluginInstance::setProgramName(const std::string& name) {
    // The dispatcher takes a non-const pointer, so the plug-in gets a writable, terminated copy
    // that lives until the call returns. An empty name is sent as a single zero byte.
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    dispatch(effSetProgramName, 0, 0, buffer.data());
}

bool PluginInstance::programNameIndexed(VstInt32 index, std::string& name) {
    char buffer[textBufferSize] = {};
    // The category travels in value; -1 asks for the flat list.
    if (dispatch(effGetProgramNameIndexed, index, -1, buffer) == 0)
        return false;
    buffer[textBufferSize - 1] = '\0';
    name = buffer;
    return true;
}

bool PluginInstance::copyProgram(VstInt32 destination) {
    return dispatch(effCopyProgram, destination) != 0;
}

std::vector<std::uint8_t> PluginInstance::chunk(bool onlyCurrentProgram) {
    // The plug-in stores the address of its own memory here and returns the size. The bytes are
    // copied out at once because that memory remains the plug-in's; a zero or negative size, or a
    // null address, gives an empty vector.
    void* data = nullptr;
    VstIntPtr size = dispatch(effGetChunk, onlyCurrentProgram ? 1 : 0, 0, &data);
    if (size <= 0 || data == nullptr)
        return {};
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return std::vector<std::uint8_t>(bytes, bytes + size);
}

VstIntPtr PluginInstance::setChunk(const void* data, VstIntPtr byteSize, bool onlyCurrentProgram) {
    // index 1 means the current program and 0 the whole bank, as in chunk(). The cast just fits
    // the dispatcher's signature.
    return dispatch(effSetChunk, onlyCurrentProgram ? 1 : 0, byteSize, const_cast<void*>(data));
}

VstIntPtr PluginInstance::processEvents(VstEvents* events) {
    return dispatch(effProcessEvents, 0, 0, events);
}

// Calls the pointer without a check, so ask canReplace() first if the plug-in may lack this call.
void PluginInstance::processReplacing(float** inputs, float** outputs, VstInt32 frames) {
    aeffect->processReplacing(aeffect, inputs, outputs, frames);
}

void PluginInstance::processAccumulating(float** inputs, float** outputs, VstInt32 frames) {
    aeffect->process(aeffect, inputs, outputs, frames);
}

bool PluginInstance::canReplace() const {
    // Both are required: a plug-in may set the flag yet leave the pointer null, or fill the
    // pointer without declaring support.
    return (aeffect->flags & effFlagsCanReplacing) != 0 && aeffect->processReplacing != nullptr;
}

std::vector<HostCall> PluginInstance::hostCalls() const {
    // Returns a copy made under the lock, so the caller can walk it while the plug-in goes on
    // calling from other threads.
    std::lock_guard<std::mutex> lock(callsMutex);
    return calls;
}

int PluginInstance::countHostCalls(VstInt32 opcode) const {
    std::lock_guard<std::mutex> lock(callsMutex);
    return static_cast<int>(std::count_if(
        calls.begin(), calls.end(), [opcode](const HostCall& c) { return c.opcode == opcode; }));
}

void PluginInstance::clearHostCalls() {
    std::lock_guard<std::mutex> lock(callsMutex);
    calls.clear();
}

VstIntPtr VSTCALLBACK PluginInstance::hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                   VstIntPtr value, void* ptr, float opt) {
    // The registry comes first, so a registered plug-in calling during another one's creation is
    // still credited with its own call. A null record, or one not yet registered, falls back to
    // the instance being created on this thread.
    PluginInstance* instance = findInstance(effect);
    if (instance == nullptr)
        instance = instanceBeingCreated;
    if (instance == nullptr) {
        // A call we cannot attribute (a stray thread, a record we never saw): answer as a
        // host of the default version would, record nothing.
        return opcode == audioMasterVersion ? HostOptions{}.hostVersion : 0;
    }
    return instance->answer(opcode, index, value, ptr, opt);
}

VstIntPtr PluginInstance::answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                 float opt) {
    if (options.recordCalls) {
        std::lock_guard<std::mutex> lock(callsMutex);
        // The lock covers just this append. Whether ptr was set is kept instead of ptr itself, as
        // the memory behind it may be gone by the time the record is read.
        calls.push_back(HostCall{opcode, index, value, opt, ptr != nullptr});
    }
    switch (opcode) {
    case audioMasterVersion:
        return options.hostVersion;
    case audioMasterGetSampleRate:
        // The fraction is cut off: 44100.5 is answered as 44100. Before setSampleRate() has run,
        // for instance during the entry point, the answer is the member's default of 44100.
        return static_cast<VstIntPtr>(currentSampleRate);
    case audioMasterGetBlockSize:
        return currentBlockSize;
    case audioMasterGetVendorString:
        copyText(ptr, hostVendor, kVstMaxVendorStrLen + 1);
        return 1;
    case audioMasterGetProductString:
        copyText(ptr, hostProduct, kVstMaxProductStrLen + 1);
        return 1;
    case audioMasterGetVendorVersion:
        return hostVendorVersion;
    case audioMasterGetLanguage:
        return englishLanguage;
    case audioMasterCanDo: {
        if (ptr == nullptr)
            return 0;
        const char* asked = static_cast<const char*>(ptr);
        // The match is exact and case-sensitive; any other question gets 0, which is also the
        // answer to a null pointer.
        bool yes =
            std::strcmp(asked, "sendVstEvents") == 0 || std::strcmp(asked, "sendVstMidiEvent") == 0;
        return yes ? 1 : 0;
    }
    case audioMasterWantMidi:
    case audioMasterUpdateDisplay:
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
    case audioMasterIOChanged:
        return 1;
    default:
        // audioMasterAutomate, audioMasterGetTime (no transport here) and everything else.
        return 0;
    }
}

} // namespace plinkwell
