#pragma once
// The data directory as the program's registry key names it.

#include <cstddef>

#include "platform/base/win_types.h"

// Reads the value DBasePath of the open program key into buffer, a string
// that fits with its NUL. ERROR_SUCCESS; ERROR_FILE_NOT_FOUND when there is
// no such value; another error code when it is too long, not a string or not
// NUL-terminated. On any error the buffer holds an empty text.
LONG QueryDBasePath(HKEY key, char* buffer, std::size_t size);
