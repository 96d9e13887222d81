#pragma once
// What plinkwell-render does with a parsed command line: load the plug-in, apply programs,
// presets and settings, list, save, render or run the demo. main() only parses, calls
// runTool and turns errors into the one-line message and exit status.

#include "tools/render/core/Options.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace plinkwell::render {

struct ToolContext {
    std::string defaultLibrary;              // the plug-in to load when --plugin is not given
    std::FILE* out = stdout;                 // listings
    std::FILE* messages = stderr;            // progress
    const std::atomic<bool>* stop = nullptr; // set when the user interrupts
};

void runTool(const Options& options, const ToolContext& context);

} // namespace plinkwell::render
