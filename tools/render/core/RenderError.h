#pragma once
// The one kind of error plinkwell-render reports to its user: a single line that names the
// file or option at fault and the problem ("song.mid: not a MIDI file (no MThd header)").
// Readers and writers throw it; the tool prints what() after its own name and exits non-zero.

#include <stdexcept>

namespace plinkwell::render {

struct RenderError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A mistake in the command line or in one of its values - an unknown option, a value out of
// range, a program or parameter name the plug-in does not have, a malformed note list - as
// opposed to a failure while working; main exits with status 2 for these.
struct UsageError : RenderError {
    using RenderError::RenderError;
};

// The user stopped the work (a signal); what was being written is removed.
struct Interrupted : RenderError {
    Interrupted() : RenderError("interrupted") {}
};

} // namespace plinkwell::render
