/*
 * Converts between Unix milliseconds, calendar dates, SYSTEMTIME and FILETIME, and implements the
 * Windows time calls on top. Dates pass through a count of days from 1 January 1970, which may be
 * negative. GetSystemTime and GetLocalTime read the replaceable current clock, while the two
 * FILETIME conversions depend on their arguments alone.
 */
#include "platform/system/clock.h"

namespace platform::system {
namespace {

// Plain division rounds toward zero; this rounds down, so with a positive divisor the remainder is
// never negative. FloorDiv(-1, 1000) is -1, not 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

FixedClock::FixedClock() { SetLocal(2026, 1, 1, 12, 0, 0); }

void FixedClock::SetLocal(int year, int month, int day, int hour, int minute, int second) {
  // The fields are local time, so the offset is subtracted: 12:00 at an offset of 3600 seconds is
  // stored as 11:00 UTC.
  std::int64_t local = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  utcMs_ = (local - offset_) * 1000;
}

// Howard Hinnant's days-from-civil algorithm (proleptic Gregorian calendar).
std::int64_t DaysFromCivil(int year, int month, int day) {
  // Years start in March here, which puts the leap day last. 1 January 1970 gives y 1969, era 4,
  // yoe 369, doy 306 and doe 135080, and 4 * 146097 + 135080 - 719468 is 0.
  std::int64_t y = year - (month <= 2 ? 1 : 0);
  const std::int64_t era = FloorDiv(y, 400);
  const std::int64_t yoe = y - era * 400;
  const std::int64_t mp = (month + 9) % 12;
  const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(std::int64_t days, int& year, int& month, int& day) {
  days += 719468;
  const std::int64_t era = FloorDiv(days, 146097);
  const std::int64_t doe = days - era * 146097;
  // The corrections remove leap days before the division. The last day of an era, doe 146096,
  // becomes 145999 and gives year 399; undivided by them it would give 400.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

SYSTEMTIME SystemTimeFromUnixMilliseconds(std::int64_t ms) {
  // Rounding down keeps the fields in range before 1970: -1 ms is second -1 and 999 ms, that is
  // 23:59:59.999 on 31 December 1969.
  std::int64_t seconds = FloorDiv(ms, 1000);
  const std::int64_t millis = ms - seconds * 1000;
  const std::int64_t days = FloorDiv(seconds, 86400);
  const std::int64_t rest = seconds - days * 86400;
  int y = 0, m = 0, d = 0;
  CivilFromDays(days, y, m, d);
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(m);
  st.wDay = static_cast<WORD>(d);
  // 1 January 1970 was a Thursday; Sunday is 0.
  st.wDayOfWeek = static_cast<WORD>(((days % 7) + 11) % 7);
  st.wHour = static_cast<WORD>(rest / 3600);
  st.wMinute = static_cast<WORD>((rest / 60) % 60);
  st.wSecond = static_cast<WORD>(rest % 60);
  st.wMilliseconds = static_cast<WORD>(millis);
  return st;
}

}  // namespace platform::system

using namespace platform::system;

void GetSystemTime(LPSYSTEMTIME lpSystemTime) {
  if (lpSystemTime == nullptr) return;
  *lpSystemTime = SystemTimeFromUnixMilliseconds(CurrentClock().NowUtcMilliseconds());
}

void GetLocalTime(LPSYSTEMTIME lpSystemTime) {
  if (lpSystemTime == nullptr) return;
  Clock& clock = CurrentClock();
  // One reading serves for both the time and its offset, so they belong to the same moment.
  const std::int64_t utc = clock.NowUtcMilliseconds();
  const std::int64_t offset = clock.UtcOffsetSeconds(utc / 1000);
  *lpSystemTime = SystemTimeFromUnixMilliseconds(utc + offset * 1000);
}

BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime) {
  // With the top bit set, the tick count would be negative as a signed 64-bit number.
  if (lpFileTime == nullptr || lpSystemTime == nullptr || (lpFileTime->dwHighDateTime & 0x80000000u) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lpSystemTime = SystemTimeFromUnixMilliseconds(UnixMillisecondsFromFileTime(*lpFileTime));
  return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, PFILETIME lpFileTime) {
  // wDayOfWeek is ignored. Years before 1601 are refused because a FILETIME counts from 1 January
  // 1601.
  if (st == nullptr || lpFileTime == nullptr || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
      st->wDay > 31 || st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59 || st->wMilliseconds > 999 ||
      st->wYear < 1601) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::int64_t days = DaysFromCivil(st->wYear, st->wMonth, st->wDay);
  const std::int64_t ms =
      ((days * 86400) + st->wHour * 3600 + st->wMinute * 60 + st->wSecond) * 1000 + st->wMilliseconds;
  *lpFileTime = FileTimeFromUnixMilliseconds(ms);
  return TRUE;
}
