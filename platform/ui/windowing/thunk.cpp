/*
 * Gives each bound object a plain window procedure of its own, drawn from a table of 2048 template
 * functions in which function N reads slot N for its target and object. ProcThunk takes a slot on
 * its first Init, and its destructor empties the slot and returns it to the pool. A separate
 * per-thread stack carries an object under creation to its window's first message.
 */
#include "platform/ui/windowing/thunk.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <utility>
#include <vector>

namespace platform::ui {
namespace {

constexpr int kSlots = 2048;

struct Slot {
  ProcThunk::Target target = nullptr;
  void* object = nullptr;
};

Slot g_slots[kSlots];

template <int N>
LRESULT SlotProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  const Slot& slot = g_slots[N];
  // A window that outlived its object gets the default processing.
  if (slot.target == nullptr) return DefWindowProcA(h, msg, wParam, lParam);
  return slot.target(slot.object, h, msg, wParam, lParam);
}

template <int... N>
constexpr auto MakeTable(std::integer_sequence<int, N...>) {
  return std::array<WNDPROC, sizeof...(N)>{&SlotProc<N>...};
}

struct Pool {
  // Freed slots are reused last, so that a stale procedure stays harmless
  // for as long as possible.
  std::deque<int> free;
  int inUse = 0;
  Pool() {
    for (int i = 0; i < kSlots; ++i) free.push_back(i);
  }
};

Pool& P() {
  static Pool pool;
  return pool;
}

const auto kTable = MakeTable(std::make_integer_sequence<int, kSlots>{});

}  // namespace

ProcThunk::~ProcThunk() {
  if (slot_ < 0) return;
  // Emptied before the number goes back to the pool, so a window still using this procedure falls
  // through to DefWindowProcA.
  g_slots[slot_] = Slot{};
  P().free.push_back(slot_);
  P().inUse--;
}

void ProcThunk::Init(Target target, void* object) {
  // A repeated Init keeps its slot and only rebinds it, so a procedure already handed out stays
  // valid.
  if (slot_ < 0) {
    Pool& pool = P();
    if (pool.free.empty()) {
      std::fprintf(stderr, "window library: more than %d windows with objects at once\n", kSlots);
      std::abort();
    }
    slot_ = pool.free.front();
    pool.free.pop_front();
    pool.inUse++;
    proc_ = kTable[static_cast<std::size_t>(slot_)];
  }
  g_slots[slot_] = Slot{target, object};
}

int ProcThunk::InUse() { return P().inUse; }

namespace {
std::vector<void*>& Creating() {
  thread_local std::vector<void*> objects;
  return objects;
}
}  // namespace

void PushCreatingObject(void* object) { Creating().push_back(object); }

void* TakeCreatingObject() {
  auto& objects = Creating();
  if (objects.empty()) return nullptr;
  // Last in, first out: when creations nest, the inner window takes its own object.
  void* object = objects.back();
  objects.pop_back();
  return object;
}

void DiscardCreatingObject(void* object) {
  auto& objects = Creating();
  for (auto it = objects.begin(); it != objects.end(); ++it) {
    if (*it == object) {
      objects.erase(it);
      return;
    }
  }
}

}  // namespace platform::ui
