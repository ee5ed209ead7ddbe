#pragma once
// Local and universal time. The time source is replaceable so that tests can
// set the clock to any moment and move it.

#include <cstdint>
#include <memory>

#include "platform/base/win_types.h"

void GetLocalTime(LPSYSTEMTIME lpSystemTime);
void GetSystemTime(LPSYSTEMTIME lpSystemTime);
void GetSystemTimeAsFileTime(PFILETIME lpSystemTimeAsFileTime);
BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, PFILETIME lpLocalFileTime);
BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, PFILETIME lpFileTime);
BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime);
BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, PFILETIME lpFileTime);

namespace platform::system {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since 1 January 1970, UTC.
  virtual std::int64_t NowUtcMilliseconds() = 0;
  // Local time minus UTC, in seconds, at the given UTC moment.
  virtual std::int64_t UtcOffsetSeconds(std::int64_t utcSeconds) = 0;
};

// The clock of the machine, with the time zone of the process.
Clock& SystemClock();

// Replaces the time source; nullptr returns to the machine's clock. The
// caller keeps ownership.
void SetClock(Clock* clock);
Clock& CurrentClock();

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
std::int64_t UnixMillisecondsFromFileTime(const FILETIME& ft);
FILETIME FileTimeFromUnixMilliseconds(std::int64_t ms);

}  // namespace platform::system
