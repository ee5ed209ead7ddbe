/*
 * Checks the conversions between Unix times and FILETIME ticks of 100 ns, first as plain
 * arithmetic, then through the system's time calls with a clock of the test's own. The expected
 * values are offsets from the ticks of 1970, so that times before and after it can be read off
 * directly.
 */
#include "platform/base/file_time_clock.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using platform::FileTimeTicks;

// Ticks of 1970-01-01 00:00:00 UTC.
constexpr std::uint64_t kUnixEpoch = 116444736000000000ULL;

// Time stands still at `ms` and moves only when a test sets it, so exact ticks can be expected.
// The offset is the same for every time asked about.
class StoppedClock : public platform::Clock {
 public:
  std::int64_t NowUtcMilliseconds() override { return ms; }
  std::int64_t UtcOffsetSeconds(std::int64_t) override { return offset; }
  std::int64_t ms = 0;
  std::int64_t offset = 0;
};

TEST(FileTimeClock, UnixTimesBecomeTicks) {
  struct Case {
    std::int64_t seconds;
    long nanoseconds;
    std::uint64_t ticks;
  };
  // A time before 1601 gives 0 instead of wrapping round in the unsigned count. In the last case
  // 123456700 ns are 1234567 ticks.
  const Case cases[] = {
      {0, 0, kUnixEpoch},
      {1, 999, kUnixEpoch + 10000000 + 9},  // below 100 ns is cut
      {-1, 0, kUnixEpoch - 10000000},
      {-11644473600LL, 0, 0},  // 1601-01-01
      {-11644473601LL, 500000000, 0},  // before 1601
      {1577836800, 123456700, (1577836800ULL + 11644473600ULL) * 10000000ULL + 1234567},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(platform::FileTimeTicksFromUnix(c.seconds, c.nanoseconds), c.ticks);
    EXPECT_EQ(FileTimeTicks(platform::FileTimeFromTicks(c.ticks)), c.ticks);
  }
  // Each half has digits of its own, so swapped halves would show.
  const FILETIME split = platform::FileTimeFromTicks(0x0123456789ABCDEFULL);
  EXPECT_EQ(split.dwHighDateTime, 0x01234567u);
  EXPECT_EQ(split.dwLowDateTime, 0x89ABCDEFu);
}

TEST(FileTimeClock, MillisecondsRoundDownBothWays) {
  struct Case {
    std::int64_t ms;
    std::uint64_t ticks;
  };
  const Case cases[] = {{0, kUnixEpoch}, {1, kUnixEpoch + 10000}, {-1, kUnixEpoch - 10000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ms);
    EXPECT_EQ(FileTimeTicks(platform::FileTimeFromUnixMilliseconds(c.ms)), c.ticks);
    EXPECT_EQ(platform::UnixMillisecondsFromFileTime(platform::FileTimeFromTicks(c.ticks)), c.ms);
  }
  // A time between two milliseconds belongs to the earlier one, before 1970 too.
  EXPECT_EQ(platform::UnixMillisecondsFromFileTime(platform::FileTimeFromTicks(kUnixEpoch - 1)), -1);
  // 9999 ticks are one short of a millisecond, so they still count as 0.
  EXPECT_EQ(platform::UnixMillisecondsFromFileTime(platform::FileTimeFromTicks(kUnixEpoch + 9999)), 0);
}

// The clock that is set drives the current time and the local conversions.
TEST(FileTimeClock, SetClockDrivesFileTimes) {
  StoppedClock clock;
  clock.ms = 1000;
  clock.offset = 3600;
  platform::SetClock(&clock);
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  EXPECT_EQ(FileTimeTicks(now), kUnixEpoch + 1000 * 10000);
  FILETIME local{};
  ASSERT_TRUE(FileTimeToLocalFileTime(&now, &local));
  // The offset is in seconds and the clock in milliseconds: 1000 + 3600000 ms, at 10000 ticks
  // each.
  EXPECT_EQ(FileTimeTicks(local), kUnixEpoch + (1000 + 3600 * 1000) * 10000ULL);
  FILETIME back{};
  ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
  EXPECT_EQ(FileTimeTicks(back), FileTimeTicks(now));
  EXPECT_FALSE(FileTimeToLocalFileTime(nullptr, &local));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // `clock` is a local of this test, so the machine's clock is put back before it goes.
  platform::SetClock(nullptr);
  EXPECT_EQ(&platform::CurrentClock(), &platform::SystemClock());
  GetSystemTimeAsFileTime(&now);
  EXPECT_GT(FileTimeTicks(now), kUnixEpoch + 1000 * 10000) << "the machine's clock again";
}

}  // namespace
