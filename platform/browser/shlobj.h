/*
 * Declares what a toolbar band and its container say to each other. The band answers IDeskBand,
 * which brings the window, show and close calls with it, and describes itself in a DESKBANDINFO.
 * Focus is handled from both sides: the container calls IInputObject on the band, and the band
 * reports changes to IInputObjectSite.
 */
#pragma once
// Bands: the toolbar objects the browser shows in its toolbar area, their
// site, and focus notices between them.

#include "platform/browser/oleidl.h"

using COLORREF = DWORD;

struct POINTL {
  LONG x;
  LONG y;
};

// The caller sets dwMask to the DBIM_ bits of the fields it wants; wszTitle has room for 255
// characters and the terminating null.
struct DESKBANDINFO {
  DWORD dwMask;
  POINTL ptMinSize;
  POINTL ptMaxSize;
  POINTL ptIntegral;
  POINTL ptActual;
  WCHAR wszTitle[256];
  DWORD dwModeFlags;
  COLORREF crBkgnd;
};

constexpr DWORD DBIM_MINSIZE = 0x0001;
constexpr DWORD DBIM_MAXSIZE = 0x0002;
constexpr DWORD DBIM_INTEGRAL = 0x0004;
constexpr DWORD DBIM_ACTUAL = 0x0008;
constexpr DWORD DBIM_TITLE = 0x0010;
constexpr DWORD DBIM_MODEFLAGS = 0x0020;
constexpr DWORD DBIM_BKCOLOR = 0x0040;

constexpr DWORD DBIMF_NORMAL = 0x0000;
constexpr DWORD DBIMF_VARIABLEHEIGHT = 0x0008;
constexpr DWORD DBIMF_DEBOSSED = 0x0020;
constexpr DWORD DBIMF_BKCOLOR = 0x0040;
constexpr DWORD DBIMF_USECHEVRON = 0x0080;
constexpr DWORD DBIMF_BREAK = 0x0100;

struct IDockingWindow : IOleWindow {
  STDMETHOD(ShowDW)(BOOL fShow) = 0;
  STDMETHOD(CloseDW)(DWORD dwReserved) = 0;
  STDMETHOD(ResizeBorderDW)(LPCRECT prcBorder, IUnknown* punkToolbarSite, BOOL fReserved) = 0;
};
HV_INTERFACE_ID(IDockingWindow, "{012DD920-7B26-11D0-8CA9-00A0C92DBFE8}");

struct IDeskBand : IDockingWindow {
  STDMETHOD(GetBandInfo)(DWORD dwBandID, DWORD dwViewMode, DESKBANDINFO* pdbi) = 0;
};
HV_INTERFACE_ID(IDeskBand, "{EB0FE172-1A3A-11D0-89B3-00A0C90A90AC}");

struct IInputObjectSite : IUnknown {
  STDMETHOD(OnFocusChangeIS)(IUnknown* punkObj, BOOL fSetFocus) = 0;
};
HV_INTERFACE_ID(IInputObjectSite, "{F1DB8392-7331-11D0-8C99-00A0C92DBFE8}");

struct IInputObject : IUnknown {
  STDMETHOD(UIActivateIO)(BOOL fActivate, LPMSG pMsg) = 0;
  // S_OK means focus and S_FALSE none; both pass SUCCEEDED, so compare with S_OK.
  STDMETHOD(HasFocusIO)() = 0;
  STDMETHOD(TranslateAcceleratorIO)(LPMSG pMsg) = 0;
};
HV_INTERFACE_ID(IInputObject, "{68284FAA-6A48-11D0-8C78-00C04FD918B4}");

constexpr DWORD DBIF_VIEWMODE_NORMAL = 0x0000;
