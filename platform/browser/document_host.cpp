#include "platform/browser/document_host.h"

#include <cstdlib>

#include "platform/ui/services/menu.h"

// A request for 0 bytes takes 1, so NULL means only that memory ran out.
LPVOID CoTaskMemAlloc(std::size_t cb) { return std::malloc(cb == 0 ? 1 : cb); }
void CoTaskMemFree(LPVOID pv) { std::free(pv); }

namespace platform::browser {

STDMETHODIMP DocumentClientSite::GetHostInfo(DOCHOSTUIINFO* pInfo) {
  if (pInfo == nullptr) return E_POINTER;
  pInfo->cbSize = sizeof(DOCHOSTUIINFO);
  pInfo->dwFlags = 0;
  pInfo->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
  pInfo->pchHostCss = nullptr;
  pInfo->pchHostNS = nullptr;
  return S_OK;
}

STDMETHODIMP DocumentClientSite::GetOptionKeyPath(LPOLESTR* pchKey, DWORD) {
  if (pchKey != nullptr) *pchKey = nullptr;
  return S_FALSE;
}

STDMETHODIMP DocumentClientSite::GetDropTarget(IDropTarget* pDropTarget, IDropTarget** ppDropTarget) {
  // The browser keeps its own target.
  if (ppDropTarget == nullptr) return E_POINTER;
  *ppDropTarget = pDropTarget;
  // The caller gets a reference of its own to release, even though the target is the one it passed
  // in.
  if (pDropTarget != nullptr) pDropTarget->AddRef();
  return S_FALSE;
}

STDMETHODIMP DocumentClientSite::GetExternal(IDispatch** ppDispatch) {
  if (ppDispatch != nullptr) *ppDispatch = nullptr;
  return S_FALSE;
}

STDMETHODIMP DocumentClientSite::TranslateUrl(DWORD, LPWSTR, LPWSTR* ppchURLOut) {
  if (ppchURLOut != nullptr) *ppchURLOut = nullptr;
  return S_FALSE;
}

STDMETHODIMP DocumentClientSite::FilterDataObject(IDataObject*, IDataObject** ppDORet) {
  if (ppDORet != nullptr) *ppDORet = nullptr;
  return S_FALSE;
}

HMENU CreateEncodingMenu() {
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return nullptr;
  // Pages are always read as UTF-8.
  AppendMenuA(menu, MF_STRING, kEncodingAutoSelect, "Auto-Select");
  AppendMenuA(menu, MF_STRING | MF_CHECKED, kEncodingUtf8, "Unicode (UTF-8)");
  return menu;
}

STDMETHODIMP DocumentCommandTarget::GetWindow(HWND* phwnd) {
  if (phwnd == nullptr) return E_POINTER;
  *phwnd = window_;
  return window_ != nullptr ? S_OK : E_FAIL;
}

STDMETHODIMP DocumentCommandTarget::QueryStatus(const GUID* pguidCmdGroup, ULONG cCmds, OLECMD prgCmds[],
                                                OLECMDTEXT*) {
  if (pguidCmdGroup == nullptr || *pguidCmdGroup != CGID_ShellDocView) return OLECMDERR_E_UNKNOWNGROUP;
  if (prgCmds == nullptr && cCmds > 0) return E_POINTER;
  for (ULONG i = 0; i < cCmds; ++i) {
    const ULONG id = prgCmds[i].cmdID;
    // An unknown command gets 0, meaning not supported, and the call as a whole still succeeds.
    prgCmds[i].cmdf = id == SHDVID_GETMIMECSETMENU || id == SHDVID_ADDMENUEXTENSIONS
                          ? OLECMDF_SUPPORTED | OLECMDF_ENABLED
                          : 0;
  }
  return S_OK;
}

STDMETHODIMP DocumentCommandTarget::Exec(const GUID* pguidCmdGroup, DWORD nCmdID, DWORD, VARIANT* pvaIn,
                                         VARIANT* pvaOut) {
  if (pguidCmdGroup == nullptr || *pguidCmdGroup != CGID_ShellDocView) return OLECMDERR_E_UNKNOWNGROUP;
  commands_.push_back(nCmdID);
  switch (nCmdID) {
    case SHDVID_GETMIMECSETMENU: {
      if (pvaOut == nullptr) return E_INVALIDARG;
      HMENU menu = CreateEncodingMenu();
      if (menu == nullptr) return E_OUTOFMEMORY;
      VariantClear(pvaOut);
      pvaOut->vt = VT_INT_PTR;
      pvaOut->llVal = static_cast<LONGLONG>(reinterpret_cast<std::intptr_t>(menu));
      return S_OK;
    }
    case SHDVID_ADDMENUEXTENSIONS:
      if (pvaIn == nullptr || pvaIn->vt != VT_INT_PTR || pvaOut == nullptr || pvaOut->vt != VT_I4) return E_INVALIDARG;
      return S_OK;
    default:
      return OLECMDERR_E_NOTSUPPORTED;
  }
}

}  // namespace platform::browser
