#pragma once
// Builds the instrument directly, with a host callback that answers as a VST 2.4 host and
// does nothing else, for tests of what the host cannot see: voice choice, derived values,
// live updates of sounding voices, block rendering.

#include "plugin/PlinkwellPlugin.h"

#include <memory>
#include <vector>

namespace plinkwell::testing {

inline VstIntPtr quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

struct PluginFixture {
    std::unique_ptr<PlinkwellPlugin> plugin = std::make_unique<PlinkwellPlugin>(quietHost);
    std::vector<float> left, right;

    PluginFixture() { plugin->resume(); }

    void render(int frames) {
        left.assign(static_cast<std::size_t>(frames), 0.0f);
        right.assign(static_cast<std::size_t>(frames), 0.0f);
        float* outputs[2] = {left.data(), right.data()};
        plugin->processReplacing(nullptr, outputs, frames);
    }

    void setPolyphony(int voices) {
        plugin->setParameter(param::polyphony, (static_cast<float>(voices) - 0.5f) / 7.0f);
    }
};

} // namespace plinkwell::testing
