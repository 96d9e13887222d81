#pragma once
// Where the window tests (tests/x11/, tests/win32/) put the editor and point in it: the
// editor's size, the host window's place on the screen, and the "Volume" knob and caption
// of the "Main" panel, in window coordinates.

namespace plinkwell::testing::places {

constexpr int editorWidth = 851;
constexpr int editorHeight = 311;
// The parent sits away from the screen's corner so that screen and window coordinates
// differ, as they do in every host.
constexpr int parentX = 20;
constexpr int parentY = 30;

constexpr int volume = 35; // the "Volume" knob in the "Main" panel
// The knob's centre: panel corner (10, 130), knob at (15, 29) in it, 40 x 40.
constexpr int volumeKnobX = 10 + 15 + 20;
constexpr int volumeKnobY = 130 + 29 + 20;
// A point on the "Volume" caption (panel coordinates (9, 15)..(59, 27)).
constexpr int volumeCaptionX = 10 + 30;
constexpr int volumeCaptionY = 130 + 20;

} // namespace plinkwell::testing::places
