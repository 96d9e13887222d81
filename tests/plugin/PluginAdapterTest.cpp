// The VST 2 object as a thin adapter: what it hands to the instrument and the program bank
// arrives there, and what comes back (a mapped controller) goes the host's way.

#include "PluginFixture.h"

#include <gtest/gtest.h>

namespace plinkwell {
namespace {

using testing::PluginFixture;

VstMidiEvent midi(unsigned char status, unsigned char data1, unsigned char data2, int frame) {
    VstMidiEvent event{};
    event.type = kVstMidiType;
    event.byteSize = sizeof(VstMidiEvent);
    event.deltaFrames = frame;
    event.midiData[0] = static_cast<char>(status);
    event.midiData[1] = static_cast<char>(data1);
    event.midiData[2] = static_cast<char>(data2);
    return event;
}

// Plays a list of MIDI events through processEvents, as a host hands them over.
VstInt32 play(PlinkwellPlugin& plugin, std::initializer_list<VstMidiEvent> list) {
    std::vector<VstMidiEvent> events(list);
    // The record declares two pointers; a host allocates room for as many as it sends.
    constexpr std::size_t pointerSize = sizeof(void*);
    std::vector<unsigned char> storage(sizeof(VstEvents) + events.size() * pointerSize);
    auto* record = reinterpret_cast<VstEvents*>(storage.data());
    record->numEvents = static_cast<VstInt32>(events.size());
    for (std::size_t i = 0; i < events.size(); ++i)
        record->events[i] = reinterpret_cast<VstEvent*>(&events[i]);
    return plugin.processEvents(record);
}

TEST(PluginAdapter, AfterConstructionProgramZeroIsAppliedAndEveryVoiceIsIdle) {
    PluginFixture f;
    EXPECT_EQ(f.plugin->getProgram(), 0);
    EXPECT_EQ(f.plugin->programBank().current(), 0);
    for (int i = 0; i < param::count; ++i)
        EXPECT_EQ(f.plugin->getParameter(i), f.plugin->programBank().value(0, i)) << "index " << i;
    for (int i = 0; i < voiceCount; ++i)
        EXPECT_EQ(f.plugin->instrument().voice(i).state(), Voice::idle);
}

TEST(PluginAdapter, MidiEventsReachTheInstrumentAtTheirFramesWhateverTheirChannel) {
    PluginFixture f;
    f.setPolyphony(8);
    EXPECT_EQ(play(*f.plugin, {midi(0x95, 60, 100, 7), midi(0x9F, 64, 90, 9)}), 1);
    const Instrument& instrument = f.plugin->instrument();
    EXPECT_EQ(instrument.queuedEvents(), 2);
    f.render(10);
    EXPECT_EQ(instrument.voice(0).note(), 60);
    EXPECT_EQ(instrument.voice(0).samplesSinceNoteStart(), 3) << "started at frame 7";
    EXPECT_EQ(instrument.voice(1).note(), 64);
    EXPECT_EQ(instrument.voice(1).samplesSinceNoteStart(), 1) << "started at frame 9";
    // A note-off (or a note-on of velocity 0) releases its key's note.
    play(*f.plugin, {midi(0x80, 60, 0, 3), midi(0x90, 64, 0, 12)});
    f.render(16);
    EXPECT_EQ(instrument.voice(0).amplitudeEnvelope().getStage(), AdsrEnvelope::releaseStage);
    EXPECT_EQ(instrument.voice(1).amplitudeEnvelope().getStage(), AdsrEnvelope::releaseStage);
    play(*f.plugin, {midi(0xE2, 0, 0, 0)});
    EXPECT_EQ(instrument.synthState().bendFactor, 1.0f) << "not before its frame";
    f.render(1);
    EXPECT_NEAR(instrument.synthState().bendFactor, 1.122462f, 1e-6f) << "2^(1/6)";
    play(*f.plugin, {midi(0x93, 67, 100, 0), midi(0xB3, 120, 0, 0)});
    f.render(1);
    for (int i = 0; i < voiceCount; ++i) {
        EXPECT_FALSE(instrument.voice(i).pendingNote().waiting()) << "voice " << i;
        EXPECT_EQ(instrument.voice(i).state(), Voice::idle) << "voice " << i;
    }
}

// A host may send two lists before one block: the second's events are not held behind the
// first's later frames (a note-on at frame 0 of the second list acts at frame 0).
TEST(PluginAdapter, EachEventListOfABlockKeepsItsOwnOrder) {
    PluginFixture f;
    f.setPolyphony(8);
    play(*f.plugin, {midi(0x90, 60, 100, 400)});
    play(*f.plugin, {midi(0x90, 64, 100, 0)});
    f.render(500);
    const Instrument& instrument = f.plugin->instrument();
    EXPECT_EQ(instrument.voice(0).note(), 64);
    EXPECT_EQ(instrument.voice(0).samplesSinceNoteStart(), 500);
    EXPECT_EQ(instrument.voice(1).note(), 60);
    EXPECT_EQ(instrument.voice(1).samplesSinceNoteStart(), 100);
}

// The program stores the controller's value at once (the editor shows it); the live value
// changes when the block reaches the controller's frame.
TEST(PluginAdapter, AMappedControllerSetsItsParameterInTheCurrentProgram) {
    PluginFixture f;
    f.plugin->setProgram(3);
    const float warpBefore = f.plugin->getParameter(param::warp);
    ASSERT_NE(warpBefore, 0.0f);
    play(*f.plugin, {midi(0xB0, 1, 127, 0), midi(0xB0, 107, 0, 5)});
    EXPECT_EQ(f.plugin->programBank().value(3, param::filterSustain), 1.0f);
    EXPECT_EQ(f.plugin->programBank().value(3, param::warp), 0.0f);
    EXPECT_NE(f.plugin->programBank().value(4, param::warp), 0.0f);
    EXPECT_EQ(f.plugin->getParameter(param::warp), warpBefore) << "live before its frame";
    f.render(8);
    EXPECT_EQ(f.plugin->getParameter(param::filterSustain), 1.0f);
    EXPECT_EQ(f.plugin->getParameter(param::warp), 0.0f);
}

TEST(PluginAdapter, SettingAParameterEditsTheCurrentProgramOnly) {
    PluginFixture f;
    f.plugin->setProgram(5);
    f.plugin->setParameter(param::gainA, 0.123f);
    EXPECT_EQ(f.plugin->programBank().program(5).value(param::gainA), 0.123f);
    EXPECT_NE(f.plugin->programBank().program(6).value(param::gainA), 0.123f);
    f.plugin->setProgram(6);
    f.plugin->setProgram(5);
    EXPECT_EQ(f.plugin->getParameter(param::gainA), 0.123f);
}

TEST(PluginAdapter, IndexesOutsideTheSetChangeNothing) {
    PluginFixture f;
    const Program before = f.plugin->programBank().program(0);
    for (int index : {-1, 38, 39, 40, 1000})
        f.plugin->setParameter(index, 0.77f);
    const Program& after = f.plugin->programBank().program(0);
    for (int i = 0; i < param::count; ++i)
        EXPECT_EQ(after.value(i), before.value(i)) << "index " << i;
    EXPECT_EQ(f.plugin->getParameter(-1), 0.0f);
    EXPECT_EQ(f.plugin->getParameter(38), 0.0f);
}

} // namespace
} // namespace plinkwell
