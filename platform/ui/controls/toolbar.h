#pragma once
// The common toolbar control, class TOOLBARCLASSNAME ("ToolbarWindow32"),
// which may be superclassed. Buttons carry a command id, a text (from the
// toolbar's string pool or their own) and an image from the toolbar's image
// list, and lie in one row from the left edge, each as wide as its image
// and text (BTNS_AUTOSIZE) or as the widest of the others.
//
// A click on a plain button sends WM_COMMAND (id, BN_CLICKED; lParam the
// toolbar) on release. A drop-down button sends WM_NOTIFY with an NMTOOLBAR
// (code TBN_DROPDOWN, iItem its id, rcButton its rectangle) on the press:
// anywhere on a BTNS_WHOLEDROPDOWN button, on the arrow part of a
// BTNS_DROPDOWN button when TBSTYLE_EX_DRAWDDARROWS draws one (the rest of
// it is a plain button), anywhere on it otherwise. Both go to the window
// that was the toolbar's parent at its creation (or the one TB_SETPARENT
// gave), also after the toolbar was moved to another parent.
//
// Messages: TB_BUTTONSTRUCTSIZE, TB_SETEXTENDEDSTYLE / TB_GETEXTENDEDSTYLE,
// TB_SETMAXTEXTROWS, TB_ADDSTRING (wParam 0; lParam one or more strings,
// each ended by a NUL, the list ended by a second NUL; the index of the
// first), TB_SETIMAGELIST / TB_GETIMAGELIST, TB_ADDBUTTONS, TB_INSERTBUTTON,
// TB_BUTTONCOUNT, TB_GETBUTTON, TB_COMMANDTOINDEX, TB_GETITEMRECT (by
// index), TB_GETRECT (by command id), TB_SETROWS / TB_GETROWS, TB_AUTOSIZE,
// TB_GETBUTTONSIZE, TB_ENABLEBUTTON, TB_ISBUTTONENABLED, TB_GETSTATE /
// TB_SETSTATE, TB_SETPARENT. The toolbar does not own its image list.

#include <string>
#include <vector>

#include "platform/ui/controls/imagelist.h"
#include "platform/ui/windowing/window.h"

constexpr const char* TOOLBARCLASSNAMEA = "ToolbarWindow32";
constexpr const char* TOOLBARCLASSNAME = TOOLBARCLASSNAMEA;

// Common control styles.
constexpr DWORD CCS_TOP = 0x0001;
constexpr DWORD CCS_NOMOVEY = 0x0002;
constexpr DWORD CCS_BOTTOM = 0x0003;
constexpr DWORD CCS_NORESIZE = 0x0004;
constexpr DWORD CCS_NOPARENTALIGN = 0x0008;
constexpr DWORD CCS_ADJUSTABLE = 0x0020;
constexpr DWORD CCS_NODIVIDER = 0x0040;
constexpr DWORD CCS_VERT = 0x0080;

// Toolbar styles.
constexpr DWORD TBSTYLE_TOOLTIPS = 0x0100;
constexpr DWORD TBSTYLE_WRAPABLE = 0x0200;
constexpr DWORD TBSTYLE_ALTDRAG = 0x0400;
constexpr DWORD TBSTYLE_FLAT = 0x0800;
constexpr DWORD TBSTYLE_LIST = 0x1000;
constexpr DWORD TBSTYLE_CUSTOMERASE = 0x2000;
constexpr DWORD TBSTYLE_REGISTERDROP = 0x4000;
constexpr DWORD TBSTYLE_TRANSPARENT = 0x8000;

constexpr DWORD TBSTYLE_EX_DRAWDDARROWS = 0x0001;
constexpr DWORD TBSTYLE_EX_MIXEDBUTTONS = 0x0008;
constexpr DWORD TBSTYLE_EX_HIDECLIPPEDBUTTONS = 0x0010;
constexpr DWORD TBSTYLE_EX_DOUBLEBUFFER = 0x0080;

// Button styles and states.
constexpr BYTE BTNS_BUTTON = 0x00;
constexpr BYTE BTNS_SEP = 0x01;
constexpr BYTE BTNS_CHECK = 0x02;
constexpr BYTE BTNS_GROUP = 0x04;
constexpr BYTE BTNS_DROPDOWN = 0x08;
constexpr BYTE BTNS_AUTOSIZE = 0x10;
constexpr BYTE BTNS_NOPREFIX = 0x20;
constexpr BYTE BTNS_SHOWTEXT = 0x40;
constexpr BYTE BTNS_WHOLEDROPDOWN = 0x80;

constexpr BYTE TBSTATE_CHECKED = 0x01;
constexpr BYTE TBSTATE_PRESSED = 0x02;
constexpr BYTE TBSTATE_ENABLED = 0x04;
constexpr BYTE TBSTATE_HIDDEN = 0x08;
constexpr BYTE TBSTATE_INDETERMINATE = 0x10;
constexpr BYTE TBSTATE_WRAP = 0x20;

constexpr int I_IMAGENONE = -2;

// Messages.
constexpr UINT TB_ENABLEBUTTON = WM_USER + 1;
constexpr UINT TB_ISBUTTONENABLED = WM_USER + 9;
constexpr UINT TB_SETSTATE = WM_USER + 17;
constexpr UINT TB_GETSTATE = WM_USER + 18;
constexpr UINT TB_ADDBUTTONSA = WM_USER + 20;
constexpr UINT TB_INSERTBUTTONA = WM_USER + 21;
constexpr UINT TB_GETBUTTON = WM_USER + 23;
constexpr UINT TB_BUTTONCOUNT = WM_USER + 24;
constexpr UINT TB_COMMANDTOINDEX = WM_USER + 25;
constexpr UINT TB_ADDSTRINGA = WM_USER + 28;
constexpr UINT TB_GETITEMRECT = WM_USER + 29;
constexpr UINT TB_BUTTONSTRUCTSIZE = WM_USER + 30;
constexpr UINT TB_AUTOSIZE = WM_USER + 33;
constexpr UINT TB_SETPARENT = WM_USER + 37;
constexpr UINT TB_SETROWS = WM_USER + 39;
constexpr UINT TB_GETROWS = WM_USER + 40;
constexpr UINT TB_SETIMAGELIST = WM_USER + 48;
constexpr UINT TB_GETIMAGELIST = WM_USER + 49;
constexpr UINT TB_GETRECT = WM_USER + 51;
constexpr UINT TB_GETBUTTONSIZE = WM_USER + 58;
constexpr UINT TB_SETMAXTEXTROWS = WM_USER + 60;
constexpr UINT TB_SETEXTENDEDSTYLE = WM_USER + 84;
constexpr UINT TB_GETEXTENDEDSTYLE = WM_USER + 85;
constexpr UINT TB_ADDBUTTONS = TB_ADDBUTTONSA;
constexpr UINT TB_INSERTBUTTON = TB_INSERTBUTTONA;
constexpr UINT TB_ADDSTRING = TB_ADDSTRINGA;

// Notifications.
constexpr UINT TBN_FIRST = 0U - 700U;
constexpr UINT TBN_DROPDOWN = TBN_FIRST - 10;
// What a TBN_DROPDOWN handler answers; the toolbar takes every answer alike.
constexpr LRESULT TBDDRET_DEFAULT = 0;
constexpr LRESULT TBDDRET_NODEFAULT = 1;
constexpr LRESULT TBDDRET_TREATPRESSED = 2;

struct TBBUTTON {
  int iBitmap;
  int idCommand;
  BYTE fsState;
  BYTE fsStyle;
  BYTE bReserved[sizeof(void*) == 8 ? 6 : 2];
  DWORD_PTR dwData;
  INT_PTR iString;  // an index into the string pool, or a pointer to a string
};
using LPTBBUTTON = TBBUTTON*;
using LPCTBBUTTON = const TBBUTTON*;

struct NMTOOLBARA {
  NMHDR hdr;
  int iItem;
  TBBUTTON tbButton;
  int cchText;
  LPSTR pszText;
  RECT rcButton;
};
using NMTOOLBAR = NMTOOLBARA;
using LPNMTOOLBARA = NMTOOLBARA*;
using LPNMTOOLBAR = NMTOOLBARA*;

namespace platform::ui {

// What a person sees of one button.
struct ToolbarButtonSnapshot {
  int index = 0;
  int id = 0;
  std::string text;  // as shown: '&' marks taken out unless BTNS_NOPREFIX
  bool textShown = false;
  int image = I_IMAGENONE;
  ImageInfo imageInfo;  // the image list's image, when there is one
  BYTE state = 0;
  BYTE style = 0;
  RECT rect{};  // in the toolbar's client coordinates; empty when hidden
  bool enabled = false;
  bool hidden = false;
  bool separator = false;
  bool dropDown = false;       // opens a drop-down (whole or by its arrow)
  bool wholeDropDown = false;  // a click anywhere opens it
};

struct ToolbarSnapshot {
  bool visible = false;  // the toolbar and every window it lies in
  std::vector<ToolbarButtonSnapshot> buttons;

  // The button with that command id, or nullptr.
  const ToolbarButtonSnapshot* Find(int id) const;
};

// A snapshot of a toolbar window (also a superclassed one).
ToolbarSnapshot SnapshotToolbar(HWND toolbar);

}  // namespace platform::ui

namespace platform::ui::input {

// A click on a toolbar button, by command id: the toolbar's top-level window
// is activated, then the press and the release reach the toolbar at the
// button (on the main part of a split drop-down button). False when the
// toolbar cannot take input or the button is missing, hidden, a separator
// or disabled.
bool ClickToolbarButton(HWND toolbar, int commandId);
// A click on a button's drop-down arrow (anywhere on a whole drop-down
// button). False as for a click, and when the button opens no drop-down.
bool DropDownToolbarButton(HWND toolbar, int commandId);

}  // namespace platform::ui::input
