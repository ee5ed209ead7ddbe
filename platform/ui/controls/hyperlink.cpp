/*
 * Keeps a label and a target for a static control and passes the target to the shell on a click or
 * a key press. Values set before SubclassWindow are kept there, and only missing ones are filled
 * in from the control. The mouse and key handlers all end in Navigate, which also records the
 * visit.
 */
#include "platform/ui/controls/hyperlink.h"

#include <cstring>

#include "platform/ui/windowing/keys.h"
#include "platform/ui/services/shell.h"

namespace {

// The length must exceed the text size to leave room for the terminator: "abc" needs 4. With 3 the
// result is FALSE and the buffer stays untouched.
BOOL CopyOut(const std::string& text, LPSTR buffer, int length) {
  if (buffer == nullptr || length <= static_cast<int>(text.size())) return FALSE;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return TRUE;
}

}  // namespace

BOOL CHyperLink::SetLabel(LPCSTR lpstrLabel) {
  m_label = lpstrLabel != nullptr ? lpstrLabel : "";
  // An empty string counts as a label, while null makes SubclassWindow take the control's text.
  m_bHasLabel = lpstrLabel != nullptr;
  if (m_hWnd != nullptr) SetWindowText(m_label.c_str());
  return TRUE;
}

BOOL CHyperLink::SetHyperLink(LPCSTR lpstrLink) {
  m_link = lpstrLink != nullptr ? lpstrLink : "";
  m_bHasLink = lpstrLink != nullptr;
  return TRUE;
}

BOOL CHyperLink::GetLabel(LPSTR lpstrBuffer, int nLength) const { return CopyOut(m_label, lpstrBuffer, nLength); }

BOOL CHyperLink::GetHyperLink(LPSTR lpstrBuffer, int nLength) const { return CopyOut(m_link, lpstrBuffer, nLength); }

BOOL CHyperLink::SubclassWindow(HWND hWnd) {
  if (!CWindowImpl<CHyperLink>::SubclassWindow(hWnd)) return FALSE;
  if (!m_bHasLabel) {
    CString text;
    GetWindowText(text);
    m_label = text.str();
    m_bHasLabel = true;
  }
  if (!m_bHasLink) {
    m_link = m_label;
    m_bHasLink = true;
  }
  SetWindowText(m_label.c_str());
  ModifyStyle(0, SS_NOTIFY);
  return TRUE;
}

bool CHyperLink::Navigate() {
  const HINSTANCE result = ShellExecuteA(nullptr, "open", m_link.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  // ShellExecute reports success with a value above 32; lower values are error codes.
  const bool opened = reinterpret_cast<std::intptr_t>(result) > 32;
  if (opened) m_bVisited = true;
  return opened;
}

LRESULT CHyperLink::OnLButtonDown(UINT, WPARAM, LPARAM, BOOL&) {
  SetFocus();
  m_bPressed = true;
  return 0;
}

LRESULT CHyperLink::OnLButtonUp(UINT, WPARAM, LPARAM, BOOL&) {
  if (m_bPressed) {
    m_bPressed = false;
    Navigate();
  }
  return 0;
}

LRESULT CHyperLink::OnChar(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
  if (wParam == VK_RETURN || wParam == VK_SPACE) {
    Navigate();
  } else {
    bHandled = FALSE;
  }
  return 0;
}
