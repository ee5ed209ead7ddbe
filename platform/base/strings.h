#pragma once
// Text helpers of the platform. The system's 8-bit text is UTF-8; case
// folding is ASCII only, as the registry and the shell compare names.

#include <string>
#include <string_view>

namespace platform {

bool EqualsIgnoreCase(std::string_view a, std::string_view b);
std::string ToLowerAscii(std::string_view s);
std::string ToUpperAscii(std::string_view s);
// Three-way comparison ignoring ASCII case.
int CompareIgnoreCase(std::string_view a, std::string_view b);

}  // namespace platform
