#pragma once
// The document object's interfaces towards its container: the window an
// object shows in, the client site, command targets and the services an
// object offers by id, and the UI handler through which a container changes
// how the document is shown.

#include "platform/com/atlbase.h"
#include "platform/ui/windowing/window.h"

// A message as the browser hands it to a UI handler's TranslateAccelerator.
struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
using LPMSG = MSG*;

struct IOleWindow : IUnknown {
  STDMETHOD(GetWindow)(HWND* phwnd) = 0;
  STDMETHOD(ContextSensitiveHelp)(BOOL fEnterMode) = 0;
};
HV_INTERFACE_ID(IOleWindow, "{00000114-0000-0000-C000-000000000046}");

struct IOleClientSite : IUnknown {
  STDMETHOD(SaveObject)() = 0;
  STDMETHOD(ShowObject)() = 0;
};
HV_INTERFACE_ID(IOleClientSite, "{00000118-0000-0000-C000-000000000046}");

struct IOleObject : IUnknown {
  STDMETHOD(SetClientSite)(IOleClientSite* pClientSite) = 0;
  // The site the document was given; S_OK with NULL when it has none.
  STDMETHOD(GetClientSite)(IOleClientSite** ppClientSite) = 0;
};
HV_INTERFACE_ID(IOleObject, "{00000112-0000-0000-C000-000000000046}");

// Interfaces the UI handler's methods name; the browser passes none of its
// own here, so they have no methods beyond IUnknown.
struct IOleInPlaceActiveObject : IOleWindow {};
HV_INTERFACE_ID(IOleInPlaceActiveObject, "{00000117-0000-0000-C000-000000000046}");
struct IOleInPlaceUIWindow : IOleWindow {};
HV_INTERFACE_ID(IOleInPlaceUIWindow, "{00000115-0000-0000-C000-000000000046}");
struct IOleInPlaceFrame : IOleInPlaceUIWindow {};
HV_INTERFACE_ID(IOleInPlaceFrame, "{00000116-0000-0000-C000-000000000046}");
struct IDropTarget : IUnknown {};
HV_INTERFACE_ID(IDropTarget, "{00000122-0000-0000-C000-000000000046}");
struct IDataObject : IUnknown {};
HV_INTERFACE_ID(IDataObject, "{0000010E-0000-0000-C000-000000000046}");

// --- command targets ---

struct OLECMD {
  ULONG cmdID;
  DWORD cmdf;
};
struct OLECMDTEXT {
  DWORD cmdtextf;
  ULONG cwActual;
  ULONG cwBuf;
  WCHAR rgwz[1];
};

constexpr DWORD OLECMDF_SUPPORTED = 0x1;
constexpr DWORD OLECMDF_ENABLED = 0x2;

constexpr DWORD OLECMDID_SHOWSCRIPTERROR = 40;
constexpr DWORD OLECMDEXECOPT_DODEFAULT = 0;

constexpr HRESULT OLECMDERR_E_NOTSUPPORTED = static_cast<HRESULT>(0x80040100u);
constexpr HRESULT OLECMDERR_E_DISABLED = static_cast<HRESULT>(0x80040101u);
constexpr HRESULT OLECMDERR_E_UNKNOWNGROUP = static_cast<HRESULT>(0x80040104u);

// The command group of the browser's document view; pguidCmdGroup NULL is
// the standard group.
inline constexpr GUID CGID_ShellDocView = platform::com::GuidFromText("{000214D1-0000-0000-C000-000000000046}");
// Its commands the context menu uses: the encoding submenu (its handle in
// the output, VT_INT_PTR) and the menu extensions (input VT_INT_PTR the
// menu, output VT_I4 the kind of menu).
constexpr DWORD SHDVID_GETMIMECSETMENU = 27;
constexpr DWORD SHDVID_ADDMENUEXTENSIONS = 53;

struct IOleCommandTarget : IUnknown {
  STDMETHOD(QueryStatus)(const GUID* pguidCmdGroup, ULONG cCmds, OLECMD prgCmds[], OLECMDTEXT* pCmdText) = 0;
  STDMETHOD(Exec)(const GUID* pguidCmdGroup, DWORD nCmdID, DWORD nCmdexecopt, VARIANT* pvaIn, VARIANT* pvaOut) = 0;
};
HV_INTERFACE_ID(IOleCommandTarget, "{B722BCCB-4E68-101B-A2BC-00AA00404770}");

struct IServiceProvider : IUnknown {
  STDMETHOD(QueryService)(REFGUID guidService, REFIID riid, void** ppvObject) = 0;
};
HV_INTERFACE_ID(IServiceProvider, "{6D5140C1-7436-11CE-8034-00AA006009FA}");

// --- the UI handler ---

struct DOCHOSTUIINFO {
  ULONG cbSize;
  DWORD dwFlags;
  DWORD dwDoubleClick;
  OLECHAR* pchHostCss;
  OLECHAR* pchHostNS;
};

constexpr DWORD DOCHOSTUIDBLCLK_DEFAULT = 0;

// The kinds of context menu (ShowContextMenu's dwID).
constexpr DWORD CONTEXT_MENU_DEFAULT = 0;
constexpr DWORD CONTEXT_MENU_IMAGE = 1;
constexpr DWORD CONTEXT_MENU_CONTROL = 2;
constexpr DWORD CONTEXT_MENU_TABLE = 3;
constexpr DWORD CONTEXT_MENU_TEXTSELECT = 4;
constexpr DWORD CONTEXT_MENU_ANCHOR = 5;
constexpr DWORD CONTEXT_MENU_UNKNOWN = 6;

constexpr DWORD DOCHOSTUITYPE_BROWSE = 0;

struct IDocHostUIHandler : IUnknown {
  // S_OK: the handler showed a menu; S_FALSE: the browser shows its own.
  STDMETHOD(ShowContextMenu)(DWORD dwID, POINT* ppt, IUnknown* pcmdtReserved, IDispatch* pdispReserved) = 0;
  STDMETHOD(GetHostInfo)(DOCHOSTUIINFO* pInfo) = 0;
  // S_OK: the handler shows the menus and toolbars; S_FALSE: the browser does.
  STDMETHOD(ShowUI)(DWORD dwID, IOleInPlaceActiveObject* pActiveObject, IOleCommandTarget* pCommandTarget,
                    IOleInPlaceFrame* pFrame, IOleInPlaceUIWindow* pDoc) = 0;
  STDMETHOD(HideUI)() = 0;
  STDMETHOD(UpdateUI)() = 0;
  STDMETHOD(EnableModeless)(BOOL fEnable) = 0;
  STDMETHOD(OnDocWindowActivate)(BOOL fActivate) = 0;
  STDMETHOD(OnFrameWindowActivate)(BOOL fActivate) = 0;
  STDMETHOD(ResizeBorder)(LPCRECT prcBorder, IOleInPlaceUIWindow* pUIWindow, BOOL fRameWindow) = 0;
  // S_OK: the handler took the key; S_FALSE: the browser handles it.
  STDMETHOD(TranslateAccelerator)(LPMSG lpMsg, const GUID* pguidCmdGroup, DWORD nCmdID) = 0;
  STDMETHOD(GetOptionKeyPath)(LPOLESTR* pchKey, DWORD dw) = 0;
  STDMETHOD(GetDropTarget)(IDropTarget* pDropTarget, IDropTarget** ppDropTarget) = 0;
  STDMETHOD(GetExternal)(IDispatch** ppDispatch) = 0;
  // S_OK with *ppchURLOut (allocated with CoTaskMemAlloc) to go there instead.
  STDMETHOD(TranslateUrl)(DWORD dwTranslate, LPWSTR pchURLIn, LPWSTR* ppchURLOut) = 0;
  STDMETHOD(FilterDataObject)(IDataObject* pDO, IDataObject** ppDORet) = 0;
};
HV_INTERFACE_ID(IDocHostUIHandler, "{BD3F23C0-D43E-11CF-893B-00AA00BDCE1A}");

struct ICustomDoc : IUnknown {
  // The document holds the handler until it unloads; NULL returns to the
  // client site's.
  STDMETHOD(SetUIHandler)(IDocHostUIHandler* pUIHandler) = 0;
};
HV_INTERFACE_ID(ICustomDoc, "{3050F3F0-98B5-11CF-BB82-00AA00BDCE0B}");

// Memory that an interface hands to its caller to free.
LPVOID CoTaskMemAlloc(std::size_t cb);
void CoTaskMemFree(LPVOID pv);
