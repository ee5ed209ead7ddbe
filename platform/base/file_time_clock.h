#pragma once
// The clock in file-time terms: the current time as a FILETIME, and the
// conversions between file times, Unix times and local file times. The time
// source is replaceable so that tests can set the clock to any moment and
// move it; every time function of the platform reads the same source.

#include <cstdint>

#include "platform/base/win_types.h"

void GetSystemTimeAsFileTime(PFILETIME lpSystemTimeAsFileTime);
BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, PFILETIME lpLocalFileTime);
BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, PFILETIME lpFileTime);

namespace platform {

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

// A FILETIME as one number of 100 ns ticks since 1 January 1601, and back.
std::uint64_t FileTimeTicks(const FILETIME& ft);
FILETIME FileTimeFromTicks(std::uint64_t ticks);
// The ticks of a Unix time (a file's modification time); 0 for a time
// before 1601.
std::uint64_t FileTimeTicksFromUnix(std::int64_t seconds, long nanoseconds);

std::int64_t UnixMillisecondsFromFileTime(const FILETIME& ft);
FILETIME FileTimeFromUnixMilliseconds(std::int64_t ms);

}  // namespace platform
