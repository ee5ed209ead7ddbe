#include "bench/measure.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int g_misses = 0;
int g_failures = 0;

constexpr const char* kLineFormat = "%-36s %12.3f %12.3f %8.2f %8.2f  %-4s %s\n";

}  // namespace

Timing Measure(int reps, const std::function<void()>& prepare, const std::function<void()>& call,
               const std::function<void()>& floor) {
  std::vector<double> values;
  std::vector<double> floors;
  // One round first that is not counted, so that neither side pays for
  // caches the other has warmed.
  prepare();
  call();
  prepare();
  floor();
  for (int i = 0; i < reps; ++i) {
    prepare();
    auto start = Clock::now();
    call();
    values.push_back(Milliseconds(Clock::now() - start));
    prepare();
    start = Clock::now();
    floor();
    floors.push_back(Milliseconds(Clock::now() - start));
  }
  return {Median(values), Median(floors)};
}

void Fail(const std::string& what) {
  ++g_failures;
  std::fprintf(stderr, "bench: %s\n", what.c_str());
}

int Misses() { return g_misses; }
int Failures() { return g_failures; }

void PrintHeader() {
  std::printf("%-36s %12s %12s %8s %8s  %s\n", "name", "value(ms)", "floor(ms)", "ratio", "goal", "");
}

void PrintRatio(const std::string& name, double value, double floor, double goal, const std::string& note) {
  const double ratio = floor > 0 ? value / floor : 0;
  const bool ok = ratio <= goal;
  if (!ok) ++g_misses;
  std::printf(kLineFormat, name.c_str(), value, floor, ratio, goal, ok ? "ok" : "MISS", note.c_str());
  std::fflush(stdout);
}

void PrintFigure(const std::string& name, const Timing& t, double goal, const std::string& note) {
  PrintRatio(name, t.value, t.floor, goal, note);
}

void PrintWithin(const std::string& name, const Timing& t, double goalMs, const std::string& note) {
  const double ratio = t.floor > 0 ? t.value / t.floor : 0;
  const bool ok = t.value <= goalMs;
  if (!ok) ++g_misses;
  std::printf(kLineFormat, name.c_str(), t.value, t.floor, ratio, goalMs, ok ? "ok" : "MISS", note.c_str());
  std::fflush(stdout);
}

void PrintNote(const std::string& text) {
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

std::string Megabytes(std::size_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  return text;
}

}  // namespace bench
