#pragma once
// The browser helpers of this process, found by their browser window; the
// keyboard hook and the toolbar know only a window. The table holds no
// references.

#include "platform/base/win_types.h"

class Cmorvidex;

constexpr int kBrowserHelperSlots = 200;

class CBrowserHelperTable {
 public:
  CBrowserHelperTable();
  ~CBrowserHelperTable();
  CBrowserHelperTable(const CBrowserHelperTable&) = delete;
  CBrowserHelperTable& operator=(const CBrowserHelperTable&) = delete;

  // 1 when the helper is in the table afterwards (in the lowest free slot,
  // or where it was), 0 when every slot is taken or there is no helper.
  int Add(Cmorvidex* helper);
  // Empties the lowest slot whose helper has this browser window: 1, or 0
  // when there is none.
  int RemoveByWindow(HWND hWnd);
  // Empties the slot of this very helper: 1, or 0 when it is not there.
  int Remove(const Cmorvidex* helper);
  // The helper of the lowest slot with this browser window; NULL for a NULL
  // window or when there is none.
  Cmorvidex* FindByWindow(HWND hWnd) const;
  bool IsEmpty() const;

 private:
  Cmorvidex* m_Slots[kBrowserHelperSlots];
};

extern CBrowserHelperTable g_BrowserHelpers;
