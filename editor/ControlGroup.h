#pragma once
// The three views that show one parameter in the editor: its caption, its control (a
// knob, the bar slider or a choice switch, whose tag is the parameter index) and, for the
// knobs and the slider, the readout of the plug-in's display string. The views belong to
// the kit's view tree; these pointers are valid only while the editor is open.

#include "editor/ParamLabel.h"
#include "editor/ValueDisplay.h"
#include "guikit/Kit.h"

namespace plinkwell {

struct ControlGroup {
    ParamLabel* label = nullptr;
    CControl* control = nullptr;
    ValueDisplay* display = nullptr; // none for the choice switches
};

} // namespace plinkwell
