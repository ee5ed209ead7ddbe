#pragma once
// Window procedures bound to objects. The window library's classes give each
// object a procedure of its own, so that a window's procedure (and every
// procedure it chains to) finds its object without looking the window up.
// The procedures come from a fixed pool of distinct functions.

#include "platform/ui/windowing/window.h"

namespace platform::ui {

class ProcThunk {
 public:
  using Target = LRESULT (*)(void* object, HWND, UINT, WPARAM, LPARAM);

  ProcThunk() = default;
  ~ProcThunk();
  ProcThunk(const ProcThunk&) = delete;
  ProcThunk& operator=(const ProcThunk&) = delete;

  // Binds the procedure to target(object, ...), taking a procedure from the
  // pool on first use.
  void Init(Target target, void* object);
  WNDPROC GetWNDPROC() const { return proc_; }

  // Procedures of the pool in use (for tests).
  static int InUse();

 private:
  int slot_ = -1;
  WNDPROC proc_ = nullptr;
};

// The object whose window is being created: the window library registers it
// before it creates the window, and the window's first message takes it.
void PushCreatingObject(void* object);
void* TakeCreatingObject();
// Forgets the object when creation failed before the window took it.
void DiscardCreatingObject(void* object);

}  // namespace platform::ui
