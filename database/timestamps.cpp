#include "database/timestamps.h"

#include <cstdio>
#include <cstring>

#include "platform/system/clock.h"

namespace {

constexpr std::size_t kVersionPartSize = 5;  // four digits and the NUL

// A version part: one to four digits.
bool ReadVersionPart(const char* part, std::size_t length, int& value) {
  if (length == 0 || length >= kVersionPartSize) return false;
  value = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (part[i] < '0' || part[i] > '9') return false;
    value = value * 10 + (part[i] - '0');
  }
  return true;
}

}  // namespace

void MakeTimestampText(char* out, std::size_t outSize) {
  if (out == nullptr || outSize == 0) return;
  SYSTEMTIME now;
  GetLocalTime(&now);
  std::snprintf(out, outSize, "%2.2d%2.2d%2.2d%2.2d%2.2d%2.2d", now.wDay, now.wMonth, now.wYear, now.wHour,
                now.wMinute, now.wSecond);
}

HRESULT ParseVersionNumber(const char* text, int& number) {
  if (text == nullptr) return E_FAIL;
  if (std::strcmp(text, kVersionNotFound) == 0) {
    number = -100;
    return S_OK;
  }
  if (std::strcmp(text, kInvalidVersion) == 0) {
    number = -200;
    return S_OK;
  }

  // Parts beyond the fourth are dropped, but each must still be a number.
  int part1 = 0, part2 = 0, part3 = 0, part4 = 0;
  int dots = 0;
  char tmpbuf00[kVersionPartSize] = {};
  std::size_t used = 0;
  for (const char* p = text;; ++p) {
    if (*p != '.' && *p != '\0') {
      // A part that does not fit the buffer is no version part.
      if (used + 1 >= sizeof tmpbuf00) return E_FAIL;
      tmpbuf00[used++] = *p;
      continue;
    }
    int value = 0;
    if (!ReadVersionPart(tmpbuf00, used, value)) return E_FAIL;
    if (*p == '\0') {
      if (dots < 3) return E_FAIL;
      part4 = value;
      break;
    }
    ++dots;
    if (dots == 1) part1 = value;
    if (dots == 2) part2 = value;
    if (dots == 3) part3 = value;
    std::memset(tmpbuf00, 0, sizeof tmpbuf00);
    used = 0;
  }
  number = part1 * 100000 + part2 * 1000 + part3 * 10 + part4;
  return S_OK;
}
