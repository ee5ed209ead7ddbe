/*
 * Checks a local date and time, stores it as one count of seconds, and splits that count back into
 * calendar parts. The getters and GetAsSystemTime each run Split anew, so no parts are cached. The
 * getters ignore the status, while GetAsSystemTime refuses anything not valid.
 */
#include "platform/com/atltime.h"

#include "platform/system/clock.h"

using platform::system::CivilFromDays;
using platform::system::DaysFromCivil;

namespace {
bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return (m == 2 && IsLeap(y)) ? 29 : kDays[m - 1];
}
}  // namespace

COleDateTime COleDateTime::GetCurrentTime() {
  SYSTEMTIME st{};
  GetLocalTime(&st);
  return COleDateTime(st);
}

int COleDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second) {
  // The month test must come before DaysInMonth, which indexes its table with month - 1. On
  // failure seconds_ keeps its earlier value.
  if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
      hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
    status_ = invalid;
    return status_;
  }
  seconds_ = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  status_ = valid;
  return status_;
}

namespace {
struct Parts {
  int y, mo, d, h, mi, s;
};
Parts Split(std::int64_t seconds) {
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  // Division truncates toward zero, so times before 1970 need a step back: -1 gives day 0 and rest
  // -1, which become day -1 and rest 86399, or 23:59:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  Parts p{};
  CivilFromDays(days, p.y, p.mo, p.d);
  p.h = static_cast<int>(rest / 3600);
  p.mi = static_cast<int>((rest / 60) % 60);
  p.s = static_cast<int>(rest % 60);
  return p;
}
}  // namespace

int COleDateTime::GetYear() const { return Split(seconds_).y; }
int COleDateTime::GetMonth() const { return Split(seconds_).mo; }
int COleDateTime::GetDay() const { return Split(seconds_).d; }
int COleDateTime::GetHour() const { return Split(seconds_).h; }
int COleDateTime::GetMinute() const { return Split(seconds_).mi; }
int COleDateTime::GetSecond() const { return Split(seconds_).s; }

bool COleDateTime::GetAsSystemTime(SYSTEMTIME& st) const {
  if (status_ != valid) return false;
  Parts p = Split(seconds_);
  // Zeroes the fields not set below, such as the milliseconds.
  st = SYSTEMTIME{};
  st.wYear = static_cast<WORD>(p.y);
  st.wMonth = static_cast<WORD>(p.mo);
  st.wDay = static_cast<WORD>(p.d);
  st.wHour = static_cast<WORD>(p.h);
  st.wMinute = static_cast<WORD>(p.mi);
  st.wSecond = static_cast<WORD>(p.s);
  return true;
}
