#pragma once
// Where an arrow key goes in a freshly opened editor, step by step: to the knob under the
// pointer, else to the control last clicked, else to none. The headless binding test and the
// X server test walk the same steps, one through the editor's key entry, the other with a
// real pointer and keyboard.

namespace plinkwell::testing::arrowkeys {

constexpr int noParameter = -1;
constexpr int cutoffA = 3;
constexpr int velToVol = 32;
constexpr int velToBright = 33; // the control built last, which keys once reached
constexpr float keyStep = 0.1f; // a knob's wheel increment

struct Place {
    int x, y; // window coordinates
};
// "String A" has its corner at (140, 10), "Misc" at (500, 210); a knob is 40 x 40, 14 pixels
// below its caption's top.
constexpr Place cutoffAKnob{140 + 65 + 20, 10 + 29 + 20};
constexpr Place cutoffACaption{140 + 65, 10 + 20};
constexpr Place stringAGap{140 + 175, 10 + 50}; // between "Saturation" and "Coupling"
constexpr Place velToVolKnob{500 + 230 + 20, 210 + 29 + 20};

struct Step {
    const char* what;
    bool click; // at clickAt, first; linear knobs: a click without motion changes nothing
    Place clickAt;
    Place pointer; // where the pointer is when the key comes
    int changed;   // the parameter the key steps, or noParameter
};

constexpr Step steps[] = {
    {"nothing clicked, pointer on Cutoff A", false, {}, cutoffAKnob, cutoffA},
    {"nothing clicked, pointer on Cutoff A's caption", false, {}, cutoffACaption, noParameter},
    {"nothing clicked, pointer between two groups", false, {}, stringAGap, noParameter},
    {"Vel > Vol clicked, pointer on the panel", true, velToVolKnob, stringAGap, velToVol},
    {"Vel > Vol clicked before, pointer on Cutoff A", false, {}, cutoffAKnob, cutoffA},
    {"Vel > Vol clicked before, pointer on a caption", false, {}, cutoffACaption, velToVol},
    {"a click on the panel, pointer there", true, stringAGap, stringAGap, noParameter},
};

// The knobs the steps touch start mid-range, so that a step up is seen wherever it lands.
constexpr int startsMidRange[] = {cutoffA, velToVol, velToBright};

} // namespace plinkwell::testing::arrowkeys
