#pragma once
// Timestamp texts and version numbers.

#include <cstddef>

#include "platform/base/win_types.h"

// 14 digits DDMMYYYYhhmmss of the current local time; out needs 15 bytes.
void MakeTimestampText(char* out, std::size_t outSize);

inline constexpr char kNoTimestamp[] = "-1";
inline constexpr char kVersionNotFound[] = "VERSIONNOTFOUND";
inline constexpr char kInvalidVersion[] = "INVALIDVERSION";

// a.b.c.d as a * 100000 + b * 1000 + c * 10 + d; the two fixed texts give
// -100 and -200. E_FAIL, with the number untouched, for anything else that is
// not four numbers of at most four digits.
HRESULT ParseVersionNumber(const char* text, int& number);
