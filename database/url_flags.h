#pragma once
// Flags of a URL record.

constexpr int URL_FLAG_FAVORITE = 1;
