#pragma once
// Date-time and time-span types of the object library: a local date and time
// with a validity status, and a signed span between two of them.

#include <compare>
#include <cstdint>

#include "platform/base/win_types.h"

class COleDateTimeSpan {
 public:
  enum DateTimeSpanStatus { valid = 0, invalid = 1, null = 2 };

  COleDateTimeSpan() = default;
  COleDateTimeSpan(long days, int hours, int minutes, int seconds) { SetDateTimeSpan(days, hours, minutes, seconds); }

  void SetDateTimeSpan(long days, int hours, int minutes, int seconds) {
    seconds_ = static_cast<std::int64_t>(days) * 86400 + static_cast<std::int64_t>(hours) * 3600 +
               static_cast<std::int64_t>(minutes) * 60 + seconds;
    status_ = valid;
  }
  static COleDateTimeSpan FromSeconds(std::int64_t seconds) {
    COleDateTimeSpan s;
    s.seconds_ = seconds;
    return s;
  }
  DateTimeSpanStatus GetStatus() const { return status_; }
  std::int64_t GetTotalSeconds() const { return seconds_; }
  double GetTotalMinutes() const { return static_cast<double>(seconds_) / 60.0; }
  double GetTotalHours() const { return static_cast<double>(seconds_) / 3600.0; }
  long GetDays() const { return static_cast<long>(seconds_ / 86400); }
  long GetHours() const { return static_cast<long>((seconds_ / 3600) % 24); }
  long GetMinutes() const { return static_cast<long>((seconds_ / 60) % 60); }
  long GetSeconds() const { return static_cast<long>(seconds_ % 60); }

  friend bool operator==(const COleDateTimeSpan& a, const COleDateTimeSpan& b) = default;
  friend auto operator<=>(const COleDateTimeSpan& a, const COleDateTimeSpan& b) { return a.seconds_ <=> b.seconds_; }

 private:
  std::int64_t seconds_ = 0;
  DateTimeSpanStatus status_ = valid;
};

class COleDateTime {
 public:
  enum DateTimeStatus { valid = 0, invalid = 1, null = 2 };

  // The zero date; GetCurrentTime gives "now".
  COleDateTime() = default;
  COleDateTime(int year, int month, int day, int hour, int minute, int second) {
    SetDateTime(year, month, day, hour, minute, second);
  }
  explicit COleDateTime(const SYSTEMTIME& st) {
    SetDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
  }

  // The current local time of the platform's clock.
  static COleDateTime GetCurrentTime();

  // Sets the date and time; out-of-range parts (year outside 100 to 9999,
  // month outside 1 to 12, day outside 1 to 31, hour outside 0 to 23, minute
  // or second outside 0 to 59) make it invalid. A day beyond the end of its
  // month is invalid too. Returns 0 when valid, 1 when not.
  int SetDateTime(int year, int month, int day, int hour, int minute, int second);

  DateTimeStatus GetStatus() const { return status_; }
  void SetStatus(DateTimeStatus status) { status_ = status; }

  int GetYear() const;
  int GetMonth() const;
  int GetDay() const;
  int GetHour() const;
  int GetMinute() const;
  int GetSecond() const;
  bool GetAsSystemTime(SYSTEMTIME& st) const;

  // Seconds since 1 January 1970 of this local time read as if it were UTC.
  std::int64_t LocalSeconds() const { return seconds_; }

  friend COleDateTimeSpan operator-(const COleDateTime& a, const COleDateTime& b) {
    return COleDateTimeSpan::FromSeconds(a.seconds_ - b.seconds_);
  }
  friend COleDateTime operator+(const COleDateTime& a, const COleDateTimeSpan& s) {
    COleDateTime r = a;
    r.seconds_ += s.GetTotalSeconds();
    return r;
  }
  friend bool operator==(const COleDateTime& a, const COleDateTime& b) { return a.seconds_ == b.seconds_; }
  friend auto operator<=>(const COleDateTime& a, const COleDateTime& b) { return a.seconds_ <=> b.seconds_; }

 private:
  std::int64_t seconds_ = 0;
  DateTimeStatus status_ = valid;
};
