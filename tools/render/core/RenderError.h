#pragma once
// The one kind of error plinkwell-render reports to its user: a single line that names the
// file or option at fault and the problem ("song.mid: not a MIDI file (no MThd header)").
// Readers and writers throw it; the tool prints what() after its own name and exits non-zero.

#include <stdexcept>

namespace plinkwell::render {

struct RenderError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace plinkwell::render
