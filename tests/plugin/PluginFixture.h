#pragma once
// Builds the instrument directly, with the tests' in-process host, for tests of what the
// host cannot see: voice choice, derived values, live updates of sounding voices, block
// rendering.

#include "plugin/PlinkwellPlugin.h"
#include "tests/support/InProcessHost.h"

#include <memory>
#include <vector>

namespace plinkwell::testing {

struct PluginFixture {
    InProcessHost host; // outlives the plug-in
    std::unique_ptr<PlinkwellPlugin> plugin = host.create<PlinkwellPlugin>();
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
