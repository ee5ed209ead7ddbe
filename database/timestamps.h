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
// -100 and -200. Parts after the third dot but before the last one are
// dropped; the part after the last dot is d. E_FAIL, with the number
// untouched, with fewer than three dots or a part that is not one to four
// digits.
HRESULT ParseVersionNumber(const char* text, int& number);
