// The base classes as a host meets them: the record they hand over, the dispatcher's
// mapping of opcodes onto operations (and the calls it refuses to make), and the helpers
// that call back into the host. A recording plug-in and a recording host callback stand
// on either side; every expected call is written out from the interface's rules.

#include "vst2/AudioEffectX.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace {

// Program numbers run from 0 to 31, so 32 is the first one out of range and kPrograms - 1 the last
// that may be chosen.
constexpr VstInt32 kPrograms = 32;
constexpr VstInt32 kParams = 38;
constexpr VstInt32 kChunkSize = 176;

// Both sides write into one log, so the order between plug-in and host shows.
using Log = std::vector<std::string>;
// A global because the host callback is a plain function with no place for test state. Effects
// also log while being destroyed, so a test must start by emptying it.
Log callLog;

struct HostCall {
    AEffect* effect;
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
    void* ptr;
    float opt;
};
std::vector<HostCall> hostCalls;
// Returned for whatever opcode the host callback receives; a test changes it to play a host that
// responds.
VstIntPtr hostAnswer = 0;

// Records a call twice: in full in hostCalls, for checking arguments, and as a short "host
// <opcode>" entry in callLog, for checking its order against the plug-in's own entries.
VstIntPtr VSTCALLBACK recordingHost(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                    VstIntPtr value, void* ptr, float opt) {
    hostCalls.push_back({effect, opcode, index, value, ptr, opt});
    callLog.push_back("host " + std::to_string(opcode));
    return hostAnswer;
}

// Puts a space before each number, so the result can be appended straight to an operation's name:
// {16, 2} gives " 16 2". A bool converts to 0 or 1, which is how the isPreset flags appear in the
// log.
std::string arguments(std::initializer_list<long long> values) {
    std::string text;
    for (long long v : values) {
        text += ' ' + std::to_string(v);
    }
    return text;
}

// Logs every operation the dispatcher reaches, with its arguments, and answers as if it
// had handled the call, so that a 0 from the dispatcher means the operation was skipped.
class RecordingEffect : public AudioEffectX {
public:
    // destroyed may be null; otherwise it must point to a bool that outlives the effect, because
    // the destructor writes through it.
    explicit RecordingEffect(bool* destroyed = nullptr)
        : AudioEffectX(recordingHost, kPrograms, kParams), destroyed(destroyed) {}
    ~RecordingEffect() override {
        callLog.push_back("destroyed");
        if (destroyed != nullptr) {
            *destroyed = true;
        }
    }

    void open() override { callLog.push_back("open"); }
    void close() override { callLog.push_back("close"); }
    void suspend() override { callLog.push_back("suspend"); }
    void resume() override { callLog.push_back("resume"); }
    void process(float**, float**, VstInt32 frames) override {
        callLog.push_back("process" + arguments({frames}));
    }
    void processReplacing(float**, float**, VstInt32 frames) override {
        callLog.push_back("processReplacing" + arguments({frames}));
    }
    void setParameter(VstInt32 index, float value) override {
        // std::to_string prints a float with six decimals, so 0.25 is logged as "0.250000". The
        // tests build their expected text with the same function instead of spelling out the
        // digits.
        callLog.push_back("setParameter" + arguments({index}) + " " + std::to_string(value));
    }
    float getParameter(VstInt32 index) override {
        callLog.push_back("getParameter" + arguments({index}));
        return kParameterAnswer;
    }
    // Unlike the other overrides here, this one also calls the base, which stores the number.
    // Without that, effGetProgram could not report the program chosen through the dispatcher.
    void setProgram(VstInt32 program) override {
        callLog.push_back("setProgram" + arguments({program}));
        AudioEffectX::setProgram(program);
    }
    void setProgramName(char*) override { callLog.push_back("setProgramName"); }
    void getProgramName(char*) override { callLog.push_back("getProgramName"); }
    void getParameterLabel(VstInt32 index, char*) override {
        callLog.push_back("getParameterLabel" + arguments({index}));
    }
    void getParameterDisplay(VstInt32 index, char*) override {
        callLog.push_back("getParameterDisplay" + arguments({index}));
    }
    void getParameterName(VstInt32 index, char*) override {
        callLog.push_back("getParameterName" + arguments({index}));
    }
    // Hands out the address of the member array and copies nothing, so the pointer holds only as
    // long as this effect lives.
    VstInt32 getChunk(void** data, bool isPreset) override {
        callLog.push_back("getChunk" + arguments({isPreset}));
        *data = chunk;
        return kChunkSize;
    }
    // Keeps the address it was given, for comparison, and does not read the bytes. The log puts
    // the size first, then the flag: 176 bytes for one program give "setChunk 176 1".
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override {
        lastChunkData = data;
        callLog.push_back("setChunk" + arguments({byteSize, isPreset}));
        return 1;
    }
    VstInt32 processEvents(VstEvents*) override {
        callLog.push_back("processEvents");
        return 1;
    }
    bool canParameterBeAutomated(VstInt32 index) override {
        callLog.push_back("canParameterBeAutomated" + arguments({index}));
        return true;
    }
    // Logs whether a text came along, because a null text is a valid call here and has to be told
    // apart from one with a buffer.
    bool string2parameter(VstInt32 index, char* text) override {
        callLog.push_back("string2parameter" + arguments({index}) +
                          (text == nullptr ? " null" : " text"));
        return true;
    }
    // The category is logged before the program index, in parameter order. The dispatcher receives
    // them the other way round, as value and index, so a swap would show in the log.
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char*) override {
        callLog.push_back("getProgramNameIndexed" + arguments({category, index}));
        return true;
    }
    bool copyProgram(VstInt32 destination) override {
        callLog.push_back("copyProgram" + arguments({destination}));
        return true;
    }
    bool getInputProperties(VstInt32 index, VstPinProperties*) override {
        callLog.push_back("getInputProperties" + arguments({index}));
        return true;
    }
    bool getOutputProperties(VstInt32 index, VstPinProperties*) override {
        callLog.push_back("getOutputProperties" + arguments({index}));
        return true;
    }
    bool getEffectName(char*) override {
        callLog.push_back("getEffectName");
        return true;
    }
    bool getVendorString(char*) override {
        callLog.push_back("getVendorString");
        return true;
    }
    bool getProductString(char*) override {
        callLog.push_back("getProductString");
        return true;
    }
    VstInt32 canDo(char*) override {
        callLog.push_back("canDo");
        return 1;
    }
    // The pointer is left out of the log, so the tests compare just index, value and opt for this
    // operation.
    VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void*, float opt) override {
        callLog.push_back("vendorSpecific" + arguments({index, value}) + " " + std::to_string(opt));
        return 1;
    }

    // A sum of powers of two (1/4 + 1/8), held exactly by a float, so the tests can compare it
    // with plain equality.
    static constexpr float kParameterAnswer = 0.375f;
    char chunk[kChunkSize] = {};
    void* lastChunkData = nullptr;

private:
    bool* destroyed;
};

class AudioEffectTest : public ::testing::Test {
protected:
    // Runs after the fixture's members are constructed, so it also removes whatever construction
    // logged, along with the "destroyed" entry left by the previous test's effect.
    void SetUp() override {
        callLog.clear();
        hostCalls.clear();
        hostAnswer = 0;
    }

    // Sends an opcode the way a host does: through the record's dispatcher.
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                       void* ptr = nullptr, float opt = 0.0f) {
        // Goes through the function pointer in the record and not through a method of the object,
        // so the step from the record back to the C++ object is tested too.
        return record->dispatcher(record, opcode, index, value, ptr, opt);
    }

    RecordingEffect effect;
    // Must stay declared after effect: members are initialised in declaration order, and this one
    // is read from the finished object.
    AEffect* record = effect.getAeffect();
};

// --- The record ------------------------------------------------------------------

TEST_F(AudioEffectTest, ConstructionFillsTheRecordWithTheDefaultsAndZeroesEverythingElse) {
    // Built over memory full of a pattern, so that a field left unset would show it.
    constexpr unsigned char kPattern = 0xA5;
    // Raw bytes with the size and alignment of the class, so that the object can be constructed in
    // memory whose earlier content is known. Ordinary storage might happen to be zero and hide a
    // field that was not set.
    alignas(AudioEffectX) unsigned char storage[sizeof(AudioEffectX)];
    std::memset(storage, kPattern, sizeof storage);
    auto* fresh = new (storage) AudioEffectX(recordingHost, kPrograms, kParams);
    const AEffect& r = *fresh->getAeffect();

    EXPECT_EQ(r.magic, 0x56737450);    // 'VstP'
    EXPECT_EQ(r.uniqueID, 0x4E6F4566); // 'NoEf', the placeholder a plug-in replaces
    EXPECT_EQ(r.numPrograms, kPrograms);
    EXPECT_EQ(r.numParams, kParams);
    EXPECT_EQ(r.numInputs, 1);
    EXPECT_EQ(r.numOutputs, 2);
    EXPECT_EQ(r.flags, 0);
    EXPECT_EQ(r.version, 1);
    EXPECT_EQ(r.ioRatio, 1.0f);
    // The cast to AudioEffect* comes before the one to void*, because a void* carries no type: it
    // can only be turned back correctly into the type it was made from.
    EXPECT_EQ(r.object, static_cast<void*>(static_cast<AudioEffect*>(fresh)));
    EXPECT_NE(r.dispatcher, nullptr);
    EXPECT_NE(r.process, nullptr);
    EXPECT_NE(r.processReplacing, nullptr);
    EXPECT_NE(r.setParameter, nullptr);
    EXPECT_NE(r.getParameter, nullptr);

    // Had the constructor left one of these fields alone, its bytes would still hold 0xA5 and the
    // comparison with zero or null would fail.
    EXPECT_EQ(r.resvd1, 0);
    EXPECT_EQ(r.resvd2, 0);
    EXPECT_EQ(r.initialDelay, 0);
    EXPECT_EQ(r.realQualities, 0);
    EXPECT_EQ(r.offQualities, 0);
    EXPECT_EQ(r.user, nullptr);
    EXPECT_EQ(r.processDoubleReplacing, nullptr);
    // ASSERT ends the test at the first byte that is not zero, so one unset array does not produce
    // a failure for each of its elements.
    for (std::size_t i = 0; i < sizeof r.future; ++i) {
        ASSERT_EQ(r.future[i], 0) << "reserved byte " << i;
    }

    EXPECT_EQ(fresh->getSampleRate(), 44100.0f);
    EXPECT_EQ(fresh->getBlockSize(), 1024);
    EXPECT_EQ(fresh->getProgram(), 0);
    // The object lives in a local array, so delete must not be used on it; the destructor has to
    // be called by hand.
    fresh->~AudioEffectX();
}

TEST_F(AudioEffectTest, TheRecordsFunctionsReachTheObject) {
    // The setter and the getter use different indices, 3 and 4, so that each log entry belongs to
    // one call without doubt.
    record->setParameter(record, 3, 0.25f);
    EXPECT_EQ(record->getParameter(record, 4), RecordingEffect::kParameterAnswer);
    // Sample counts are passed on as they come, zero and negative included.
    record->process(record, nullptr, nullptr, 64);
    record->processReplacing(record, nullptr, nullptr, 0);
    // The null buffers do no harm because the recording overrides ignore them.
    record->processReplacing(record, nullptr, nullptr, -5);
    EXPECT_EQ(callLog, (Log{"setParameter 3 " + std::to_string(0.25f), "getParameter 4",
                            "process 64", "processReplacing 0", "processReplacing -5"}));
}

TEST_F(AudioEffectTest, EffCloseClosesThenDeletesTheObject) {
    bool destroyed = false;
    // Allocated with new because effClose deletes the object. Sending effClose to the fixture's
    // own effect would destroy a member that the fixture destroys again later.
    auto* closing = new RecordingEffect(&destroyed);
    AEffect* closingRecord = closing->getAeffect();
    // After this call both closing and closingRecord dangle. What can still be examined is the
    // returned value, the local flag and the global log.
    EXPECT_EQ(closingRecord->dispatcher(closingRecord, effClose, 0, 0, nullptr, 0.0f), 1);
    EXPECT_TRUE(destroyed);
    // The order matters: close() has to run while the object is still whole, before its
    // destructor.
    EXPECT_EQ(callLog, (Log{"close", "destroyed"}));
}

TEST_F(AudioEffectTest, EffOpenOpensWithoutDeleting) {
    EXPECT_EQ(dispatch(effOpen), 0);
    EXPECT_EQ(callLog, (Log{"open"}));
}

// --- Programs --------------------------------------------------------------------

TEST_F(AudioEffectTest, EffSetProgramReachesSetProgramOnlyForExistingPrograms) {
    // -1 and 32 lie just outside the range 0 to 31, one on either side; the two limits test the
    // extremes of the 32-bit and the pointer-sized type.
    const VstIntPtr refused[] = {
        -1,
        kPrograms,
        std::numeric_limits<VstInt32>::max(),
        // On 64-bit hosts this would become program 0 if cut to 32 bits before the check.
        std::numeric_limits<VstIntPtr>::min(),
    };
    for (VstIntPtr value : refused) {
        EXPECT_EQ(dispatch(effSetProgram, 0, value), 0);
        // The streamed text is evaluated only if the check fails, so front() is not called on an
        // empty log.
        EXPECT_TRUE(callLog.empty()) << "value " << value << " reached " << callLog.front();
        // Empties the log after a failure, so that one value let through is not blamed on the
        // values after it.
        callLog.clear();
    }
    dispatch(effSetProgram, 0, 0);
    dispatch(effSetProgram, 0, kPrograms - 1);
    EXPECT_EQ(callLog, (Log{"setProgram 0", "setProgram 31"}));
    // The two accepted calls set 0 and then 31, so the last one must be what is reported. It can
    // be read back because the override passes the number on to the base.
    EXPECT_EQ(dispatch(effGetProgram), kPrograms - 1);
}

TEST_F(AudioEffectTest, ProgramOpcodesPassTheirArgumentsInTheRightPlaces) {
    // The override writes nothing here, but the buffer is needed: with a null pointer the
    // dispatcher would skip the operation and answer 0.
    char name[kVstMaxProgNameLen + 1] = {};
    // The host puts the category in value (-1: flat list) and the program in index.
    EXPECT_EQ(dispatch(effGetProgramNameIndexed, 5, -1, name), 1);
    EXPECT_EQ(dispatch(effCopyProgram, 7), 1);
    EXPECT_EQ(callLog, (Log{"getProgramNameIndexed -1 5", "copyProgram 7"}));
}

// --- Chunks ----------------------------------------------------------------------

TEST_F(AudioEffectTest, ChunkOpcodesTreatAnyNonZeroIndexAsOneProgram) {
    // 0 asks for the whole bank. 1 and 7 must both arrive as true, logged as 1, which shows that
    // the index is tested for being non-zero and not passed on as a number.
    for (VstInt32 index : {0, 1, 7}) {
        void* data = nullptr;
        // The answer is the chunk's size in bytes, while the chunk's address comes back through
        // the pointer.
        EXPECT_EQ(dispatch(effGetChunk, index, 0, &data), kChunkSize);
        EXPECT_EQ(data, effect.chunk);
    }
    char bytes[kChunkSize] = {};
    for (VstInt32 index : {0, 1, 7}) {
        EXPECT_EQ(dispatch(effSetChunk, index, kChunkSize, bytes), 1);
        EXPECT_EQ(effect.lastChunkData, bytes);
    }
    EXPECT_EQ(callLog, (Log{"getChunk 0", "getChunk 1", "getChunk 1", "setChunk 176 0",
                            "setChunk 176 1", "setChunk 176 1"}));
}

TEST_F(AudioEffectTest, EffSetChunkRefusesSizesThatDoNotFitAByteCount) {
    // A real buffer, so that a refusal can only come from the size and not from the check for a
    // null pointer.
    char bytes[kChunkSize] = {};
    std::vector<VstIntPtr> refused = {-1, std::numeric_limits<VstIntPtr>::min()};
    // Where VstIntPtr has 32 bits, a shift by 32 would be undefined and so large a size could not
    // be passed at all. With 64 bits the value is 4294967472, whose low 32 bits are 176.
    if constexpr (sizeof(VstIntPtr) > sizeof(VstInt32)) {
        // Cut to 32 bits this would be exactly the size a plug-in accepts.
        refused.push_back((VstIntPtr{1} << 32) + kChunkSize);
    }
    for (VstIntPtr size : refused) {
        EXPECT_EQ(dispatch(effSetChunk, 1, size, bytes), 0) << "size " << size;
    }
    EXPECT_TRUE(callLog.empty()) << callLog.front();
}

// --- Pointers from the host --------------------------------------------------------

TEST_F(AudioEffectTest, OperationsThatUseTheHostsPointerAreSkippedWhenItIsNull) {
    // operation is the complete log entry expected for index 2 and value 16, so a case also checks
    // where the arguments end up. For effSetChunk the 16 becomes the byte size and the 2 becomes
    // the flag 1: "setChunk 16 1".
    struct PointerCase {
        VstInt32 opcode;
        const char* operation;
    };
    const PointerCase cases[] = {
        {effSetProgramName, "setProgramName"},
        {effGetProgramName, "getProgramName"},
        {effGetParamLabel, "getParameterLabel 2"},
        {effGetParamDisplay, "getParameterDisplay 2"},
        {effGetParamName, "getParameterName 2"},
        {effGetChunk, "getChunk 1"},
        {effSetChunk, "setChunk 16 1"},
        {effGetProgramNameIndexed, "getProgramNameIndexed 16 2"},
        {effGetInputProperties, "getInputProperties 2"},
        {effGetOutputProperties, "getOutputProperties 2"},
        {effGetEffectName, "getEffectName"},
        {effGetVendorString, "getVendorString"},
        {effGetProductString, "getProductString"},
        {effCanDo, "canDo"},
    };
    constexpr VstInt32 kIndex = 2;
    constexpr VstIntPtr kValue = 16;
    for (const PointerCase& c : cases) {
        callLog.clear();
        // A 0 alone would not prove the skip, as several of these operations return nothing to the
        // dispatcher; the empty log does.
        EXPECT_EQ(dispatch(c.opcode, kIndex, kValue, nullptr), 0) << "opcode " << c.opcode;
        EXPECT_TRUE(callLog.empty()) << "opcode " << c.opcode << " reached " << callLog.front();

        // With a buffer (zeroed: an empty text, an empty event list) the same call arrives.
        alignas(std::max_align_t) unsigned char buffer[256] = {};
        // For effGetChunk the override stores a pointer at the start of the buffer, which is why
        // the bytes are aligned for any ordinary type and not merely as characters.
        dispatch(c.opcode, kIndex, kValue, buffer);
        EXPECT_EQ(callLog, (Log{c.operation})) << "opcode " << c.opcode;
    }

    // A missing event list reaches the plug-in, which decides what it answers.
    callLog.clear();
    dispatch(effProcessEvents, 0, 0, nullptr);
    EXPECT_EQ(callLog, (Log{"processEvents"}));
}

TEST_F(AudioEffectTest, String2ParameterIsAskedEvenWithoutATextBecauseThatIsAQuery) {
    // The 1 is the override's own answer, so it also shows that the dispatcher passes the result
    // back.
    EXPECT_EQ(dispatch(effString2Parameter, 4, 0, nullptr), 1);
    EXPECT_EQ(callLog, (Log{"string2parameter 4 null"}));
}

// --- Lifecycle, rate and block size ------------------------------------------------

TEST_F(AudioEffectTest, EffMainsChangedSuspendsOnZeroAndResumesOnAnythingElse) {
    // The state travels in value. Sending 2 as well as 1 shows that the test is for non-zero and
    // not for equality with 1.
    dispatch(effMainsChanged, 0, 1);
    dispatch(effMainsChanged, 0, 0);
    dispatch(effMainsChanged, 0, 2);
    EXPECT_EQ(callLog, (Log{"resume", "suspend", "resume"}));
}

TEST_F(AudioEffectTest, RateAndBlockSizeOpcodesStoreTheirValues) {
    // The rate arrives in opt and the block size in value. RecordingEffect overrides neither
    // setter, so the getters read what the base class stored.
    EXPECT_EQ(dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f), 0);
    EXPECT_EQ(dispatch(effSetBlockSize, 0, 512), 0);
    EXPECT_EQ(effect.getSampleRate(), 48000.0f);
    EXPECT_EQ(effect.getBlockSize(), 512);

    // The combined opcode uses both arguments in one call and answers 1, where the two single ones
    // answer 0. Both numbers differ from those set before, so old values cannot pass.
    EXPECT_EQ(dispatch(effSetBlockSizeAndSampleRate, 0, 256, nullptr, 96000.0f), 1);
    EXPECT_EQ(effect.getSampleRate(), 96000.0f);
    EXPECT_EQ(effect.getBlockSize(), 256);
}

// --- Other opcodes ---------------------------------------------------------------

TEST_F(AudioEffectTest, OpcodesWithArgumentsHandThemToTheOperation) {
    char text[kVstMaxParamStrLen + 1] = {};
    dispatch(effGetParamDisplay, 9, 0, text);
    // 37 is the last index of the 38 parameters.
    EXPECT_EQ(dispatch(effCanBeAutomated, 37), 1);
    // Its address merely serves as a pointer to pass along; the override neither reads nor logs
    // it.
    int payload = 0;
    EXPECT_EQ(dispatch(effVendorSpecific, 11, 22, &payload, 0.5f), 1);
    EXPECT_EQ(callLog, (Log{"getParameterDisplay 9", "canParameterBeAutomated 37",
                            "vendorSpecific 11 22 " + std::to_string(0.5f)}));
}

TEST_F(AudioEffectTest, FixedAnswersAndUnknownOpcodes) {
    EXPECT_EQ(dispatch(effIdentify), 0x4E764566); // 'NvEf'
    EXPECT_EQ(dispatch(effGetVstVersion), 2300);
    EXPECT_EQ(dispatch(effGetNumProgramCategories), 1);
    EXPECT_EQ(dispatch(effGetVendorVersion), 0);
    EXPECT_EQ(dispatch(effGetTailSize), 0);
    EXPECT_EQ(dispatch(effGetVu), 0);
    EXPECT_EQ(dispatch(effSetProcessPrecision, 0, 1), 0);
    // 1000 and -1 stand for opcodes the dispatcher does not know: it must answer 0 and call no
    // recorded operation.
    EXPECT_EQ(dispatch(1000), 0);
    EXPECT_EQ(dispatch(-1), 0);
    EXPECT_TRUE(callLog.empty()) << callLog.front();
}

TEST_F(AudioEffectTest, EditorOpcodesAnswerZeroAndLeaveThePointerAloneWithoutAnEditor) {
    ERect* rect = nullptr;
    EXPECT_EQ(dispatch(effEditGetRect, 0, 0, &rect), 0);
    EXPECT_EQ(rect, nullptr);
    EXPECT_EQ(dispatch(effEditOpen), 0);
    EXPECT_EQ(dispatch(effEditIdle), 0);
    EXPECT_EQ(dispatch(effEditClose), 0);
    EXPECT_EQ(dispatch(effEditKeyDown, 'a', 0, nullptr, 0.0f), 0);
}

TEST_F(AudioEffectTest, SetEditorSetsAndClearsTheHasEditorFlag) {
    // Sets another flag first, so that the checks below also show that setEditor leaves other bits
    // alone, both when it sets its own and when it clears it.
    effect.isSynth();
    // The base only stores the pointer, so any address stands in for an editor here.
    int standIn = 0;
    effect.setEditor(reinterpret_cast<AEffEditor*>(&standIn));
    EXPECT_EQ(record->flags, effFlagsIsSynth | effFlagsHasEditor);
    effect.setEditor(nullptr);
    EXPECT_EQ(record->flags, effFlagsIsSynth);
}

// --- Defaults and identity setters ---------------------------------------------------

TEST(AudioEffectDefaults, AnswerAsThePlainBaseDoes) {
    // Built without a host callback and without overrides, so the answers below come from the base
    // classes themselves.
    AudioEffectX plain(nullptr, kPrograms, kParams);
    AEffect* r = plain.getAeffect();
    // Does the fixture's job for an effect that belongs to no fixture. It holds the record's
    // address, so it may be used only while plain exists.
    auto dispatch = [r](VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                        void* ptr = nullptr) {
        return r->dispatcher(r, opcode, index, value, ptr, 0.0f);
    };
    char text[64];
    // Filled with a visible character, so that a terminator written by the base can be told from a
    // buffer it left untouched.
    std::memset(text, 'x', sizeof text);
    dispatch(effGetParamName, 0, 0, text);
    EXPECT_EQ(text[0], '\0') << "the base's name is empty";
    EXPECT_EQ(dispatch(effCanBeAutomated, 5), 1);
    // These calls need a non-null pointer: without one the dispatcher itself would answer 0 for
    // most of them, and the base's own answer would go untested.
    EXPECT_EQ(dispatch(effCanDo, 0, 0, text), 0);
    EXPECT_EQ(dispatch(effGetEffectName, 0, 0, text), 0);
    EXPECT_EQ(dispatch(effProcessEvents, 0, 0, text), 0);
    EXPECT_EQ(dispatch(effGetChunk, 0, 0, text), 0);

    EXPECT_EQ(dispatch(effGetPlugCategory), kPlugCategUnknown);
    // The default argument is true. The category follows the synth flag in both directions, as the
    // call with false shows below.
    plain.isSynth();
    EXPECT_EQ(dispatch(effGetPlugCategory), kPlugCategSynth);
    plain.isSynth(false);
    EXPECT_EQ(dispatch(effGetPlugCategory), kPlugCategUnknown);

    // 12 lies below the 32 programs given to the constructor; a number outside them would be
    // refused and the current program kept.
    dispatch(effSetProgram, 0, 12);
    EXPECT_EQ(dispatch(effGetProgram), 12);
}

// Compares the whole flags field and not just the bit in question, so a setter that assigned its
// flag, where it should combine it, would fail.
TEST(AudioEffectDefaults, FlagSettersChangeOnlyTheirOwnBit) {
    struct FlagCase {
        const char* name;
        std::function<void(AudioEffectX&, bool)> set;
        VstInt32 bit;
    };
    const FlagCase cases[] = {
        {"canProcessReplacing", [](AudioEffectX& e, bool s) { e.canProcessReplacing(s); },
         effFlagsCanReplacing},
        {"programsAreChunks", [](AudioEffectX& e, bool s) { e.programsAreChunks(s); },
         effFlagsProgramChunks},
        {"hasVu", [](AudioEffectX& e, bool s) { e.hasVu(s); }, effFlagsHasVu},
        {"hasClip", [](AudioEffectX& e, bool s) { e.hasClip(s); }, effFlagsHasClip},
        {"canMono", [](AudioEffectX& e, bool s) { e.canMono(s); }, effFlagsCanMono},
        {"isSynth", [](AudioEffectX& e, bool s) { e.isSynth(s); }, effFlagsIsSynth},
    };
    // Every other flag set beforehand must survive both calls.
    constexpr VstInt32 kOthers = effFlagsHasEditor | effFlagsNoSoundInStop;
    for (const FlagCase& c : cases) {
        // A new effect for each case, so that no bit from the previous setter can hide a failure.
        AudioEffectX plain(nullptr, 1, 1);
        // Written straight into the record: the has-editor bit is needed here as a bystander,
        // without an editor being registered.
        plain.getAeffect()->flags = kOthers;
        c.set(plain, true);
        EXPECT_EQ(plain.getAeffect()->flags, kOthers | c.bit) << c.name << "(true)";
        c.set(plain, false);
        EXPECT_EQ(plain.getAeffect()->flags, kOthers) << c.name << "(false)";
    }
}

TEST(AudioEffectDefaults, IdentitySettersWriteTheRecord) {
    AudioEffectX plain(nullptr, 1, 1);
    plain.setUniqueID(0x504C574E); // 'PLWN'
    // 2 and 4 differ from the defaults of 1 input and 2 outputs, and from each other, so a setter
    // that does nothing or writes the wrong field is noticed.
    plain.setNumInputs(2);
    plain.setNumOutputs(4);
    EXPECT_EQ(plain.getAeffect()->uniqueID, 0x504C574E);
    EXPECT_EQ(plain.getAeffect()->numInputs, 2);
    EXPECT_EQ(plain.getAeffect()->numOutputs, 4);
}

// --- Calls into the host -------------------------------------------------------------

TEST_F(AudioEffectTest, SetParameterAutomatedSetsTheValueBeforeTellingTheHost) {
    effect.setParameterAutomated(6, 0.75f);
    // The order is the point: a host that reads the parameter back from inside its callback must
    // already find the new value. "host 0" is the entry for audioMasterAutomate.
    EXPECT_EQ(callLog, (Log{"setParameter 6 " + std::to_string(0.75f), "host 0"}));
    // ASSERT, because the next line reads the first element, which does not exist if the host was
    // not called.
    ASSERT_EQ(hostCalls.size(), 1u);
    const HostCall& call = hostCalls[0];
    EXPECT_EQ(call.effect, record);
    EXPECT_EQ(call.opcode, audioMasterAutomate);
    EXPECT_EQ(call.index, 6);
    EXPECT_EQ(call.value, 0);
    EXPECT_EQ(call.ptr, nullptr);
    EXPECT_EQ(call.opt, 0.75f);
}

TEST_F(AudioEffectTest, HelpersSendTheirOpcodeAndArgumentsWithTheRecord) {
    // opcode, index and value are what the host should receive. The pointer and opt have no field,
    // since they are null and 0 for all helpers listed.
    struct HelperCase {
        const char* name;
        std::function<void(RecordingEffect&)> call;
        VstInt32 opcode;
        VstInt32 index;
        VstIntPtr value;
    };
    const HelperCase cases[] = {
        {"wantEvents()", [](RecordingEffect& e) { e.wantEvents(); }, audioMasterWantMidi, 0, 1},
        {"wantEvents(3)", [](RecordingEffect& e) { e.wantEvents(3); }, audioMasterWantMidi, 0, 3},
        {"updateDisplay", [](RecordingEffect& e) { e.updateDisplay(); }, audioMasterUpdateDisplay,
         0, 0},
        {"beginEdit", [](RecordingEffect& e) { e.beginEdit(21); }, audioMasterBeginEdit, 21, 0},
        {"endEdit", [](RecordingEffect& e) { e.endEdit(21); }, audioMasterEndEdit, 21, 0},
        {"masterIdle", [](RecordingEffect& e) { e.masterIdle(); }, audioMasterIdle, 0, 0},
        {"getMasterVersion", [](RecordingEffect& e) { e.getMasterVersion(); }, audioMasterVersion,
         0, 0},
    };
    for (const HelperCase& c : cases) {
        // Leaves just the current helper's call in the list, so the count of one also catches a
        // helper that calls the host twice.
        hostCalls.clear();
        // The helper's result is dropped here; how it depends on the host's answer is tested
        // separately.
        c.call(effect);
        ASSERT_EQ(hostCalls.size(), 1u) << c.name;
        const HostCall& call = hostCalls[0];
        EXPECT_EQ(call.effect, record) << c.name;
        EXPECT_EQ(call.opcode, c.opcode) << c.name;
        EXPECT_EQ(call.index, c.index) << c.name;
        EXPECT_EQ(call.value, c.value) << c.name;
        EXPECT_EQ(call.ptr, nullptr) << c.name;
        EXPECT_EQ(call.opt, 0.0f) << c.name;
    }
}

TEST_F(AudioEffectTest, HelpersReportWhetherTheHostAnswered) {
    // The same three helpers run against both answers, so a fixed result, true or false, would
    // fail one half.
    hostAnswer = 0;
    EXPECT_FALSE(effect.updateDisplay());
    EXPECT_FALSE(effect.beginEdit(1));
    EXPECT_FALSE(effect.endEdit(1));
    hostAnswer = 1;
    EXPECT_TRUE(effect.updateDisplay());
    EXPECT_TRUE(effect.beginEdit(1));
    EXPECT_TRUE(effect.endEdit(1));
}

TEST_F(AudioEffectTest, GetMasterVersionCountsASilentHostAsVersionOne) {
    // 0 is also what a host returns for a request it does not know, so the helper reports 1 in its
    // place; 2400 passes through unchanged.
    hostAnswer = 0;
    EXPECT_EQ(effect.getMasterVersion(), 1);
    hostAnswer = 2400;
    EXPECT_EQ(effect.getMasterVersion(), 2400);
    // With no callback there is nobody to ask, and the result is the same 1 as for a silent host.
    AudioEffectX hostless(nullptr, 1, 1);
    EXPECT_EQ(hostless.getMasterVersion(), 1);
}

// A null callback must be checked for before it is called. The first three helpers have no result
// to check here, so for them the test is that they return at all.
TEST(AudioEffectWithoutHost, HelpersDoNothingAndReportNoAnswer) {
    AudioEffectX hostless(nullptr, 1, 1);
    hostless.setParameterAutomated(0, 0.5f);
    hostless.wantEvents();
    hostless.masterIdle();
    EXPECT_FALSE(hostless.updateDisplay());
    EXPECT_FALSE(hostless.beginEdit(0));
    EXPECT_FALSE(hostless.endEdit(0));
}

} // namespace
