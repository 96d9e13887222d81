#pragma once
// Decoding of the text/uri-list payload that X11 drag sources send for dropped files: one
// URI per line, lines ended by CR LF (a bare LF is accepted too), lines that start with '#'
// are comments. Only file URIs that name this machine become paths: "file:///a/b",
// "file://localhost/a/b" and "file://<this host's name>/a/b"; percent escapes (%20, %C3%A9)
// are decoded into bytes. Anything else (http URIs, other hosts, relative forms) is left out.
// Pure functions, callable from any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plinkwell {

// The local path a file URI names, or nothing when the URI is not a file URI of this host
// or its escapes are malformed.
std::optional<std::string> localPathFromFileUri(std::string_view uri, std::string_view hostName);

// Every local path of a text/uri-list payload, in order.
std::vector<std::string> localPathsFromUriList(std::string_view list, std::string_view hostName);

} // namespace plinkwell
