#pragma once
// The editor's three bitmaps, drawn from scratch: the window background (resource 1), the
// knob face (resource 2) and the knob handle (resource 3).

#include "tools/bitmaps/RgbImage.h"

namespace plinkwell::tools {

// The editor's palette.
inline constexpr Rgb grey{128, 128, 128};
inline constexpr Rgb lightGrey{192, 192, 192};
inline constexpr Rgb lightBlue{75, 183, 228};
inline constexpr Rgb blue{22, 112, 150};
inline constexpr Rgb yellow{228, 189, 31};

// The part of the background that the panels leave uncovered and that carries the logo,
// as (left, top, right, bottom) with right and bottom exclusive. Everything else is grey.
inline constexpr int logoLeft = 6;
inline constexpr int logoTop = 13;
inline constexpr int logoRight = 131;
inline constexpr int logoBottom = 125;

RgbImage backgroundPicture();
RgbImage knobFacePicture();
RgbImage knobHandlePicture();

} // namespace plinkwell::tools
