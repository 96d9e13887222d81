#pragma once
// The small text readings the command line, the note lists and the name look-ups share.

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

namespace plinkwell::render {

// ASCII lower case; names and option values are compared in it.
inline std::string lowercase(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A finite decimal number with nothing before or after it; false (value unspecified) for
// anything else, "nan" and "inf" included.
inline bool parseFiniteNumber(const std::string& text, double& value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(value);
}

} // namespace plinkwell::render
