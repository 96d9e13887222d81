/*
 * Turns a dropped URI list into local paths by narrowing string views over the caller's text and
 * copying bytes only when a path is decoded. The list function cuts out one line at a time and
 * hands it to the single-URI function, which checks scheme and host before decoding the rest. An
 * empty optional at either step means the URI is rejected, and the list goes on without it.
 */
#include "guikit/x11/UriList.h"

namespace plinkwell {

namespace {

constexpr std::string_view fileScheme = "file://";

// Returns 0 to 15, or -1 for a non-hex character, so callers must test the sign before combining
// digits.
int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Replaces each %XY by the byte 0xXY; a '%' not followed by two hex digits is malformed.
// A decoded NUL would cut the path short when it is handed on as a C string, so it is
// malformed too.
std::optional<std::string> percentDecoded(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        // Both digits must lie inside the text: "%4" at the end fails here, before text[i + 2] is
        // read.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hexDigit(text[i + 1]);
        const int low = hexDigit(text[i + 2]);
        if (high < 0 || low < 0 || (high == 0 && low == 0))
            return std::nullopt;
        // For "%C3" this is 12 * 16 + 3 = 195, one byte of a possibly multi-byte character.
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return decoded;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Folds ASCII letters only, so the result doesn't depend on the locale.
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

} // namespace

std::optional<std::string> localPathFromFileUri(std::string_view uri, std::string_view hostName) {
    if (uri.size() < fileScheme.size() ||
        !equalsIgnoringCase(uri.substr(0, fileScheme.size()), fileScheme))
        return std::nullopt;
    const std::string_view rest = uri.substr(fileScheme.size());
    const std::size_t pathStart = rest.find('/');
    if (pathStart == std::string_view::npos)
        return std::nullopt;
    const std::string_view host = rest.substr(0, pathStart);
    if (!host.empty() && !equalsIgnoringCase(host, "localhost") &&
        !(!hostName.empty() && equalsIgnoringCase(host, hostName)))
        return std::nullopt;
    return percentDecoded(rest.substr(pathStart));
}

std::vector<std::string> localPathsFromUriList(std::string_view list, std::string_view hostName) {
    std::vector<std::string> paths;
    while (!list.empty()) {
        const std::size_t end = list.find('\n');
        std::string_view line = list.substr(0, end);
        // The list shrinks before any continue below, so the loop always ends.
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        if (auto path = localPathFromFileUri(line, hostName))
            paths.push_back(std::move(*path));
    }
    return paths;
}

} // namespace plinkwell
