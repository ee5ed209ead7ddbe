#include "browser/morvidex.h"

#include <cstring>

#include "browser/browser_helper_table.h"

Cmorvidex::Cmorvidex()
    : m_dwBrowserCookie(0),
      m_pTopFrameDisp(nullptr),
      m_hWndBrowser(nullptr),
      m_nLogonFlag(0),
      m_szPageUrl{},
      m_pSubmitHandler(nullptr),
      m_bJustRecalled(0),
      m_pSubmittingHandler(nullptr) {}

Cmorvidex::~Cmorvidex() { g_BrowserHelpers.Remove(this); }

// Not yet wired to the browser.
STDMETHODIMP Cmorvidex::SetSite(IUnknown*) { return S_OK; }

HRESULT Cmorvidex::ConnectBrowserEvents(int) { return S_OK; }

STDMETHODIMP Cmorvidex::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS* pDispParams, VARIANT*, EXCEPINFO*, UINT*) {
  return pDispParams == nullptr ? E_INVALIDARG : S_OK;
}

void Cmorvidex::TearDown() {}

OBJECT_ENTRY_AUTO(CLSID_morvidex, Cmorvidex)
