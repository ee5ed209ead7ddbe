// The document's UI handler and command target: every call goes on to what
// the document's client site had before, but the script-error command,
// which is answered here so that no box shows. The context menu is the
// helper's own (context_menu.cpp).

#include "browser/morvidex.h"

namespace {

// Nulls the caller's out pointer on the paths that have nothing to give, so that no stale value is
// read or freed. A caller that passed no out pointer is tolerated.
template <class T>
void ClearOut(T** out) {
  if (out != nullptr) *out = nullptr;
}

}  // namespace

// The UI handler methods here share this pattern: the earlier handler's answer is returned
// unchanged, and a fixed one is given when there is none. In that case pInfo stays as the caller
// filled it.
STDMETHODIMP Cmorvidex::GetHostInfo(DOCHOSTUIINFO* pInfo) {
  if (m_spDefaultDocHostUIHandler) return m_spDefaultDocHostUIHandler->GetHostInfo(pInfo);
  return S_OK;
}

STDMETHODIMP Cmorvidex::ShowUI(DWORD dwID, IOleInPlaceActiveObject* pActiveObject, IOleCommandTarget* pCommandTarget,
                               IOleInPlaceFrame* pFrame, IOleInPlaceUIWindow* pDoc) {
  if (m_spDefaultDocHostUIHandler) {
    return m_spDefaultDocHostUIHandler->ShowUI(dwID, pActiveObject, pCommandTarget, pFrame, pDoc);
  }
  // The browser shows its own menus and toolbars.
  return S_FALSE;
}

STDMETHODIMP Cmorvidex::HideUI() {
  if (m_spDefaultDocHostUIHandler) return m_spDefaultDocHostUIHandler->HideUI();
  return S_OK;
}

STDMETHODIMP Cmorvidex::UpdateUI() {
  if (m_spDefaultDocHostUIHandler) return m_spDefaultDocHostUIHandler->UpdateUI();
  return S_OK;
}

STDMETHODIMP Cmorvidex::EnableModeless(BOOL fEnable) {
  if (m_spDefaultDocHostUIHandler) return m_spDefaultDocHostUIHandler->EnableModeless(fEnable);
  return S_OK;
}

STDMETHODIMP Cmorvidex::OnDocWindowActivate(BOOL fActivate) {
  if (m_spDefaultDocHostUIHandler) return m_spDefaultDocHostUIHandler->OnDocWindowActivate(fActivate);
  return S_OK;
}

STDMETHODIMP Cmorvidex::OnFrameWindowActivate(BOOL fActivate) {
  if (m_spDefaultDocHostUIHandler) return m_spDefaultDocHostUIHandler->OnFrameWindowActivate(fActivate);
  return S_OK;
}

STDMETHODIMP Cmorvidex::ResizeBorder(LPCRECT prcBorder, IOleInPlaceUIWindow* pUIWindow, BOOL fRameWindow) {
  if (m_spDefaultDocHostUIHandler) return m_spDefaultDocHostUIHandler->ResizeBorder(prcBorder, pUIWindow, fRameWindow);
  return S_OK;
}

// Without an earlier handler the answer must not be S_OK, which would tell the browser that the
// key was dealt with here and needs no more work.
STDMETHODIMP Cmorvidex::TranslateAccelerator(LPMSG lpMsg, const GUID* pguidCmdGroup, DWORD nCmdID) {
  if (m_spDefaultDocHostUIHandler) return m_spDefaultDocHostUIHandler->TranslateAccelerator(lpMsg, pguidCmdGroup, nCmdID);
  return E_NOTIMPL;
}

// The failure leaves no key path behind, so the caller has no string to free.
STDMETHODIMP Cmorvidex::GetOptionKeyPath(LPOLESTR* pchKey, DWORD dw) {
  if (m_spDefaultDocHostUIHandler) return m_spDefaultDocHostUIHandler->GetOptionKeyPath(pchKey, dw);
  ClearOut(pchKey);
  return E_FAIL;
}

STDMETHODIMP Cmorvidex::GetDropTarget(IDropTarget* pDropTarget, IDropTarget** ppDropTarget) {
  if (m_spDefaultDocHostUIHandler) return m_spDefaultDocHostUIHandler->GetDropTarget(pDropTarget, ppDropTarget);
  // The browser keeps the target it proposed.
  if (ppDropTarget != nullptr) {
    *ppDropTarget = pDropTarget;
    // By COM's rule a pointer given out carries a reference that the caller releases, so the
    // proposed target is counted once more. Without this the caller's release would take away a
    // reference that belongs to someone else.
    if (pDropTarget != nullptr) pDropTarget->AddRef();
  }
  return S_OK;
}

// The null result with S_FALSE means that a page finds no object of the host behind
// window.external.
STDMETHODIMP Cmorvidex::GetExternal(IDispatch** ppDispatch) {
  if (m_spDefaultDocHostUIHandler) return m_spDefaultDocHostUIHandler->GetExternal(ppDispatch);
  ClearOut(ppDispatch);
  return S_FALSE;
}

// S_FALSE with a null output says that the address was not changed, so the browser goes on with
// the one it passed in.
STDMETHODIMP Cmorvidex::TranslateUrl(DWORD dwTranslate, LPWSTR pchURLIn, LPWSTR* ppchURLOut) {
  if (m_spDefaultDocHostUIHandler) return m_spDefaultDocHostUIHandler->TranslateUrl(dwTranslate, pchURLIn, ppchURLOut);
  ClearOut(ppchURLOut);
  return S_FALSE;
}

// As with TranslateUrl, S_FALSE and null mean that no replacement is offered and the original data
// object stays in use.
STDMETHODIMP Cmorvidex::FilterDataObject(IDataObject* pDO, IDataObject** ppDORet) {
  if (m_spDefaultDocHostUIHandler) return m_spDefaultDocHostUIHandler->FilterDataObject(pDO, ppDORet);
  ClearOut(ppDORet);
  return S_FALSE;
}

// Unlike Exec, this makes no exception for the script-error command: a query about it goes to the
// earlier target too.
STDMETHODIMP Cmorvidex::QueryStatus(const GUID* pguidCmdGroup, ULONG cCmds, OLECMD prgCmds[], OLECMDTEXT* pCmdText) {
  if (m_spDefaultOleCommandTarget) return m_spDefaultOleCommandTarget->QueryStatus(pguidCmdGroup, cCmds, prgCmds, pCmdText);
  return OLECMDERR_E_NOTSUPPORTED;
}

STDMETHODIMP Cmorvidex::Exec(const GUID* pguidCmdGroup, DWORD nCmdID, DWORD nCmdexecopt, VARIANT* pvaIn,
                             VARIANT* pvaOut) {
  if (nCmdID == OLECMDID_SHOWSCRIPTERROR) {
    // Whatever the group: no script-error box, and the page's scripts go on.
    if (pvaOut != nullptr) {
      // The caller's variant may own a string or an object. It is cleared before its type is
      // overwritten, since a changed type would hide what has to be freed.
      VariantClear(pvaOut);
      pvaOut->vt = VT_BOOL;
      pvaOut->boolVal = VARIANT_TRUE;
    }
    return S_OK;
  }
  if (m_spDefaultOleCommandTarget) {
    return m_spDefaultOleCommandTarget->Exec(pguidCmdGroup, nCmdID, nCmdexecopt, pvaIn, pvaOut);
  }
  return OLECMDERR_E_NOTSUPPORTED;
}
