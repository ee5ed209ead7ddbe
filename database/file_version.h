#pragma once
// The module's own file version, as every part of the program that shows or
// compares it reads it.

#include "platform/base/win_types.h"
#include "platform/com/atlstr.h"

// The "FileVersion" text of the module's version resource (U.S. English,
// Unicode table); FALSE, with version untouched, when there is no version
// resource or no such value, or it is empty.
BOOL ReadModuleFileVersion(CString& version);
