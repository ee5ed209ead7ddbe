#include "platform/base/file_time_clock.h"

#include <chrono>
#include <ctime>

namespace platform {
namespace {

// 100 ns intervals between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kFileTimeEpochOffset = 116444736000000000LL;
constexpr std::int64_t kTicksPerSecond = 10000000;

class MachineClock final : public Clock {
 public:
  std::int64_t NowUtcMilliseconds() override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  }
  std::int64_t UtcOffsetSeconds(std::int64_t utcSeconds) override {
    std::time_t t = static_cast<std::time_t>(utcSeconds);
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr) return 0;
    return local.tm_gmtoff;
  }
};

Clock* g_clock = nullptr;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

Clock& SystemClock() {
  static MachineClock clock;
  return clock;
}

void SetClock(Clock* clock) { g_clock = clock; }
Clock& CurrentClock() { return g_clock != nullptr ? *g_clock : SystemClock(); }

std::uint64_t FileTimeTicks(const FILETIME& ft) {
  return (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

FILETIME FileTimeFromTicks(std::uint64_t ticks) {
  FILETIME ft{};
  ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return ft;
}

std::uint64_t FileTimeTicksFromUnix(std::int64_t seconds, long nanoseconds) {
  const std::int64_t since1601 = seconds + kFileTimeEpochOffset / kTicksPerSecond;
  if (since1601 < 0) return 0;
  return static_cast<std::uint64_t>(since1601) * kTicksPerSecond + static_cast<std::uint64_t>(nanoseconds / 100);
}

std::int64_t UnixMillisecondsFromFileTime(const FILETIME& ft) {
  return FloorDiv(static_cast<std::int64_t>(FileTimeTicks(ft)) - kFileTimeEpochOffset, 10000);
}

FILETIME FileTimeFromUnixMilliseconds(std::int64_t ms) {
  return FileTimeFromTicks(static_cast<std::uint64_t>(ms * 10000 + kFileTimeEpochOffset));
}

}  // namespace platform

using platform::CurrentClock;
using platform::FileTimeFromUnixMilliseconds;
using platform::UnixMillisecondsFromFileTime;

void GetSystemTimeAsFileTime(PFILETIME lpSystemTimeAsFileTime) {
  if (lpSystemTimeAsFileTime == nullptr) return;
  *lpSystemTimeAsFileTime = FileTimeFromUnixMilliseconds(CurrentClock().NowUtcMilliseconds());
}

BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, PFILETIME lpLocalFileTime) {
  if (lpFileTime == nullptr || lpLocalFileTime == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::int64_t utc = UnixMillisecondsFromFileTime(*lpFileTime);
  const std::int64_t offset = CurrentClock().UtcOffsetSeconds(utc / 1000);
  *lpLocalFileTime = FileTimeFromUnixMilliseconds(utc + offset * 1000);
  return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, PFILETIME lpFileTime) {
  if (lpFileTime == nullptr || lpLocalFileTime == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::int64_t local = UnixMillisecondsFromFileTime(*lpLocalFileTime);
  const std::int64_t offset = CurrentClock().UtcOffsetSeconds(local / 1000);
  *lpFileTime = FileTimeFromUnixMilliseconds(local - offset * 1000);
  return TRUE;
}
