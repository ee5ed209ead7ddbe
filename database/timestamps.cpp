#include "database/timestamps.h"

#include <cstdio>
#include <cstring>

#include "database/littlebigdatabase.h"
#include "platform/system/clock.h"

namespace {

constexpr std::size_t kVersionPartSize = 5;  // four digits and the NUL
constexpr std::size_t kTimestampLength = 14;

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

// "%d" of a part of the cut timestamp; an empty or non-numeric part is 0.
int TimestampPart(const char* part) {
  int value = 0;
  if (std::sscanf(part, "%d", &value) != 1) value = 0;
  return value;
}

// text[from, from + count) into out, as far as the text goes.
void CutPart(const char* text, std::size_t length, std::size_t from, std::size_t count, char* out) {
  if (from >= length) return;
  if (from + count > length) count = length - from;
  std::memcpy(out, text + from, count);
  out[count] = '\0';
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

int CLittleBigDataBase::ParseTimestampToDateTime(const char* timestamp, COleDateTime& dateTime) {
  char theDayFromImpTS[3] = {};
  char theMonthFromImpTS[3] = {};
  char theYearFromImpTS[5] = {};
  char theHoursFromImpTS[3] = {};
  char theMinsFromImpTS[3] = {};
  char theSecsFromImpTS[3] = {};
  const char* text = timestamp != nullptr ? timestamp : "";
  const std::size_t length = strnlen(text, kTimestampLength);
  CutPart(text, length, 0, 2, theDayFromImpTS);
  CutPart(text, length, 2, 2, theMonthFromImpTS);
  CutPart(text, length, 4, 4, theYearFromImpTS);
  CutPart(text, length, 8, 2, theHoursFromImpTS);
  CutPart(text, length, 10, 2, theMinsFromImpTS);
  CutPart(text, length, 12, 2, theSecsFromImpTS);

  dateTime.SetDateTime(TimestampPart(theYearFromImpTS), TimestampPart(theMonthFromImpTS),
                       TimestampPart(theDayFromImpTS), TimestampPart(theHoursFromImpTS),
                       TimestampPart(theMinsFromImpTS), TimestampPart(theSecsFromImpTS));
  // A cut-off timestamp is no time, even when its first parts make a date.
  if (length < kTimestampLength) dateTime.SetStatus(COleDateTime::invalid);
  return dateTime.GetStatus();
}
