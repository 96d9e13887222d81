#pragma once
// One render into one sound file, whole or not at all: the file is written block by block
// into a temporary file beside the target and renamed over it only when the render and
// the file are complete; an error or an interruption leaves nothing behind.
//
// Normalised renders take the same single pass through the plug-in: its float output goes
// to an unnamed scratch file in the target's folder (gone with the process, however it
// ends), and once the peak is known it is read back, scaled and written.

#include "tools/render/core/Options.h"
#include "tools/render/core/ProgressBar.h"
#include "tools/render/core/Renderer.h"

#include <atomic>
#include <optional>
#include <string>

namespace plinkwell::render {

struct SoundTarget {
    std::string path;
    FileFormat container = FileFormat::wav;
    SampleFormat samples = SampleFormat::pcm24;
    float gain = 1.0f; // linear, applied to every sample before it is written
    // When set, the gain is chosen after the render instead, so that the peak written lies
    // at this level (dBFS); a silent render is written as it is.
    std::optional<double> normalizeDecibels;
};

struct RenderStats {
    std::int64_t frames = 0;
    float gain = 1.0f;              // the linear gain applied, the target's or the normalised one
    float peak = 0;                 // the largest magnitude written, after the gain
    std::int64_t overFullScale = 0; // samples beyond 1 (clipped in integer files)
};

// Renders the plan through the started instance into the target. keep (optional) receives
// a copy of every sample written as well.
RenderStats renderToFile(PluginInstance& instance, const RenderPlan& plan, int blockSize,
                         const TailRule& tail, const SoundTarget& target,
                         ProgressBar* progress = nullptr, const std::atomic<bool>* stop = nullptr,
                         StereoBuffer* keep = nullptr);

} // namespace plinkwell::render
