#pragma once
// The program's help file: its path, built from the data directory that the
// program's registry key names, and showing it. Every command that opens the
// help goes through these.

#include <string>

#include "platform/base/win_types.h"

// The help file's full path: DBasePath followed by "Morvidex QV help.chm".
// E_FAIL with path empty and nothing shown but: "Could not read from
// Registry !!" when the program's key does not open, "Could not read entry
// from Registry !!" when it has no DBasePath (both owned by hWndOwner), one
// log line when the path would not fit the platform's path limit (MAX_PATH
// with its NUL), and nothing at all for any other read error (a value that is
// not a string or not NUL-terminated).
HRESULT GetHelpFilePath(HWND hWndOwner, std::string& path);

// Shows the help file with HtmlHelpA, owned by hWndOwner; E_FAIL after what
// GetHelpFilePath says when there is no path. Whether a help window opened
// is not looked at.
HRESULT ShowHelpFile(HWND hWndOwner);
