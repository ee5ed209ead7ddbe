/*
 * Makes the toolbar as a child during its own WM_CREATE, so both windows exist once Create
 * returns.
 */
#include "toolbar/morvidextb_reflectionwnd.h"

namespace {

constexpr DWORD kToolbarStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP | CCS_TOP | CCS_NORESIZE |
                                CCS_NOPARENTALIGN | CCS_NODIVIDER | TBSTYLE_TOOLTIPS | TBSTYLE_WRAPABLE |
                                TBSTYLE_FLAT | TBSTYLE_LIST | TBSTYLE_CUSTOMERASE | TBSTYLE_TRANSPARENT;
static_assert(kToolbarStyle == 0x5401BB4D);

}  // namespace

// The toolbar member outlives this body, so a toolbar still parented here loses its window while
// its image list exists.
CMorvidexTB_ReflectionWnd::~CMorvidexTB_ReflectionWnd() {
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) DestroyWindow();
}

LRESULT CMorvidexTB_ReflectionWnd::OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
  RECT rc{};
  GetClientRect(&rc);
  m_wndToolbar.Create(m_hWnd, rc, nullptr, kToolbarStyle, 0, 0U);
  return 0;
}
