#pragma once
// Local and universal time as calendar dates, on the platform's clock
// (platform/base/file_time_clock.h), and the clock that tests set.

#include <cstdint>

#include "platform/base/file_time_clock.h"
#include "platform/base/win_types.h"

void GetLocalTime(LPSYSTEMTIME lpSystemTime);
void GetSystemTime(LPSYSTEMTIME lpSystemTime);
BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime);
BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, PFILETIME lpFileTime);

namespace platform::system {

// The one time source of the platform, under the system's names.
using platform::Clock;
using platform::CurrentClock;
using platform::FileTimeFromUnixMilliseconds;
using platform::SetClock;
using platform::SystemClock;
using platform::UnixMillisecondsFromFileTime;

// A clock that stands still until it is set or advanced.
class FixedClock : public Clock {
 public:
  // Starts at 1 January 2026, 12:00:00 local time, with local time = UTC.
  FixedClock();
  void SetLocal(int year, int month, int day, int hour, int minute, int second);
  void SetUtcOffset(std::int64_t seconds) { offset_ = seconds; }
  void Advance(std::int64_t seconds) { utcMs_ += seconds * 1000; }
  std::int64_t NowUtcMilliseconds() override { return utcMs_; }
  std::int64_t UtcOffsetSeconds(std::int64_t) override { return offset_; }

 private:
  std::int64_t utcMs_ = 0;
  std::int64_t offset_ = 0;
};

// Calendar arithmetic shared by the time functions.
std::int64_t DaysFromCivil(int year, int month, int day);
void CivilFromDays(std::int64_t days, int& year, int& month, int& day);
SYSTEMTIME SystemTimeFromUnixMilliseconds(std::int64_t ms);

}  // namespace platform::system
