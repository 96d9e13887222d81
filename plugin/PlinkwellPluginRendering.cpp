// PlinkwellPlugin's audio: both of the host's process calls render a block of the
// instrument, replacing or adding.

#include "plugin/PlinkwellPlugin.h"

namespace plinkwell {

void PlinkwellPlugin::process(float** inputs, float** outputs, VstInt32 sampleFrames) {
    renderBlock(inputs, outputs, sampleFrames, false);
}

void PlinkwellPlugin::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) {
    renderBlock(inputs, outputs, sampleFrames, true);
}

void PlinkwellPlugin::renderBlock(float** inputs, float** outputs, VstInt32 frames, bool replace) {
    core.render(inputs, outputs, frames, replace);
}

} // namespace plinkwell
