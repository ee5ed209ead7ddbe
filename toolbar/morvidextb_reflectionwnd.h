#pragma once
// The band's invisible window under the band site's window. It makes the
// toolbar window as its child, and so stays the target of the toolbar's
// commands and notifications after the browser has moved the toolbar into
// its toolbar area; it hands them on to the toolbar window object.

#include "platform/ui/atlwin.h"
#include "toolbar/morvidextb_toolbarwnd.h"

class CMorvidexTB_ReflectionWnd : public CWindowImpl<CMorvidexTB_ReflectionWnd> {
 public:
  CMorvidexTB_ReflectionWnd() = default;
  ~CMorvidexTB_ReflectionWnd() override;
  CMorvidexTB_ReflectionWnd(const CMorvidexTB_ReflectionWnd&) = delete;
  CMorvidexTB_ReflectionWnd& operator=(const CMorvidexTB_ReflectionWnd&) = delete;

  BEGIN_MSG_MAP(CMorvidexTB_ReflectionWnd)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    CHAIN_MSG_MAP_MEMBER(m_wndToolbar)
  END_MSG_MAP()

  LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

  CMorvidexTB_ToolbarWnd& GetToolbar() { return m_wndToolbar; }

  CMorvidexTB_ToolbarWnd m_wndToolbar;
};
