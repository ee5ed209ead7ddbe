#pragma once
// Resource ids of the module's component resources.

#include "platform/base/win_types.h"

// The registry script of the module's own keys: the band's class, the
// browser's list of helpers, its toolbar button.
inline constexpr UINT IDR_HALDOVERINE = 101;
// The module's name as a string resource.
inline constexpr UINT IDS_PROJNAME = 100;
