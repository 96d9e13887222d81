// What a host learns about the instrument before it plays a note: the entry points, the
// AEffect record, the identity texts and numbers, canDo answers and pin properties.

#include "plugin/MakerIdentity.h"
#include "tests/binary/ModuleFixture.h"

#include <cstring>

namespace plinkwell::testing {
namespace {

// Expected ID of the instrument, built from its four characters. The record test also checks it
// against a plain number.
constexpr VstInt32 plinkwellId = fourCharCode('P', 'L', 'W', 'N');
// Not zero, so that a plugin which merely clears a record it should leave alone is caught as well.
constexpr unsigned char sentinelByte = 0xA5;

TEST(PluginEntry, BothExportedNamesCreateAnEffect) {
    ASSERT_TRUE(pluginLibrary().loaded()) << pluginLibrary().error();
    void* modern = pluginLibrary().symbol("VSTPluginMain");
    void* classic = pluginLibrary().symbol("main");
    ASSERT_NE(modern, nullptr);
    ASSERT_NE(classic, nullptr);
    // Each name is called directly with the raw host callback, without PluginInstance::create, so
    // both must resolve to a working entry point of the same signature.
    for (void* symbol : {modern, classic}) {
        auto entry = reinterpret_cast<PluginEntryProc>(symbol);
        AEffect* effect = entry(&PluginInstance::hostCallback);
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->magic, kEffectMagic);
        // Each pass creates its own effect, so each pass also closes it; the pointer must not be
        // used after effClose.
        effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    }
}

TEST(PluginEntry, AHostWhoseVersionAnswerIsZeroGetsNoEffect) {
    ASSERT_TRUE(pluginLibrary().loaded()) << pluginLibrary().error();
    HostOptions oldHost;
    oldHost.hostVersion = 0;
    LoadReport report;
    auto instance = PluginInstance::create(pluginLibrary(), oldHost, &report);
    EXPECT_EQ(instance, nullptr);
    // The null instance alone would not show why loading failed. The log of entry calls proves
    // that the version was asked for, and it must be non-empty before front() may be read.
    ASSERT_FALSE(report.entryCalls.empty()) << "the entry point never asked for the version";
    EXPECT_EQ(report.entryCalls.front().opcode, audioMasterVersion);
}

TEST(PluginEntry, AskingForTheHostVersionIsTheFirstCall) {
    ASSERT_TRUE(pluginLibrary().loaded()) << pluginLibrary().error();
    LoadReport report;
    auto instance = PluginInstance::create(pluginLibrary(), HostOptions{}, &report);
    ASSERT_NE(instance, nullptr) << report.error;
    ASSERT_FALSE(report.entryCalls.empty());
    EXPECT_EQ(report.entryCalls.front().opcode, audioMasterVersion);
}

// Gives these tests their suite name; PluginTest hands each of them a fresh instance that has
// already been started.
class Identity : public PluginTest {};

TEST_F(Identity, TheRecordCarriesTheInstrumentsCountsAndCodes) {
    const AEffect& effect = *plugin->effect();
    EXPECT_EQ(effect.magic, kEffectMagic);
    EXPECT_EQ(effect.uniqueID, plinkwellId);
    // The same ID as a literal: 'P' is 0x50, 'L' 0x4C, 'W' 0x57 and 'N' 0x4E, first character in
    // the highest byte. A change of byte order in fourCharCode would therefore fail here even if
    // plugin and test shared it.
    EXPECT_EQ(effect.uniqueID, 0x504C574E);
    EXPECT_EQ(effect.version, 1);
    EXPECT_EQ(effect.numPrograms, 32);
    EXPECT_EQ(effect.numParams, 38);
    EXPECT_EQ(effect.numInputs, 2);
    EXPECT_EQ(effect.numOutputs, 2);
    EXPECT_EQ(effect.initialDelay, 0);
    EXPECT_FLOAT_EQ(effect.ioRatio, 1.0f);
    EXPECT_NE(effect.dispatcher, nullptr);
    EXPECT_NE(effect.process, nullptr);
    EXPECT_NE(effect.processReplacing, nullptr);
    EXPECT_NE(effect.setParameter, nullptr);
    EXPECT_NE(effect.getParameter, nullptr);
    // No double-precision processing is announced, so the 2.4 slot stays empty.
    EXPECT_EQ(effect.processDoubleReplacing, nullptr);
}

TEST_F(Identity, FlagsSayReplacingSynthAndNothingElseButAnEditor) {
    // Can-replacing (16) and is-synth (256) = 272; the editor bit (1) comes with the editor.
    // Program chunks, VU, clip and the rest must stay clear.
    const VstInt32 flags = plugin->effect()->flags;
    // Masking the editor bit lets both 272 and 273 pass, while any other extra bit changes the
    // result.
    EXPECT_EQ(flags & ~effFlagsHasEditor, 272) << "flags " << flags;
    EXPECT_EQ(flags & effFlagsProgramChunks, 0);
}

TEST_F(Identity, TheReservedHostFieldsAndTheTailAreZero) {
    const AEffect& effect = *plugin->effect();
    EXPECT_EQ(effect.resvd1, 0);
    EXPECT_EQ(effect.resvd2, 0);
    // sizeof counts bytes, which serves as the element count because the tail is an array of
    // single bytes. The first non-zero byte ends the test.
    for (std::size_t i = 0; i < sizeof(effect.future); ++i)
        ASSERT_EQ(effect.future[i], 0) << "future byte " << i;
}

TEST_F(Identity, NamesVersionsAndCategoryAreTheInstruments) {
    EXPECT_EQ(plugin->effectName(), "Plinkwell");
    EXPECT_EQ(plugin->productString(), "Plinkwell Plucked String Synthesizer");
    EXPECT_EQ(plugin->vendorVersion(), 1);
    EXPECT_EQ(plugin->vstVersion(), 2300);
    EXPECT_EQ(plugin->category(), kPlugCategSynth);
    // The vendor is the maker's web domain: some text, within the interface's limit.
    const std::string vendor = plugin->vendorString();
    // The expected text comes from the maker header, so a changed domain needs no edit here.
    EXPECT_EQ(vendor, plinkwell::makerDomain);
    EXPECT_LE(vendor.size(), static_cast<std::size_t>(kVstMaxVendorStrLen));
}

TEST_F(Identity, TextAnswersReportSuccess) {
    // Only the return values matter here; the texts themselves are compared in the test above.
    char buffer[256] = {};
    EXPECT_EQ(plugin->dispatch(effGetEffectName, 0, 0, buffer), 1);
    EXPECT_EQ(plugin->dispatch(effGetProductString, 0, 0, buffer), 1);
    EXPECT_EQ(plugin->dispatch(effGetVendorString, 0, 0, buffer), 1);
}

TEST_F(Identity, EveryParameterCanBeAutomated) {
    for (int index = 0; index < parameterCount; ++index)
        EXPECT_EQ(plugin->dispatch(effCanBeAutomated, index), 1) << "parameter " << index;
}

TEST_F(Identity, ResumingAsksTheHostForMidi) {
    // The fixture's start() has resumed once; a suspend and a second resume ask again.
    EXPECT_GE(plugin->countHostCalls(audioMasterWantMidi), 1);
    // Drops the request made by the fixture's start, so that the counts below belong to this
    // suspend and resume alone.
    plugin->clearHostCalls();
    plugin->suspend();
    EXPECT_EQ(plugin->countHostCalls(audioMasterWantMidi), 0);
    plugin->resume();
    const auto calls = plugin->hostCalls();
    // Exactly one request, which also guarantees that the loop below finds a call whose value it
    // can check.
    ASSERT_EQ(plugin->countHostCalls(audioMasterWantMidi), 1);
    for (const HostCall& call : calls) {
        if (call.opcode == audioMasterWantMidi) {
            EXPECT_EQ(call.value, 1);
        }
    }
}

struct CanDoCase {
    const char* text;
    // By the interface's convention 1 means yes and -1 means no; 0 would mean "don't know", which
    // no case here accepts.
    VstIntPtr answer;
};

// The near misses force a comparison of the whole text: matching by prefix, by known length only
// or without regard to case would answer 1 for one of them.
TEST_F(Identity, CanDoAnswersOnlyTheTwoEventReceiveTextsWithYes) {
    const CanDoCase cases[] = {
        {"receiveVstEvents", 1},
        {"receiveVstMidiEvent", 1},
        {"", -1},
        {"receiveVstEvent", -1},   // a prefix of a known text
        {"receiveVst", -1},        // a shorter prefix
        {"receiveVstEventsX", -1}, // a known text with more after it
        {"receivevstevents", -1},  // case matters
        {"receiveVstTimeInfo", -1},
        {"sendVstEvents", -1},
        {"sendVstMidiEvent", -1},
        {"bypass", -1},
        {"2in2out", -1},
        {"hasCockosExtensions", -1},
    };
    for (const CanDoCase& c : cases)
        EXPECT_EQ(plugin->canDo(c.text), c.answer) << "canDo(\"" << c.text << "\")";
}

// A record with a known pattern in its bytes, so that a later look can tell whether the plugin
// wrote to it.
VstPinProperties sentinelPin() {
    VstPinProperties pin;
    std::memset(&pin, sentinelByte, sizeof(pin));
    return pin;
}

// Goes through the record byte by byte instead of field by field, so a write to any field shows,
// including the reserved ones.
bool untouched(const VstPinProperties& pin) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&pin);
    for (std::size_t i = 0; i < sizeof(pin); ++i)
        if (bytes[i] != sentinelByte)
            return false;
    return true;
}

TEST_F(Identity, TheTwoOutputsAreNamedAndFlaggedActiveStereo) {
    const char* labels[] = {"Plinkwell 1", "Plinkwell 2"};
    for (VstInt32 index = 0; index < 2; ++index) {
        VstPinProperties pin = sentinelPin();
        EXPECT_EQ(plugin->outputProperties(index, pin), 1) << "output " << index;
        // Must come before the string comparison: the sentinel holds no zero byte, so an
        // unterminated label would send EXPECT_STREQ past the end of the array.
        ASSERT_NE(std::memchr(pin.label, '\0', sizeof(pin.label)), nullptr)
            << "output " << index << " label is not terminated";
        EXPECT_STREQ(pin.label, labels[index]);
        // Compared as a whole, so flags left at the sentinel, or merely OR-ed into it, fail.
        EXPECT_EQ(pin.flags, kVstPinIsActive | kVstPinIsStereo) << "output " << index;
    }
}

TEST_F(Identity, OutputsBeyondTheSecondAndEveryInputAreRefusedWithoutWriting) {
    // 2 is the first index past the outputs, and -1 catches a check that tests only the upper
    // bound.
    for (VstInt32 index : {2, 3, 100, -1}) {
        VstPinProperties pin = sentinelPin();
        EXPECT_EQ(plugin->outputProperties(index, pin), 0) << "output " << index;
        EXPECT_TRUE(untouched(pin)) << "output " << index << " wrote into the record";
    }
    // Indices 0 and 1 are refused too, although the record announces two inputs: the instrument
    // describes no input pins.
    for (VstInt32 index : {0, 1, 2, -1}) {
        VstPinProperties pin = sentinelPin();
        EXPECT_EQ(plugin->inputProperties(index, pin), 0) << "input " << index;
        EXPECT_TRUE(untouched(pin)) << "input " << index << " wrote into the record";
    }
}

TEST_F(Identity, UnknownOpcodesAnswerZero) {
    // Typed as VstInt32 like the other entries, since the braced list in the loop needs one common
    // type and the bare enumerators would not match it.
    const VstInt32 unknown = 200; // past every opcode of the interface
    for (VstInt32 opcode :
         {VstInt32{effGetTailSize}, VstInt32{effSetBypass}, VstInt32{effString2Parameter}, unknown})
        EXPECT_EQ(plugin->dispatch(opcode), 0) << "opcode " << opcode;
}

} // namespace
} // namespace plinkwell::testing
