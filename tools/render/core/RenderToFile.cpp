#include "tools/render/core/RenderToFile.h"

#include "tools/render/core/AtomicOutput.h"
#include "tools/render/core/SoundFiles.h"

#include <algorithm>
#include <cmath>

namespace plinkwell::render {

RenderStats renderToFile(PluginInstance& instance, const RenderPlan& plan, int blockSize,
                         const TailRule& tail, const SoundTarget& target, ProgressBar* progress,
                         const std::atomic<bool>* stop, StereoBuffer* keep) {
    // The temporary file comes first, so that a missing folder stops us before any work.
    TemporaryOutput output(target.path);
    SoundFileWriter writer(output.temporaryPath(), target.path, target.container, target.samples,
                           instance.sampleRate());
    if (keep != nullptr)
        keep->resize(0);
    RenderStats stats;
    StereoBuffer scaled;
    const BlockSink sink = [&](const float* left, const float* right, std::size_t frames) {
        scaled.resize(frames);
        for (std::size_t i = 0; i < frames; ++i) {
            scaled.left[i] = left[i] * target.gain;
            scaled.right[i] = right[i] * target.gain;
            for (float sample : {scaled.left[i], scaled.right[i]}) {
                const float magnitude = std::fabs(sample);
                stats.peak = std::max(stats.peak, magnitude);
                stats.overFullScale += magnitude > 1.0f ? 1 : 0;
            }
        }
        writer.write(scaled.left.data(), scaled.right.data(), frames);
        if (keep != nullptr) {
            keep->left.insert(keep->left.end(), scaled.left.begin(), scaled.left.end());
            keep->right.insert(keep->right.end(), scaled.right.begin(), scaled.right.end());
        }
    };
    ProgressSink report;
    if (progress != nullptr)
        report = [progress](std::int64_t done, std::int64_t end) { progress->update(done, end); };
    stats.frames = renderPlan(instance, plan, blockSize, tail, sink, report, stop);
    if (progress != nullptr)
        progress->finish();
    writer.close();
    output.commit();
    return stats;
}

} // namespace plinkwell::render
