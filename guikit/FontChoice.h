#pragma once
// Which face and pixel size stand for each of the kit's font ids. The ids keep their
// Windows sizes (character height in pixels, used as the em size): system 12 bold, very
// big 18, big 14, normal 12, small 11, smaller 10, very small 9, symbol 13. The face is
// the platform's textFamily(): Arial on Windows; on Linux Liberation Sans (metrically the
// same as Arial) when fontconfig has it, else "sans".

#include "guikit/CGeometry.h"

#include <string>

namespace plinkwell {

struct FontFace {
    std::string family;
    double pixelSize = 0; // em size in pixels
    bool bold = false;
    bool italic = false;
};

// The platform's family for the text ids: "Liberation Sans" on Linux, "Arial" on Windows.
const char* textFamily();

// `preferred` when the platform has a face of that family, otherwise its fallback ("sans"
// on Linux; Windows's font mapper finds the nearest face itself, so only an empty name
// falls back, to Arial). Defined by the platform's text engine.
std::string chooseFontFamily(const char* preferred);

// The face for a font id with setFont's size (0: the id's standard) and face bits.
FontFace fontForId(CFont id, long size, long style);

} // namespace plinkwell
