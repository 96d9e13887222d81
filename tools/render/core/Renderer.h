#pragma once
// The render loop: plays a list of timed MIDI events and an optional input sound through a
// started plug-in instance, block by block as a host does (each block first gets the events
// whose frame falls inside it, with their offsets inside the block, then one process call),
// and hands every rendered block to a sink.
//
// The song's content ends at contentEnd (the last event, the song's end, the input's end,
// whichever is latest). After it the render goes on either for a fixed tail, or until the
// output has stayed below the silence threshold for the silence window on both channels -
// but never longer than the longest tail. Units: frames at the instance's sample rate.
// One thread; stop (set from a signal handler) ends the render with a RenderError.

#include "hosting/EventListPlayer.h"
#include "hosting/PluginInstance.h"
#include "tools/render/core/MidiFile.h"
#include "tools/render/core/NoteList.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace plinkwell::render {

// -90 dBFS, about one step of a 16-bit file (1/32768 is -90.3 dBFS): below it a tail adds
// nothing a 16-bit file could hold.
constexpr float defaultSilenceThreshold = 3.1622777e-5f; // 10^(-90/20)
constexpr double silenceWindowSeconds = 0.05;
constexpr double longestTailSeconds = 60;

struct RenderPlan {
    std::vector<TimedEvent> events; // sorted by frame
    std::int64_t contentEnd = 0;    // frame where the tail starts
    const StereoBuffer* input = nullptr;
};

struct TailRule {
    std::optional<double> fixedSeconds; // render exactly this long after contentEnd
    float silenceThreshold = defaultSilenceThreshold;
    double longestSeconds = longestTailSeconds;
};

// Frame of a time in seconds at a sample rate, rounded to the nearest frame.
std::int64_t frameAt(double seconds, double sampleRate);

// A MIDI song's channel messages at their frames; contentEnd at the song's end.
RenderPlan planFromSong(const MidiSong& song, double sampleRate);
// Notes as note-on and note-off pairs (a note-off first where one meets a note-on at the
// same frame, so a key struck again restarts); contentEnd at the last note-off.
RenderPlan planFromNotes(const std::vector<TimedNote>& notes, double sampleRate);

// Receives each rendered block: left and right samples, frames each.
using BlockSink = std::function<void(const float* left, const float* right, std::size_t frames)>;
// Told the frames done so far and the frame the content ends at, after every block.
using ProgressSink = std::function<void(std::int64_t done, std::int64_t contentEnd)>;

// Renders the plan; returns the number of frames rendered. The instance must be started
// at its sample rate with a block size of at least blockSize.
std::int64_t renderPlan(PluginInstance& instance, const RenderPlan& plan, int blockSize,
                        const TailRule& tail, const BlockSink& sink,
                        const ProgressSink& progress = {}, const std::atomic<bool>* stop = nullptr);

} // namespace plinkwell::render
