#include "database/user_ids.h"

#include <mutex>
#include <random>

namespace user_ids {
namespace {

// Misses in a row before the draw is made among the free IDs; with one ID in
// a hundred free this is reached once in some ten thousand draws.
constexpr int kMaxMisses = 1000;

std::mutex& SourceMutex() {
  static std::mutex m;
  return m;
}

RandomSource& CurrentSource() {
  static RandomSource source;
  return source;
}

unsigned DefaultDraw() {
  static std::mt19937 generator{std::random_device{}()};
  return static_cast<unsigned>(generator());
}

}  // namespace

void SetRandomSource(RandomSource source) {
  std::lock_guard<std::mutex> lock(SourceMutex());
  CurrentSource() = std::move(source);
}

unsigned Draw() {
  std::lock_guard<std::mutex> lock(SourceMutex());
  return CurrentSource() ? CurrentSource()() : DefaultDraw();
}

void TakenIds::MarkText(const char* text) {
  if (text == nullptr) return;
  // Only the exact texts SetUserId writes ("%d", no sign or leading zeros).
  if (*text < '1' || *text > '9') return;
  int value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return;
    value = value * 10 + (*p - '0');
    if (value > kMaxUserId) return;
  }
  if (!taken_[value]) {
    taken_[value] = true;
    ++count_;
  }
}

bool ChooseFreeId(const TakenIds& taken, int& id) {
  if (taken.FreeCount() == 0) return false;
  for (int miss = 0; miss < kMaxMisses; ++miss) {
    const int candidate = static_cast<int>(Draw() % kMaxUserId) + 1;
    if (!taken.IsTaken(candidate)) {
      id = candidate;
      return true;
    }
  }
  int nth = static_cast<int>(Draw() % static_cast<unsigned>(taken.FreeCount()));
  for (int candidate = 1; candidate <= kMaxUserId; ++candidate) {
    if (taken.IsTaken(candidate)) continue;
    if (nth-- == 0) {
      id = candidate;
      return true;
    }
  }
  return false;
}

}  // namespace user_ids
