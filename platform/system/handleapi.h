#pragma once
// Closing the handles that the platform's functions give out.

#include "platform/base/win_types.h"

// Closes a file handle of CreateFileA (platform/system/fileapi.h). The
// process and thread handles of CreateProcessA are null, as nothing here
// needs closing for them, and closing null succeeds. Any other handle, and
// a file handle closed already, fails with ERROR_INVALID_HANDLE.
BOOL CloseHandle(HANDLE hObject);
