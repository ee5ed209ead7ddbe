#pragma once
// User IDs: decimal texts of 1 to 100000, each held by one user at most.
// The random source behind new IDs can be replaced, so that tests can make
// the draws they need.

#include <functional>
#include <vector>

namespace user_ids {

constexpr int kMaxUserId = 100000;

using RandomSource = std::function<unsigned()>;

// Replaces the source of draws for the whole process; an empty function
// restores the default generator.
void SetRandomSource(RandomSource source);

// One draw of the current source.
unsigned Draw();

// Which IDs are taken: taken[id] for id 1 to kMaxUserId.
class TakenIds {
 public:
  TakenIds() : taken_(kMaxUserId + 1, false) {}
  // Texts that are not an ID of the range are ignored: no draw can give them.
  void MarkText(const char* text);
  bool IsTaken(int id) const { return id >= 1 && id <= kMaxUserId && taken_[id]; }
  int FreeCount() const { return kMaxUserId - count_; }

 private:
  std::vector<bool> taken_;
  int count_ = 0;
};

// Draws r and takes r mod 100000 + 1, again while that ID is taken; after
// many misses in a row the ID is drawn among the free ones instead, so the
// draw always ends. False when no ID is free.
bool ChooseFreeId(const TakenIds& taken, int& id);

}  // namespace user_ids
