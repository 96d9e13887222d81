#include "tools/render/core/RenderToFile.h"

#include "tools/render/core/AtomicOutput.h"
#include "tools/render/core/SoundFiles.h"

namespace plinkwell::render {

std::int64_t renderToFile(PluginInstance& instance, const RenderPlan& plan, int blockSize,
                          const TailRule& tail, const SoundTarget& target, ProgressBar* progress,
                          const std::atomic<bool>* stop, StereoBuffer* keep) {
    // The temporary file comes first, so that a missing folder stops us before any work.
    TemporaryOutput output(target.path);
    SoundFileWriter writer(output.temporaryPath(), target.path, target.container, target.samples,
                           instance.sampleRate());
    if (keep != nullptr)
        keep->resize(0);
    const BlockSink sink = [&](const float* left, const float* right, std::size_t frames) {
        writer.write(left, right, frames);
        if (keep != nullptr) {
            keep->left.insert(keep->left.end(), left, left + frames);
            keep->right.insert(keep->right.end(), right, right + frames);
        }
    };
    ProgressSink report;
    if (progress != nullptr)
        report = [progress](std::int64_t done, std::int64_t end) { progress->update(done, end); };
    const std::int64_t frames = renderPlan(instance, plan, blockSize, tail, sink, report, stop);
    if (progress != nullptr)
        progress->finish();
    writer.close();
    output.commit();
    return frames;
}

} // namespace plinkwell::render
