#pragma once
// The program's help, one HTML document built into the host from
// resources/help.html; the first run installs it in the data directory.

#include <string_view>

namespace host {

// Its name in the data directory: the help file's name with .html for .chm,
// which the help viewer shows when there is no compiled help file.
inline constexpr char kHelpDocumentName[] = "Morvidex QV help.html";

std::string_view HelpDocument();

}  // namespace host
