/*
 * Answers a toolbar band's calls on its site as the chosen answers dictate, and records focus
 * notices in the order they arrive.
 */
#include "platform/browser/band_site.h"

namespace platform::browser {

STDMETHODIMP BandSite::GetWindow(HWND* phwnd) {
  if (phwnd == nullptr) return E_POINTER;
  // A handle that names no window.
  *phwnd = answers_.realWindow ? window_ : reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0xDEAD0));
  return S_OK;
}

STDMETHODIMP BandSite::OnFocusChangeIS(IUnknown* punkObj, BOOL fSetFocus) {
  focusChanges_.push_back({punkObj, fSetFocus != FALSE});
  return S_OK;
}

STDMETHODIMP BandSite::QueryService(REFGUID guidService, REFIID riid, void** ppvObject) {
  if (ppvObject == nullptr) return E_POINTER;
  *ppvObject = nullptr;
  // One refusal covers another service, a service switched off and a browser already forgotten;
  // the caller's pointer is NULL by then.
  if (guidService != SID_SWebBrowserApp || !answers_.browserService || browser_ == nullptr) return E_NOINTERFACE;
  return browser_->QueryInterface(riid, ppvObject);
}

}  // namespace platform::browser
