/*
 * Dispatches window and dialog messages to C++ objects through tables written with macros.
 * Creation pushes the object; a start procedure takes it at the first message, ties it to the
 * handle through a thunk and passes that message on, and later messages reach WindowProc or
 * DialogProc with the object. These call ProcessWindowMessage, which the map macros write, and
 * what the map leaves goes to the superclass procedure or back to the dialog's own. A nesting
 * counter holds back OnFinalMessage until the object's last running handler has returned.
 */
#pragma once
// The window library's classes that dialog and window classes build on:
// CWindow (a handle with the window operations), message maps
// (ProcessWindowMessage from BEGIN_MSG_MAP ... END_MSG_MAP), CWindowImpl
// for windows of a registered class or superclass and for subclassing an
// existing window, and CDialogImpl / CAxDialogImpl for modal dialogs from a
// template (enum { IDD = ... }).
//
//   class CAboutDlg : public CDialogImpl<CAboutDlg> {
//    public:
//     enum { IDD = 212 };
//     BEGIN_MSG_MAP(CAboutDlg)
//       MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
//       COMMAND_ID_HANDLER(IDOK, OnOK)
//     END_MSG_MAP()
//     LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) { CenterWindow(GetParent()); return TRUE; }
//     LRESULT OnOK(WORD, WORD wID, HWND, BOOL&) { EndDialog(wID); return 0; }
//   };
//   CAboutDlg dlg;
//   dlg.DoModal(::GetActiveWindow());

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/com/atlstr.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/services/dialog.h"
#include "platform/ui/services/dialog_resource.h"
#include "platform/ui/services/messagebox.h"
#include "platform/ui/windowing/thunk.h"
#include "platform/ui/windowing/window.h"

// A rectangle given by reference or by pointer.
class U_RECT {
 public:
  // Keeps the pointer and copies nothing, so the rectangle must live through the call that uses
  // it. Null is allowed: the Create functions put rcDefault in its place.
  U_RECT(LPRECT lpRect) : m_lpRect(lpRect) {}  // NOLINT: converts as the library's helper does
  U_RECT(RECT& rc) : m_lpRect(&rc) {}          // NOLINT
  LPRECT m_lpRect;
};

// A menu handle, or a child window's id.
class U_MENUorID {
 public:
  U_MENUorID(HMENU hMenu) : m_hMenu(hMenu) {}  // NOLINT
  // CreateWindowExA takes a child's id in its menu argument, so the number is widened to pointer
  // size and carried as an HMENU. The default arguments below write 0U, which selects this
  // constructor.
  U_MENUorID(UINT nID) : m_hMenu(reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID))) {}  // NOLINT
  HMENU m_hMenu;
};

// Holds a handle without owning it: there is no destructor, copies share the window, and a CWindow
// that goes out of scope leaves the window alone. Many methods pass m_hWnd to the global function
// of the same name; the leading :: is needed there because the member would otherwise hide it.
class CWindow {
 public:
  static inline RECT rcDefault = {CW_USEDEFAULT, CW_USEDEFAULT, 0, 0};
  HWND m_hWnd;

  CWindow(HWND hWnd = nullptr) : m_hWnd(hWnd) {}  // NOLINT
  CWindow& operator=(HWND hWnd) {
    m_hWnd = hWnd;
    return *this;
  }
  operator HWND() const { return m_hWnd; }  // NOLINT

  static LPCSTR GetWndClassName() { return nullptr; }

  void Attach(HWND hWndNew) { m_hWnd = hWndNew; }
  HWND Detach() {
    HWND h = m_hWnd;
    m_hWnd = nullptr;
    return h;
  }

  HWND Create(LPCSTR lpstrWndClass, HWND hWndParent, U_RECT rect = nullptr, LPCSTR szWindowName = nullptr,
              DWORD dwStyle = 0, DWORD dwExStyle = 0, U_MENUorID MenuOrID = 0U, LPVOID lpCreateParam = nullptr) {
    if (rect.m_lpRect == nullptr) rect.m_lpRect = &rcDefault;
    m_hWnd = ::CreateWindowExA(dwExStyle, lpstrWndClass, szWindowName, dwStyle, rect.m_lpRect->left,
                               rect.m_lpRect->top, rect.m_lpRect->right - rect.m_lpRect->left,
                               rect.m_lpRect->bottom - rect.m_lpRect->top, hWndParent, MenuOrID.m_hMenu,
                               platform::ui::ResourceModule(), lpCreateParam);
    return m_hWnd;
  }
  BOOL DestroyWindow() {
    if (!::DestroyWindow(m_hWnd)) return FALSE;
    m_hWnd = nullptr;
    return TRUE;
  }
  BOOL IsWindow() const { return ::IsWindow(m_hWnd); }

  // Messages.
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
  }

  // Styles and window data.
  DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongPtrA(m_hWnd, GWL_STYLE)); }
  DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongPtrA(m_hWnd, GWL_EXSTYLE)); }
  BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0) {
    const DWORD style = GetStyle();
    // Removal comes first, so a bit named in both arguments ends up set: style 5 with remove 1 and
    // add 3 gives 7.
    const DWORD changed = (style & ~dwRemove) | dwAdd;
    if (style == changed) return FALSE;
    ::SetWindowLongPtrA(m_hWnd, GWL_STYLE, static_cast<LONG_PTR>(changed));
    // The call neither moves nor resizes the window; it is there for flags such as
    // SWP_FRAMECHANGED, which a changed border or caption needs before it shows.
    if (nFlags != 0) ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
    return TRUE;
  }
  BOOL ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0) {
    const DWORD style = GetExStyle();
    const DWORD changed = (style & ~dwRemove) | dwAdd;
    if (style == changed) return FALSE;
    ::SetWindowLongPtrA(m_hWnd, GWL_EXSTYLE, static_cast<LONG_PTR>(changed));
    if (nFlags != 0) ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
    return TRUE;
  }
  LONG GetWindowLong(int nIndex) const { return ::GetWindowLongA(m_hWnd, nIndex); }
  LONG SetWindowLong(int nIndex, LONG dwNewLong) { return ::SetWindowLongA(m_hWnd, nIndex, dwNewLong); }
  LONG_PTR GetWindowLongPtr(int nIndex) const { return ::GetWindowLongPtrA(m_hWnd, nIndex); }
  LONG_PTR SetWindowLongPtr(int nIndex, LONG_PTR dwNewLong) { return ::SetWindowLongPtrA(m_hWnd, nIndex, dwNewLong); }

  // Text.
  BOOL SetWindowText(LPCSTR lpszString) { return ::SetWindowTextA(m_hWnd, lpszString); }
  int GetWindowText(LPSTR lpszStringBuf, int nMaxCount) const { return ::GetWindowTextA(m_hWnd, lpszStringBuf, nMaxCount); }
  int GetWindowText(CString& strText) const {
    const int length = GetWindowTextLength();
    // The extra byte is for the NUL that GetWindowTextA writes. Resizing to the count copied drops
    // it again and also covers a text that became shorter in between.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    const int n = ::GetWindowTextA(m_hWnd, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(n));
    strText = CString(text);
    return n;
  }
  int GetWindowTextLength() const { return ::GetWindowTextLengthA(m_hWnd); }
  void SetFont(HFONT hFont, BOOL bRedraw = TRUE) { SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(hFont), bRedraw); }
  HFONT GetFont() const { return reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)); }

  // Dialog items.
  CWindow GetDlgItem(int nID) const { return CWindow(::GetDlgItem(m_hWnd, nID)); }
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
  int SetDlgCtrlID(int nID) { return static_cast<int>(::SetWindowLongPtrA(m_hWnd, GWLP_ID, nID)); }
  BOOL SetDlgItemText(int nID, LPCSTR lpszString) { return ::SetDlgItemTextA(m_hWnd, nID, lpszString); }
  UINT GetDlgItemText(int nID, LPSTR lpStr, int nMaxCount) const {
    return ::GetDlgItemTextA(m_hWnd, nID, lpStr, nMaxCount);
  }
  UINT GetDlgItemText(int nID, CString& strText) const {
    CWindow item(GetDlgItem(nID));
    // Emptied first, so a missing control leaves an empty text and not what the caller had in
    // strText.
    strText.Empty();
    if (item.m_hWnd == nullptr) return 0;
    return static_cast<UINT>(item.GetWindowText(strText));
  }
  BOOL SetDlgItemInt(int nID, UINT nValue, BOOL bSigned = TRUE) { return ::SetDlgItemInt(m_hWnd, nID, nValue, bSigned); }
  UINT GetDlgItemInt(int nID, BOOL* lpTrans = nullptr, BOOL bSigned = TRUE) const {
    return ::GetDlgItemInt(m_hWnd, nID, lpTrans, bSigned);
  }
  LRESULT SendDlgItemMessage(int nID, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return ::SendDlgItemMessageA(m_hWnd, nID, message, wParam, lParam);
  }
  BOOL CheckDlgButton(int nIDButton, UINT nCheck) { return ::CheckDlgButton(m_hWnd, nIDButton, nCheck); }
  UINT IsDlgButtonChecked(int nIDButton) const { return ::IsDlgButtonChecked(m_hWnd, nIDButton); }
  HWND GetNextDlgTabItem(HWND hWndCtl, BOOL bPrevious = FALSE) const {
    return ::GetNextDlgTabItem(m_hWnd, hWndCtl, bPrevious);
  }
  // The 1 in lParam says that wParam is a control's handle; with 0 it would mean the next or
  // previous control. Going through the dialog rather than SetFocus lets it keep its default
  // button in step.
  void GotoDlgCtrl(HWND hWndCtrl) const { ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(hWndCtrl), 1); }
  BOOL MapDialogRect(LPRECT lpRect) const { return ::MapDialogRect(m_hWnd, lpRect); }

  // State.
  BOOL ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  BOOL EnableWindow(BOOL bEnable = TRUE) { return ::EnableWindow(m_hWnd, bEnable); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  BOOL Invalidate(BOOL bErase = TRUE) { return ::InvalidateRect(m_hWnd, nullptr, bErase); }
  BOOL UpdateWindow() { return ::UpdateWindow(m_hWnd); }
  void SetRedraw(BOOL bRedraw = TRUE) { SendMessage(WM_SETREDRAW, static_cast<WPARAM>(bRedraw)); }

  // Relations.
  CWindow GetParent() const { return CWindow(::GetParent(m_hWnd)); }
  HWND SetParent(HWND hWndNewParent) { return ::SetParent(m_hWnd, hWndNewParent); }
  CWindow GetWindow(UINT nCmd) const { return CWindow(::GetWindow(m_hWnd, nCmd)); }
  CWindow GetTopLevelParent() const {
    // Climbs from child to parent until a window is no child, then from owner to owner. A button
    // in an owned dialog thus leads first to the dialog and then to the dialog's owner.
    HWND h = m_hWnd;
    while ((::GetWindowLongPtrA(h, GWL_STYLE) & WS_CHILD) && ::GetParent(h) != nullptr) h = ::GetParent(h);
    HWND owner = nullptr;
    while ((owner = ::GetWindow(h, GW_OWNER)) != nullptr) h = owner;
    return CWindow(h);
  }
  CWindow GetTopLevelWindow() const { return GetTopLevelParent(); }
  BOOL IsChild(HWND hWnd) const { return ::IsChild(m_hWnd, hWnd); }

  // Focus and activation.
  HWND SetFocus() { return ::SetFocus(m_hWnd); }
  HWND SetActiveWindow() { return ::SetActiveWindow(m_hWnd); }
  BOOL SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }

  // Geometry.
  BOOL GetClientRect(LPRECT lpRect) const { return ::GetClientRect(m_hWnd, lpRect); }
  BOOL GetWindowRect(LPRECT lpRect) const { return ::GetWindowRect(m_hWnd, lpRect); }
  BOOL ClientToScreen(LPPOINT lpPoint) const { return ::ClientToScreen(m_hWnd, lpPoint); }
  BOOL ClientToScreen(LPRECT lpRect) const {
    // A RECT is laid out like two POINTs, left and top then right and bottom, so each corner is
    // converted in place. If the second call fails, the first corner has already changed.
    POINT* p = reinterpret_cast<POINT*>(lpRect);
    return ::ClientToScreen(m_hWnd, &p[0]) && ::ClientToScreen(m_hWnd, &p[1]);
  }
  BOOL ScreenToClient(LPPOINT lpPoint) const { return ::ScreenToClient(m_hWnd, lpPoint); }
  BOOL ScreenToClient(LPRECT lpRect) const {
    POINT* p = reinterpret_cast<POINT*>(lpRect);
    return ::ScreenToClient(m_hWnd, &p[0]) && ::ScreenToClient(m_hWnd, &p[1]);
  }
  int MapWindowPoints(HWND hWndTo, LPPOINT lpPoint, UINT nCount) const {
    return ::MapWindowPoints(m_hWnd, hWndTo, lpPoint, nCount);
  }
  BOOL MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE) {
    return ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
  }
  BOOL MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE) {
    return ::MoveWindow(m_hWnd, lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top,
                        bRepaint);
  }
  BOOL SetWindowPos(HWND hWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags) {
    return ::SetWindowPos(m_hWnd, hWndInsertAfter, x, y, cx, cy, nFlags);
  }
  BOOL SetWindowPos(HWND hWndInsertAfter, LPCRECT lpRect, UINT nFlags) {
    return ::SetWindowPos(m_hWnd, hWndInsertAfter, lpRect->left, lpRect->top, lpRect->right - lpRect->left,
                          lpRect->bottom - lpRect->top, nFlags);
  }

  // Centres a window on hWndCenter (by default its parent or owner); a
  // top-level window falls back to the work area when that window is hidden,
  // and is kept inside the work area.
  BOOL CenterWindow(HWND hWndCenter = nullptr) {
    const DWORD style = GetStyle();
    if (hWndCenter == nullptr) hWndCenter = (style & WS_CHILD) ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER);
    RECT dlg{};
    ::GetWindowRect(m_hWnd, &dlg);
    RECT area{};
    RECT center{};
    HWND parent = nullptr;
    // The branches work in different coordinates. A top-level window is placed on the screen; a
    // child is placed in its parent's client area, so that area is the limit and the centring
    // window's rectangle is mapped into it.
    if (!(style & WS_CHILD)) {
      if (hWndCenter != nullptr) {
        const LONG_PTR centerStyle = ::GetWindowLongPtrA(hWndCenter, GWL_STYLE);
        if (!(centerStyle & WS_VISIBLE) || (centerStyle & WS_MINIMIZE)) hWndCenter = nullptr;
      }
      ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
      if (hWndCenter == nullptr) {
        center = area;
      } else {
        ::GetWindowRect(hWndCenter, &center);
      }
    } else {
      parent = ::GetParent(m_hWnd);
      ::GetClientRect(parent, &area);
      ::GetClientRect(hWndCenter, &center);
      ::MapWindowPoints(hWndCenter, parent, reinterpret_cast<POINT*>(&center), 2);
    }
    const LONG width = dlg.right - dlg.left;
    const LONG height = dlg.bottom - dlg.top;
    LONG x = (center.left + center.right) / 2 - width / 2;
    LONG y = (center.top + center.bottom) / 2 - height / 2;
    // The right edge is corrected before the left, so a window wider than the area starts at its
    // left edge and runs out on the right. With an area from 0 to 800 and a width of 1000, x
    // becomes -200 and then 0. The same order keeps the top of the window in view.
    if (x + width > area.right) x = area.right - width;
    if (x < area.left) x = area.left;
    if (y + height > area.bottom) y = area.bottom - height;
    if (y < area.top) y = area.top;
    return ::SetWindowPos(m_hWnd, nullptr, x, y, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
};

// --- message maps ---

class CMessageMap {
 public:
  virtual ~CMessageMap() = default;
  // TRUE means the message is finished and lResult is its answer. FALSE leaves the default
  // handling to the caller, and lResult then counts for nothing, though a handler that declined
  // may have written to it.
  virtual BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                    DWORD dwMsgMapID) = 0;
};

// Opens the function and a switch that END_MSG_MAP must close. The entries between them are plain
// if statements, run from top to bottom; those before the first ALT_MSG_MAP form map 0. The (void)
// lines prevent warnings when a map leaves arguments unused. Members written after the map are
// public until the class says otherwise.
#define BEGIN_MSG_MAP(theClass)                                                                              \
 public:                                                                                                     \
  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,            \
                            DWORD dwMsgMapID = 0) override {                                                 \
    BOOL bHandled = TRUE;                                                                                    \
    (void)hWnd;                                                                                              \
    (void)uMsg;                                                                                              \
    (void)wParam;                                                                                            \
    (void)lParam;                                                                                            \
    (void)lResult;                                                                                           \
    (void)bHandled;                                                                                          \
    switch (dwMsgMapID) {                                                                                    \
      case 0:

// Ends the map before it and starts one for another id. The window and dialog procedures here pass
// id 0, so an alternative map runs only when some other caller gives its id.
#define ALT_MSG_MAP(msgMapID) \
  break;                      \
  case msgMapID:

// bHandled goes in as TRUE. A handler that sets it to FALSE lets the search go on to the entries
// below and, if none takes the message, to the default handling. Order therefore matters, and
// several entries may name the same message.
#define MESSAGE_HANDLER(msg, func)                   \
  if (uMsg == static_cast<UINT>(msg)) {              \
    bHandled = TRUE;                                 \
    lResult = func(uMsg, wParam, lParam, bHandled);  \
    if (bHandled) return TRUE;                       \
  }

#define MESSAGE_RANGE_HANDLER(msgFirst, msgLast, func)                          \
  if (uMsg >= static_cast<UINT>(msgFirst) && uMsg <= static_cast<UINT>(msgLast)) { \
    bHandled = TRUE;                                                            \
    lResult = func(uMsg, wParam, lParam, bHandled);                             \
    if (bHandled) return TRUE;                                                  \
  }

// Splits wParam for the handler: 0x000300D4 gives code 3 and id 212. lParam is the control's
// handle and is null for menu and accelerator commands, so a handler cannot count on a window.
#define HV_COMMAND_CALL(func)                                                                    \
  {                                                                                              \
    bHandled = TRUE;                                                                             \
    lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);    \
    if (bHandled) return TRUE;                                                                   \
  }

#define COMMAND_HANDLER(id, code, func)                                                          \
  if (uMsg == WM_COMMAND && static_cast<WORD>(id) == LOWORD(wParam) &&                           \
      static_cast<WORD>(code) == HIWORD(wParam))                                                 \
  HV_COMMAND_CALL(func)

// The id is cut to 16 bits because wParam carries no more: -1 is compared as 0xFFFF. The code is
// not tested, so a handler for an edit box also hears of its focus changes unless it looks at the
// code itself.
#define COMMAND_ID_HANDLER(id, func) \
  if (uMsg == WM_COMMAND && static_cast<WORD>(id) == LOWORD(wParam)) HV_COMMAND_CALL(func)

#define COMMAND_CODE_HANDLER(code, func) \
  if (uMsg == WM_COMMAND && static_cast<WORD>(code) == HIWORD(wParam)) HV_COMMAND_CALL(func)

#define COMMAND_RANGE_HANDLER(idFirst, idLast, func)                                             \
  if (uMsg == WM_COMMAND && LOWORD(wParam) >= static_cast<WORD>(idFirst) &&                      \
      LOWORD(wParam) <= static_cast<WORD>(idLast))                                               \
  HV_COMMAND_CALL(func)

#define HV_NOTIFY_CALL(func)                                                                     \
  {                                                                                              \
    bHandled = TRUE;                                                                             \
    lResult = func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled);       \
    if (bHandled) return TRUE;                                                                   \
  }

// The cast of cd to UINT matters because common-control codes are negative: -2 is compared as
// 0xFFFFFFFE, as it stands in the unsigned code field. WM_NOTIFY is tested first, since lParam
// need not be a pointer for other messages.
#define NOTIFY_HANDLER(id, cd, func)                                                             \
  if (uMsg == WM_NOTIFY && static_cast<UINT_PTR>(id) == reinterpret_cast<LPNMHDR>(lParam)->idFrom && \
      static_cast<UINT>(cd) == reinterpret_cast<LPNMHDR>(lParam)->code)                          \
  HV_NOTIFY_CALL(func)

#define NOTIFY_ID_HANDLER(id, func) \
  if (uMsg == WM_NOTIFY && static_cast<UINT_PTR>(id) == reinterpret_cast<LPNMHDR>(lParam)->idFrom) HV_NOTIFY_CALL(func)

#define NOTIFY_CODE_HANDLER(cd, func) \
  if (uMsg == WM_NOTIFY && static_cast<UINT>(cd) == reinterpret_cast<LPNMHDR>(lParam)->code) HV_NOTIFY_CALL(func)

// Asks map 0 of a base class by a qualified call, which bypasses the virtual function and so
// cannot loop back into the derived map. Entries above it take precedence over the base's.
#define CHAIN_MSG_MAP(theChainClass)                                                    \
  {                                                                                     \
    if (theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult)) return TRUE; \
  }

#define CHAIN_MSG_MAP_MEMBER(theChainMember)                                                   \
  {                                                                                            \
    if ((theChainMember).ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult)) return TRUE; \
  }

// Notifications that a parent hands back to the control that sent them
// (OCM_ messages), and their handlers in the control.
constexpr UINT OCM__BASE = WM_USER + 0x1c00;
// With WM_USER at 0x0400 the base is 0x2000 and this is 0x2111; subtracting the base gives the
// message first sent.
constexpr UINT OCM_COMMAND = OCM__BASE + WM_COMMAND;
constexpr UINT OCM_NOTIFY = OCM__BASE + WM_NOTIFY;

// ReflectNotifications clears bHandled for all but commands and notifications whose sender is a
// live window. For those the map ends here whatever the control made of them, so the parent's own
// command and notify entries must stand above this one.
#define REFLECT_NOTIFICATIONS()                                     \
  {                                                                 \
    bHandled = TRUE;                                                \
    lResult = this->ReflectNotifications(uMsg, wParam, lParam, bHandled); \
    if (bHandled) return TRUE;                                      \
  }

// Belongs after a control's REFLECTED entries, since it takes each reflected message that gets
// this far. Without it the OCM_ numbers would go on to the control's original procedure.
#define DEFAULT_REFLECTION_HANDLER() \
  if (this->DefaultReflectionHandler(hWnd, uMsg, wParam, lParam, lResult)) return TRUE;

#define REFLECTED_COMMAND_HANDLER(id, code, func)                                                \
  if (uMsg == OCM_COMMAND && static_cast<WORD>(id) == LOWORD(wParam) &&                          \
      static_cast<WORD>(code) == HIWORD(wParam))                                                 \
  HV_COMMAND_CALL(func)

#define REFLECTED_COMMAND_CODE_HANDLER(code, func) \
  if (uMsg == OCM_COMMAND && static_cast<WORD>(code) == HIWORD(wParam)) HV_COMMAND_CALL(func)

#define REFLECTED_NOTIFY_HANDLER(id, cd, func)                                                   \
  if (uMsg == OCM_NOTIFY && static_cast<UINT_PTR>(id) == reinterpret_cast<LPNMHDR>(lParam)->idFrom && \
      static_cast<UINT>(cd) == reinterpret_cast<LPNMHDR>(lParam)->code)                          \
  HV_NOTIFY_CALL(func)

#define REFLECTED_NOTIFY_CODE_HANDLER(cd, func) \
  if (uMsg == OCM_NOTIFY && static_cast<UINT>(cd) == reinterpret_cast<LPNMHDR>(lParam)->code) HV_NOTIFY_CALL(func)

// Any message-map id without a map of its own is not handled.
#define END_MSG_MAP() \
  break;              \
  default:            \
    break;            \
    }                 \
    return FALSE;     \
    }

// --- window classes ---

template <DWORD t_dwStyle = 0, DWORD t_dwExStyle = 0>
class CWinTraits {
 public:
  // Zero means not given, so a caller cannot ask for a style of 0 when the traits have another
  // default. A style that is given replaces the default and is not merged with it.
  static DWORD GetWndStyle(DWORD dwStyle) { return dwStyle == 0 ? t_dwStyle : dwStyle; }
  static DWORD GetWndExStyle(DWORD dwExStyle) { return dwExStyle == 0 ? t_dwExStyle : dwExStyle; }
};
using CControlWinTraits = CWinTraits<WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0>;
using CFrameWinTraits = CWinTraits<WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, WS_EX_WINDOWEDGE>;
using CNullTraits = CWinTraits<0, 0>;

// A window class of the library: registered on first use, either anew or as
// a superclass of m_lpszOrigName (whose procedure then handles what the
// class's own message map leaves).
// The window classes this image registered, unregistered as the image goes
// (the module's termination), so that the image loaded again registers
// them anew rather than finding its old ones in the way.
class __attribute__((visibility("hidden"))) CWndClassRegistrations {
 public:
  // Built on first use, so its destructor runs at program exit or when the image is unloaded.
  // Hidden visibility gives each image its own list, so one image going does not take another's
  // classes with it.
  static CWndClassRegistrations& Get() {
    static CWndClassRegistrations registrations;
    return registrations;
  }
  void Add(ATOM atom, HINSTANCE instance) { m_entries.push_back({atom, instance}); }
  ~CWndClassRegistrations() {
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
      ::UnregisterClassA(MAKEINTATOM(it->atom), it->instance);
    }
  }

 private:
  struct Entry {
    ATOM atom;
    HINSTANCE instance;
  };
  std::vector<Entry> m_entries;
};

// The class macros and CWindowImpl fill this by position in a brace list, so the fields must keep
// their order, and a new one belongs at the end with a default, as m_bNoted has. The instance is
// static and carries the registration from the first window to later ones.
struct CWndClassInfo {
  WNDCLASSEXA m_wc;
  LPCSTR m_lpszOrigName;
  WNDPROC pWndProc;
  LPCSTR m_lpszCursorID;
  BOOL m_bSystemCursor;
  ATOM m_atom;
  char m_szAutoName[5 + sizeof(void*) * 2 + 1];
  bool m_bNoted = false;

  // Registers once and then answers from m_atom. A failure leaves m_atom at 0, so the next window
  // tries again; the caller must take 0 as no class, and *pProc is then left as it was.
  ATOM Register(WNDPROC* pProc) {
    if (m_atom == 0) {
      if (m_wc.lpszClassName == nullptr) {
        std::snprintf(m_szAutoName, sizeof m_szAutoName, "ATL:%p", static_cast<void*>(&m_wc));
        m_wc.lpszClassName = m_szAutoName;
      }
      if (m_wc.hInstance == nullptr) m_wc.hInstance = platform::ui::ResourceModule();
      if (m_lpszOrigName != nullptr) {
        WNDCLASSEXA orig{};
        orig.cbSize = sizeof orig;
        if (!::GetClassInfoExA(nullptr, m_lpszOrigName, &orig) &&
            !::GetClassInfoExA(m_wc.hInstance, m_lpszOrigName, &orig)) {
          return 0;
        }
        pWndProc = orig.lpfnWndProc;
        // The copy keeps the original's extra bytes, cursor and brush, which its procedure may
        // rely on, and replaces name, procedure and instance. CS_GLOBALCLASS is cleared so that
        // the new class stays local to its module.
        WNDCLASSEXA super = orig;
        super.lpszClassName = m_wc.lpszClassName;
        super.lpfnWndProc = m_wc.lpfnWndProc;
        super.hInstance = m_wc.hInstance;
        super.style &= ~CS_GLOBALCLASS;
        m_atom = ::RegisterClassExA(&super);
      } else {
        pWndProc = ::DefWindowProcA;
        m_wc.cbSize = sizeof m_wc;
        m_atom = ::RegisterClassExA(&m_wc);
      }
    }
    if (m_atom != 0 && !m_bNoted) {
      m_bNoted = true;
      CWndClassRegistrations::Get().Add(m_atom, m_wc.hInstance);
    }
    if (m_atom != 0 && pProc != nullptr) *pProc = pWndProc;
    return m_atom;
  }
};

// The brush is a system colour index plus one, the form that class registration reads:
// COLOR_WINDOW, 5, is stored as 6, and a bkgnd of -1 gives a null brush, so no background is
// painted by default.
#define DECLARE_WND_CLASS_EX(WndClassName, style, bkgnd)                                                  \
  static CWndClassInfo& GetWndClassInfo() {                                                               \
    static CWndClassInfo wc = {{sizeof(WNDCLASSEXA), static_cast<UINT>(style), StartWindowProc, 0, 0, nullptr, \
                                nullptr, nullptr, reinterpret_cast<HBRUSH>(static_cast<std::intptr_t>((bkgnd) + 1)), \
                                nullptr, WndClassName, nullptr},                                          \
                               nullptr, nullptr, IDC_ARROW, TRUE, 0, ""};                                  \
    return wc;                                                                                            \
  }

#define DECLARE_WND_CLASS(WndClassName) \
  DECLARE_WND_CLASS_EX(WndClassName, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, COLOR_WINDOW)

// Register copies style and brush from the class named by OrigWndClassName, so they can stay 0 and
// null here.
#define DECLARE_WND_SUPERCLASS(WndClassName, OrigWndClassName)                                              \
  static CWndClassInfo& GetWndClassInfo() {                                                                 \
    static CWndClassInfo wc = {{sizeof(WNDCLASSEXA), 0, StartWindowProc, 0, 0, nullptr, nullptr, nullptr,   \
                                nullptr, nullptr, WndClassName, nullptr},                                   \
                               OrigWndClassName, nullptr, nullptr, TRUE, 0, ""};                            \
    return wc;                                                                                              \
  }

// --- window implementations ---

template <class TBase = CWindow>
class CWindowImplRoot : public TBase, public CMessageMap {
 public:
  // Supplies a procedure with the plain window signature that calls on with this object, so the
  // object must stay at its address while a window uses it.
  platform::ui::ProcThunk m_thunk;
  int m_nMessageDepth = 0;  // messages of this object being handled, nested
  bool m_bDestroyed = false;

  // Sends a WM_COMMAND or WM_NOTIFY back to the child that sent it.
  LRESULT ReflectNotifications(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    HWND child = nullptr;
    if (uMsg == WM_COMMAND && lParam != 0) child = reinterpret_cast<HWND>(lParam);
    if (uMsg == WM_NOTIFY && lParam != 0) child = reinterpret_cast<LPNMHDR>(lParam)->hwndFrom;
    // Menu and accelerator commands have no control to go back to, and a sender may already be
    // gone; both are left to the rest of the map.
    if (child == nullptr || !::IsWindow(child)) {
      bHandled = FALSE;
      return 1;
    }
    return ::SendMessageA(child, OCM__BASE + uMsg, wParam, lParam);
  }

  static BOOL DefaultReflectionHandler(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) {
    if (uMsg == OCM_COMMAND || uMsg == OCM_NOTIFY) {
      lResult = ::DefWindowProcA(hWnd, uMsg - OCM__BASE, wParam, lParam);
      return TRUE;
    }
    return FALSE;
  }
};

template <class TBase = CWindow, class TWinTraits = CControlWinTraits>
class CWindowImplBaseT : public CWindowImplRoot<TBase> {
 public:
  // Runs for messages that the map leaves: DefWindowProcA for a new class, the original procedure
  // for a superclass, the earlier one after SubclassWindow. It returns to DefWindowProcA once the
  // window is gone, so that the object can take another.
  WNDPROC m_pfnSuperWindowProc = ::DefWindowProcA;

  ~CWindowImplBaseT() override {
    // A window that outlives its object goes back to its own procedure.
    if (this->m_hWnd != nullptr && ::IsWindow(this->m_hWnd)) UnsubclassWindow(TRUE);
  }

  static DWORD GetWndStyle(DWORD dwStyle) { return TWinTraits::GetWndStyle(dwStyle); }
  static DWORD GetWndExStyle(DWORD dwExStyle) { return TWinTraits::GetWndExStyle(dwExStyle); }

  // Called after the window is gone and no message of this object is still being handled; hWnd is
  // then an old handle and m_hWnd already null. WindowProc does not touch the object after this
  // call, as an override may delete it.
  virtual void OnFinalMessage(HWND hWnd) { (void)hWnd; }

  LRESULT DefWindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return ::CallWindowProcA(m_pfnSuperWindowProc, this->m_hWnd, uMsg, wParam, lParam);
  }

  // Serves a new window until its first message. It takes the object that Create pushed, ties it
  // to hWnd, puts the thunk's procedure in its own place and forwards the message, so that the map
  // sees this first one too.
  static LRESULT StartWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<CWindowImplBaseT*>(platform::ui::TakeCreatingObject());
    if (self == nullptr) return ::DefWindowProcA(hWnd, uMsg, wParam, lParam);
    self->m_hWnd = hWnd;
    self->m_thunk.Init(&WindowProc, self);
    WNDPROC proc = self->m_thunk.GetWNDPROC();
    ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
    return proc(hWnd, uMsg, wParam, lParam);
  }

  static LRESULT WindowProc(void* object, HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<CWindowImplBaseT*>(object);
    LRESULT lRes = 0;
    self->m_nMessageDepth++;
    const BOOL handled = self->ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lRes, 0);
    self->m_nMessageDepth--;
    if (uMsg == WM_NCDESTROY) {
      if (!handled) {
        // The superclass procedure still gets WM_NCDESTROY for its own cleanup. If the window's
        // procedure is the same afterwards, the original is put back, so that a later message does
        // not come to this object.
        const LONG_PTR ours = ::GetWindowLongPtrA(hWnd, GWLP_WNDPROC);
        lRes = self->DefWindowProc(uMsg, wParam, lParam);
        if (self->m_pfnSuperWindowProc != ::DefWindowProcA && ::GetWindowLongPtrA(hWnd, GWLP_WNDPROC) == ours) {
          ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(self->m_pfnSuperWindowProc));
        }
      }
      self->m_bDestroyed = true;
    } else if (!handled) {
      lRes = self->DefWindowProc(uMsg, wParam, lParam);
    }
    // A WM_COMMAND handler that destroys its window runs at depth 1, and WM_NCDESTROY arrives
    // inside it at depth 2. The inner call comes back to depth 1 and just leaves the flag; the
    // outer one reaches 0 and finishes. Without the wait the object could be gone while its
    // handler still runs.
    if (self->m_bDestroyed && self->m_nMessageDepth == 0) {
      self->m_bDestroyed = false;
      self->m_hWnd = nullptr;
      self->m_pfnSuperWindowProc = ::DefWindowProcA;
      self->OnFinalMessage(hWnd);
    }
    return lRes;
  }

  HWND Create(HWND hWndParent, U_RECT rect, LPCSTR szWindowName, DWORD dwStyle, DWORD dwExStyle,
              U_MENUorID MenuOrID, ATOM atom, LPVOID lpCreateParam = nullptr) {
    if (atom == 0) return nullptr;
    if (rect.m_lpRect == nullptr) rect.m_lpRect = &TBase::rcDefault;
    // Pushed as the exact type that StartWindowProc casts back to, since the pointer travels
    // untyped and a base's address may differ from the derived object's.
    platform::ui::PushCreatingObject(static_cast<CWindowImplBaseT*>(this));
    HWND hWnd = ::CreateWindowExA(dwExStyle, MAKEINTATOM(atom), szWindowName, dwStyle, rect.m_lpRect->left,
                                  rect.m_lpRect->top, rect.m_lpRect->right - rect.m_lpRect->left,
                                  rect.m_lpRect->bottom - rect.m_lpRect->top, hWndParent, MenuOrID.m_hMenu,
                                  platform::ui::ResourceModule(), lpCreateParam);
    // Withdraws the object when creation failed before a first message could take it; otherwise
    // the next window created might receive it.
    platform::ui::DiscardCreatingObject(static_cast<CWindowImplBaseT*>(this));
    return hWnd;
  }

  // Leaves m_hWnd alone, unlike CWindow's, because the messages sent during destruction still need
  // it; WindowProc clears it at the end.
  BOOL DestroyWindow() { return ::DestroyWindow(this->m_hWnd); }

  // Puts this object's procedure in front of the window's own, which then
  // handles what the message map leaves.
  BOOL SubclassWindow(HWND hWnd) {
    // One object serves one window at a time: a second would overwrite m_pfnSuperWindowProc and
    // lose the way back to the first one's procedure.
    if (this->m_hWnd != nullptr || !::IsWindow(hWnd)) return FALSE;
    this->m_thunk.Init(&WindowProc, this);
    WNDPROC proc = this->m_thunk.GetWNDPROC();
    auto previous = reinterpret_cast<WNDPROC>(::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)));
    if (previous == nullptr) return FALSE;
    m_pfnSuperWindowProc = previous;
    this->m_hWnd = hWnd;
    return TRUE;
  }

  // Gives the window its procedure back, unless another was put in front of
  // this one since (then only with bForce).
  HWND UnsubclassWindow(BOOL bForce = FALSE) {
    if (this->m_hWnd == nullptr) return nullptr;
    WNDPROC ours = this->m_thunk.GetWNDPROC();
    auto active = reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(this->m_hWnd, GWLP_WNDPROC));
    // The procedure in front may still call this one, so nothing changes and the object stays
    // attached.
    if (!bForce && ours != active) return nullptr;
    if (ours == active) {
      ::SetWindowLongPtrA(this->m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuperWindowProc));
    }
    m_pfnSuperWindowProc = ::DefWindowProcA;
    HWND hWnd = this->m_hWnd;
    this->m_hWnd = nullptr;
    return hWnd;
  }
};

template <class T, class TBase = CWindow, class TWinTraits = CControlWinTraits>
class CWindowImpl : public CWindowImplBaseT<TBase, TWinTraits> {
 public:
  using Base = CWindowImplBaseT<TBase, TWinTraits>;

  // A DECLARE_WND macro in T hides this function, which is why Create asks through T::. Without
  // one, the static here belongs to the instantiation, so each T gets its own class.
  static CWndClassInfo& GetWndClassInfo() {
    static CWndClassInfo wc = {{sizeof(WNDCLASSEXA), CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, &Base::StartWindowProc, 0,
                                0, nullptr, nullptr, nullptr,
                                reinterpret_cast<HBRUSH>(static_cast<std::intptr_t>(COLOR_WINDOW + 1)), nullptr,
                                nullptr, nullptr},
                               nullptr,
                               nullptr,
                               IDC_ARROW,
                               TRUE,
                               0,
                               ""};
    return wc;
  }
  static LPCSTR GetWndCaption() { return nullptr; }

  HWND Create(HWND hWndParent, U_RECT rect = nullptr, LPCSTR szWindowName = nullptr, DWORD dwStyle = 0,
              DWORD dwExStyle = 0, U_MENUorID MenuOrID = 0U, LPVOID lpCreateParam = nullptr) {
    // A base that names a window class in GetWndClassName makes the new class a superclass of it;
    // CWindow's null leads to a class of its own. This must come before Register, which reads the
    // name when it first registers.
    if (T::GetWndClassInfo().m_lpszOrigName == nullptr) T::GetWndClassInfo().m_lpszOrigName = T::GetWndClassName();
    const ATOM atom = T::GetWndClassInfo().Register(&this->m_pfnSuperWindowProc);
    dwStyle = T::GetWndStyle(dwStyle);
    dwExStyle = T::GetWndExStyle(dwExStyle);
    if (szWindowName == nullptr) szWindowName = T::GetWndCaption();
    return Base::Create(hWndParent, rect, szWindowName, dwStyle, dwExStyle, MenuOrID, atom, lpCreateParam);
  }
};

// --- dialogs ---

template <class TBase = CWindow>
class CDialogImplBaseT : public CWindowImplRoot<TBase> {
 public:
  virtual void OnFinalMessage(HWND hWnd) { (void)hWnd; }

  // Works as CWindowImplBaseT::StartWindowProc, but replaces the dialog procedure and not the
  // window procedure: the dialog's window keeps its own, which does the default work when FALSE
  // comes back.
  static INT_PTR StartDialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<CDialogImplBaseT*>(platform::ui::TakeCreatingObject());
    if (self == nullptr) return FALSE;
    self->m_hWnd = hWnd;
    self->m_thunk.Init(&DialogProc, self);
    DLGPROC proc = self->m_thunk.GetWNDPROC();
    ::SetWindowLongPtrA(hWnd, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    return proc(hWnd, uMsg, wParam, lParam);
  }

  static LRESULT DialogProc(void* object, HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<CDialogImplBaseT*>(object);
    LRESULT lRes = 0;
    self->m_nMessageDepth++;
    const BOOL handled = self->ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lRes, 0);
    self->m_nMessageDepth--;
    INT_PTR result = FALSE;
    if (handled) {
      // WM_INITDIALOG answers with its value directly (the focus choice).
      if (uMsg == WM_INITDIALOG) {
        result = lRes;
      } else {
        // The return value of a dialog procedure says whether the message was handled, so the
        // answer itself goes into DWLP_MSGRESULT: a handler's 5 is stored there and TRUE returned.
        // The handler may have destroyed the window, hence the check.
        if (::IsWindow(hWnd)) ::SetWindowLongPtrA(hWnd, DWLP_MSGRESULT, lRes);
        result = TRUE;
      }
    }
    if (uMsg == WM_NCDESTROY) self->m_bDestroyed = true;
    if (self->m_bDestroyed && self->m_nMessageDepth == 0) {
      self->m_bDestroyed = false;
      self->m_hWnd = nullptr;
      self->OnFinalMessage(hWnd);
    }
    return result;
  }
};

template <class T, class TBase = CWindow>
class CDialogImpl : public CDialogImplBaseT<TBase> {
 public:
  using Base = CDialogImplBaseT<TBase>;

  // Runs the dialog of template T::IDD modally; the result is the value
  // given to EndDialog, -1 when the dialog cannot be created.
  INT_PTR DoModal(HWND hWndParent = ::GetActiveWindow(), LPARAM dwInitParam = 0) {
    // Converted to Base because StartDialogProc casts the untyped pointer back to that type.
    // DialogBoxParamA returns after the dialog has ended, so an object on the caller's stack
    // outlives its window.
    Base* self = this;
    platform::ui::PushCreatingObject(self);
    const INT_PTR result = ::DialogBoxParamA(platform::ui::ResourceModule(), MAKEINTRESOURCEA(static_cast<int>(T::IDD)),
                                             hWndParent, &T::StartDialogProc, dwInitParam);
    platform::ui::DiscardCreatingObject(self);
    return result;
  }
  // Needs m_hWnd, so it is for handlers that run while the dialog is up; nRetCode becomes the
  // result of DoModal.
  BOOL EndDialog(int nRetCode) { return ::EndDialog(this->m_hWnd, nRetCode); }
};

// The dialog class that can host controls; no control is hosted here, and
// its message map only lets the derived class's initialisation run.
template <class T, class TBase = CWindow>
class CAxDialogImpl : public CDialogImpl<T, TBase> {
 public:
  BEGIN_MSG_MAP(CAxDialogImpl)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
  END_MSG_MAP()

  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    // With the flag cleared the map ends in FALSE, so DialogProc returns FALSE and the 1 goes
    // unused.
    bHandled = FALSE;
    return 1;
  }
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 1;
  }
};
