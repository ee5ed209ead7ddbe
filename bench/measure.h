#pragma once
// Timing a call beside its floor and printing the figure:
//   name  value  floor  ratio  goal  ok/MISS  note
// with times in milliseconds, each the median of several repetitions. The
// run counts the figures that missed their goal and the failures (a call or
// a floor that did not do its job).

#include <cstddef>
#include <functional>
#include <string>

namespace bench {

struct Timing {
  double value = 0;
  double floor = 0;
};

// Runs the measured call and its floor `reps` times, one after the other so
// that both see the same state of the machine; `prepare` (not timed) runs
// before each of them.
Timing Measure(int reps, const std::function<void()>& prepare, const std::function<void()>& call,
               const std::function<void()>& floor);

void Fail(const std::string& what);
int Misses();
int Failures();

void PrintHeader();
void PrintFigure(const std::string& name, const Timing& t, double goal, const std::string& note = "");
// A line for a figure held to a time of its own (its goal in milliseconds),
// with its floor beside it for scale.
void PrintWithin(const std::string& name, const Timing& t, double goalMs, const std::string& note);
// A plain line for a figure that is a ratio of its own, not a time.
void PrintRatio(const std::string& name, double value, double floor, double goal, const std::string& note);
// A line that is no figure.
void PrintNote(const std::string& text);

std::string Megabytes(std::size_t bytes);

}  // namespace bench
