#pragma once
// A hyperlink over a static control: a label the person sees and a target
// that a click (or the space bar when it has the focus) opens through the
// shell.

#include <string>

#include "platform/ui/atlwin.h"

class CHyperLink : public CWindowImpl<CHyperLink> {
 public:
  CHyperLink() = default;
  ~CHyperLink() override = default;

  BOOL SetLabel(LPCSTR lpstrLabel);
  BOOL SetHyperLink(LPCSTR lpstrLink);
  BOOL GetLabel(LPSTR lpstrBuffer, int nLength) const;
  BOOL GetHyperLink(LPSTR lpstrBuffer, int nLength) const;

  // Takes over a static control: it shows the label (the control's text
  // when no label was set, which is then also the target) and takes clicks.
  BOOL SubclassWindow(HWND hWnd);
  // Opens the target; true when the shell accepted it.
  bool Navigate();
  bool IsVisited() const { return m_bVisited; }

  BEGIN_MSG_MAP(CHyperLink)
    MESSAGE_HANDLER(WM_NCHITTEST, OnNcHitTest)
    MESSAGE_HANDLER(WM_GETDLGCODE, OnGetDlgCode)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
    MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
    MESSAGE_HANDLER(WM_CHAR, OnChar)
    MESSAGE_HANDLER(WM_SETCURSOR, OnSetCursor)
  END_MSG_MAP()

  LRESULT OnNcHitTest(UINT, WPARAM, LPARAM, BOOL&) { return HTCLIENT; }
  LRESULT OnGetDlgCode(UINT, WPARAM, LPARAM, BOOL&) { return DLGC_WANTCHARS; }
  LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnChar(UINT, WPARAM wParam, LPARAM, BOOL& bHandled);
  LRESULT OnSetCursor(UINT, WPARAM, LPARAM, BOOL&) { return TRUE; }

 private:
  std::string m_label;
  std::string m_link;
  bool m_bHasLabel = false;
  bool m_bHasLink = false;
  bool m_bVisited = false;
  bool m_bPressed = false;
};
