#include "browser/morvidex.h"

STDMETHODIMP Cmorvidex::ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) { return S_FALSE; }
STDMETHODIMP Cmorvidex::GetHostInfo(DOCHOSTUIINFO*) { return S_OK; }
STDMETHODIMP Cmorvidex::ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                               IOleInPlaceUIWindow*) {
  return S_FALSE;
}
STDMETHODIMP Cmorvidex::HideUI() { return S_OK; }
STDMETHODIMP Cmorvidex::UpdateUI() { return S_OK; }
STDMETHODIMP Cmorvidex::EnableModeless(BOOL) { return S_OK; }
STDMETHODIMP Cmorvidex::OnDocWindowActivate(BOOL) { return S_OK; }
STDMETHODIMP Cmorvidex::OnFrameWindowActivate(BOOL) { return S_OK; }
STDMETHODIMP Cmorvidex::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) { return S_OK; }
STDMETHODIMP Cmorvidex::TranslateAccelerator(LPMSG, const GUID*, DWORD) { return E_NOTIMPL; }
STDMETHODIMP Cmorvidex::GetOptionKeyPath(LPOLESTR*, DWORD) { return E_FAIL; }
STDMETHODIMP Cmorvidex::GetDropTarget(IDropTarget*, IDropTarget**) { return S_OK; }
STDMETHODIMP Cmorvidex::GetExternal(IDispatch**) { return S_FALSE; }
STDMETHODIMP Cmorvidex::TranslateUrl(DWORD, LPWSTR, LPWSTR*) { return S_FALSE; }
STDMETHODIMP Cmorvidex::FilterDataObject(IDataObject*, IDataObject**) { return S_FALSE; }
STDMETHODIMP Cmorvidex::QueryStatus(const GUID*, ULONG, OLECMD[], OLECMDTEXT*) { return OLECMDERR_E_NOTSUPPORTED; }
STDMETHODIMP Cmorvidex::Exec(const GUID*, DWORD, DWORD, VARIANT*, VARIANT*) { return OLECMDERR_E_NOTSUPPORTED; }
