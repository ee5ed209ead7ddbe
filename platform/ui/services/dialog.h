#pragma once
// Dialogs built from templates: modal runs that nest, the dialog procedure
// and its default processing, the default button, and the helpers that
// reach a dialog's controls by id.
//
// A modal run: the dialog and its controls are created hidden, WM_INITDIALOG
// goes to the dialog procedure with the creation parameter (a TRUE result
// gives the focus to the first tab stop), and unless EndDialog was called
// meanwhile the dialog is shown and the backend lets the person act on it
// until EndDialog; then the window is destroyed and DialogBoxParamA returns
// the value of the last EndDialog.

#include "platform/ui/services/dialog_resource.h"
#include "platform/ui/windowing/window.h"

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

// The dialog class.
inline LPCSTR WC_DIALOG = MAKEINTATOM(0x8002);

// Window data of a dialog.
constexpr int DWLP_MSGRESULT = 0;
constexpr int DWLP_DLGPROC = DWLP_MSGRESULT + static_cast<int>(sizeof(LRESULT));
constexpr int DWLP_USER = DWLP_DLGPROC + static_cast<int>(sizeof(DLGPROC));
constexpr int DLGWINDOWEXTRA = DWLP_USER + static_cast<int>(sizeof(LONG_PTR));

constexpr UINT DM_GETDEFID = WM_USER + 0;
constexpr UINT DM_SETDEFID = WM_USER + 1;
constexpr WORD DC_HASDEFID = 0x534B;

constexpr LONG ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
constexpr LONG ERROR_CONTROL_ID_NOT_FOUND = 1421;

// Runs the dialog of template `lpTemplateName` (MAKEINTRESOURCEA(id)) of
// module hInstance modally over hWndParent's top-level window, which is
// disabled meanwhile. Returns the EndDialog value, 0 when hWndParent is not
// a window, -1 when the dialog cannot be created.
INT_PTR DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                        LPARAM dwInitParam);
// Ends a modal dialog with nResult once its current message has been handled;
// a later call replaces the value.
BOOL EndDialog(HWND hDlg, INT_PTR nResult);
LRESULT DefDlgProcA(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam);

HWND GetDlgItem(HWND hDlg, int nIDDlgItem);
int GetDlgCtrlID(HWND hWnd);
BOOL SetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPCSTR lpString);
UINT GetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax);
BOOL SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned);
UINT GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned);
LRESULT SendDlgItemMessageA(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam);
// The next (or previous) control with WS_TABSTOP that is visible and enabled,
// going round; the first one when hCtl is NULL.
HWND GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious);
BOOL MapDialogRect(HWND hDlg, LPRECT lpRect);
