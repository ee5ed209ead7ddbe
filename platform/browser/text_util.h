#pragma once
// ASCII text helpers the document model shares (HTML names and keywords are
// ASCII and case-insensitive).

#include <string>
#include <string_view>

namespace platform::browser {

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);
std::string ToAsciiLower(std::string_view s);
std::string ToAsciiUpper(std::string_view s);
bool IsAsciiWhitespace(char c);
// Blanks at both ends dropped and runs of blanks inside made one space.
std::string StripAndCollapseWhitespace(std::string_view s);

}  // namespace platform::browser
