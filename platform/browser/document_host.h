#pragma once
// The browser's side of its documents: the client site a document reports
// (with the default UI handler and command target, either of which a test
// can take away) and the command target handed to context menus, which
// also names the document window.

#include <vector>

#include "platform/browser/oleidl.h"
#include "platform/com/com_object.h"

namespace platform::browser {

// The default UI handler changes nothing: the browser shows its own context
// menu and UI, takes its own keys, goes to the address asked for.
class DocumentClientSite final : public ComObject<IOleClientSite, IDocHostUIHandler, IOleCommandTarget> {
 public:
  // Whether the site answers IDocHostUIHandler and IOleCommandTarget.
  void SetAnswers(bool uiHandler, bool commandTarget) {
    answersUIHandler_ = uiHandler;
    answersCommandTarget_ = commandTarget;
  }

  STDMETHOD(SaveObject)() override { return S_OK; }
  STDMETHOD(ShowObject)() override { return S_OK; }

  STDMETHOD(ShowContextMenu)(DWORD, POINT*, IUnknown*, IDispatch*) override { return S_FALSE; }
  STDMETHOD(GetHostInfo)(DOCHOSTUIINFO* pInfo) override;
  STDMETHOD(ShowUI)(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                    IOleInPlaceUIWindow*) override {
    return S_FALSE;
  }
  STDMETHOD(HideUI)() override { return S_OK; }
  STDMETHOD(UpdateUI)() override { return S_OK; }
  STDMETHOD(EnableModeless)(BOOL) override { return S_OK; }
  STDMETHOD(OnDocWindowActivate)(BOOL) override { return S_OK; }
  STDMETHOD(OnFrameWindowActivate)(BOOL) override { return S_OK; }
  STDMETHOD(ResizeBorder)(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
  STDMETHOD(TranslateAccelerator)(LPMSG, const GUID*, DWORD) override { return S_FALSE; }
  STDMETHOD(GetOptionKeyPath)(LPOLESTR* pchKey, DWORD) override;
  STDMETHOD(GetDropTarget)(IDropTarget* pDropTarget, IDropTarget** ppDropTarget) override;
  STDMETHOD(GetExternal)(IDispatch** ppDispatch) override;
  STDMETHOD(TranslateUrl)(DWORD, LPWSTR, LPWSTR* ppchURLOut) override;
  STDMETHOD(FilterDataObject)(IDataObject*, IDataObject** ppDORet) override;

  // The browser shows its own script-error box.
  STDMETHOD(QueryStatus)(const GUID*, ULONG, OLECMD[], OLECMDTEXT*) override { return OLECMDERR_E_NOTSUPPORTED; }
  STDMETHOD(Exec)(const GUID*, DWORD, DWORD, VARIANT*, VARIANT*) override { return OLECMDERR_E_NOTSUPPORTED; }

 protected:
  IUnknown* Find(REFIID riid) override {
    if (riid == IID_IDocHostUIHandler && !answersUIHandler_) return nullptr;
    if (riid == IID_IOleCommandTarget && !answersCommandTarget_) return nullptr;
    return ComObject::Find(riid);
  }

 private:
  bool answersUIHandler_ = true;
  bool answersCommandTarget_ = true;
};

// What a context menu is given to reach the browser: the document window,
// the encoding submenu and the menu extensions of the document view.
class DocumentCommandTarget final : public ComObject<IOleCommandTarget, IOleWindow> {
 public:
  explicit DocumentCommandTarget(HWND documentWindow) : window_(documentWindow) {}

  STDMETHOD(GetWindow)(HWND* phwnd) override;
  STDMETHOD(ContextSensitiveHelp)(BOOL) override { return E_NOTIMPL; }
  STDMETHOD(QueryStatus)(const GUID* pguidCmdGroup, ULONG cCmds, OLECMD prgCmds[], OLECMDTEXT*) override;
  // Document view 27: a new encoding submenu in the output (VT_INT_PTR), which
  // the caller owns; 53: takes the menu (VT_INT_PTR) and answers the kind of
  // menu (VT_I4) given with it, adding no extensions.
  STDMETHOD(Exec)(const GUID* pguidCmdGroup, DWORD nCmdID, DWORD, VARIANT* pvaIn, VARIANT* pvaOut) override;

  // Every document-view command asked for, in order.
  const std::vector<DWORD>& Commands() const { return commands_; }

 private:
  HWND window_;
  std::vector<DWORD> commands_;
};

// The encoding submenu's items.
constexpr UINT kEncodingAutoSelect = 2295;
constexpr UINT kEncodingUtf8 = 2296;
// A new encoding submenu, the caller's to place or destroy; null when no
// menu can be made.
HMENU CreateEncodingMenu();

}  // namespace platform::browser
