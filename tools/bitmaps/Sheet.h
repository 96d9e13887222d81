#pragma once
// The overview picture for the documentation: the background at its real size, its logo
// corner and the two knob bitmaps enlarged with nearest-neighbour scaling so that their
// single pixels can be seen.

#include "tools/bitmaps/RgbImage.h"

#include <string>

namespace plinkwell::tools {

// Returns false when the file cannot be written.
bool writeSheet(const std::string& path, const RgbImage& background, const RgbImage& knobFace,
                const RgbImage& knobHandle);

} // namespace plinkwell::tools
