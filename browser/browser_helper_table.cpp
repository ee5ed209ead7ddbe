#include "browser/browser_helper_table.h"

#include "browser/morvidex.h"

// Built when the module loads; it lives until the module goes.
CBrowserHelperTable g_BrowserHelpers;

CBrowserHelperTable::CBrowserHelperTable() : m_Slots{} {}

CBrowserHelperTable::~CBrowserHelperTable() = default;

int CBrowserHelperTable::Add(Cmorvidex* helper) {
  // An empty slot is not a helper.
  if (helper == nullptr) return 0;
  // The scan goes on past a free slot to catch duplicates: with slot 0 empty and the helper in
  // slot 3, nothing is written.
  int free = -1;
  for (int i = 0; i < kBrowserHelperSlots; ++i) {
    if (m_Slots[i] == helper) return 1;
    if (m_Slots[i] == nullptr && free == -1) free = i;
  }
  if (free == -1) return 0;
  m_Slots[free] = helper;
  return 1;
}

int CBrowserHelperTable::RemoveByWindow(HWND hWnd) {
  for (auto& slot : m_Slots) {
    if (slot != nullptr && slot->m_hWndBrowser == hWnd) {
      slot = nullptr;
      return 1;
    }
  }
  return 0;
}

int CBrowserHelperTable::Remove(const Cmorvidex* helper) {
  for (auto& slot : m_Slots) {
    if (helper != nullptr && slot == helper) {
      slot = nullptr;
      return 1;
    }
  }
  return 0;
}

Cmorvidex* CBrowserHelperTable::FindByWindow(HWND hWnd) const {
  if (hWnd == nullptr) return nullptr;
  for (Cmorvidex* slot : m_Slots) {
    if (slot != nullptr && slot->m_hWndBrowser == hWnd) return slot;
  }
  return nullptr;
}

bool CBrowserHelperTable::IsEmpty() const {
  for (const Cmorvidex* slot : m_Slots) {
    if (slot != nullptr) return false;
  }
  return true;
}
