#pragma once
// The arrow keys as controls read them: up and right raise a value, down and left lower
// it. Shared by every control that steps its value from the keyboard.

#include "vst2/AEffect.h"

namespace plinkwell {

// +1 for VKEY_UP and VKEY_RIGHT, -1 for VKEY_DOWN and VKEY_LEFT, 0 for any other key.
inline int arrowKeyDirection(const VstKeyCode& key) {
    switch (key.virt) {
    case VKEY_UP:
    case VKEY_RIGHT:
        return 1;
    case VKEY_DOWN:
    case VKEY_LEFT:
        return -1;
    default:
        return 0;
    }
}

} // namespace plinkwell
