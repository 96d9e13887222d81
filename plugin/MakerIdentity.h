#pragma once
// The maker's web domain: the plug-in's vendor string and the address printed on the
// editor's background are this one setting. It is a placeholder under the reserved
// ".example" top-level domain until the maker has a domain of its own.

namespace plinkwell {

inline constexpr const char* makerDomain = "plinkwell.example";

} // namespace plinkwell
