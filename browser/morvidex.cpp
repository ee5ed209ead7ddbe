#include "browser/morvidex.h"

#include <cstring>

#include "browser/browser_helper_table.h"
#include "browser/keyboard_hook.h"
#include "database/littlebigdatabase.h"
#include "database/log_writer.h"

BYTE g_bHostIsExplorer = 0;

namespace {

// What ShowBrowserBar's flag carries to show the band; any nonzero value
// shows it.
constexpr VARIANT_BOOL kShowBand = 5;

// The browser object an event names in its first argument (rgvarg[1], the
// arguments standing last first), or NULL when the event has no such
// argument. A browser may pass it by value or by reference.
IDispatch* EventBrowserObject(const DISPPARAMS& params) {
  if (params.cArgs < 2 || params.rgvarg == nullptr) return nullptr;
  const VARIANT& arg = params.rgvarg[1];
  switch (arg.vt) {
    case VT_DISPATCH: return arg.pdispVal;
    case VT_DISPATCH | VT_BYREF: return arg.ppdispVal != nullptr ? *arg.ppdispVal : nullptr;
    case VT_VARIANT | VT_BYREF:
      if (arg.pvarVal != nullptr && arg.pvarVal->vt == VT_DISPATCH) return arg.pvarVal->pdispVal;
      return nullptr;
    default: return nullptr;
  }
}

}  // namespace

Cmorvidex::Cmorvidex()
    : m_dwBrowserCookie(0),
      m_pTopFrameDisp(nullptr),
      m_hWndBrowser(nullptr),
      m_nLogonFlag(0),
      m_szPageUrl{},
      m_pSubmitHandler(nullptr),
      m_bJustRecalled(0),
      m_pSubmittingHandler(nullptr) {}

Cmorvidex::~Cmorvidex() {
  for (CCandidateForm& candidate : m_Candidates) candidate.Reset();
  // A helper released without its window's Quit or WindowClosing must not
  // stay where the keyboard hook and the toolbar look.
  g_BrowserHelpers.Remove(this);
  RemoveKeyboardHookIfUnused();
}

STDMETHODIMP Cmorvidex::SetSite(IUnknown* pUnkSite) {
  // The teardown comes with the window's Quit and WindowClosing.
  if (pUnkSite == nullptr) return S_OK;

  // Sited again: the events of the browser held until now stop, so that no
  // event arrives twice and no connection is left behind.
  ConnectBrowserEvents(1);

  m_spWebBrowser2.Release();
  pUnkSite->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&m_spWebBrowser2));
  if (!m_spWebBrowser2) {
    m_hWndBrowser = nullptr;
    return S_OK;
  }

  CComVariant band(kToolBarClsidText);
  VARIANT show;
  VariantInit(&show);
  show.vt = VT_BOOL;
  show.boolVal = g_bHostIsExplorer ? VARIANT_BOOL{0} : kShowBand;
  m_spWebBrowser2->ShowBrowserBar(&band, &show, nullptr);

  LONG_PTR window = 0;
  if (FAILED(m_spWebBrowser2->get_HWND(&window))) window = 0;
  m_hWndBrowser = reinterpret_cast<HWND>(window);

  // Without events the helper simply never processes a page.
  ConnectBrowserEvents(0);

  m_nLogonFlag = 0;
  return S_OK;
}

HRESULT Cmorvidex::ConnectBrowserEvents(int unadvise) {
  if (unadvise && m_dwBrowserCookie == 0) return S_OK;
  if (!m_spWebBrowser2) return S_OK;
  g_BhoDataBase.SetOwner(m_hWndBrowser, &m_nLogonFlag);
  if (!unadvise) {
    // Advised already: a second connection would bring every event twice.
    if (m_dwBrowserCookie != 0) return S_OK;
    DWORD cookie = 0;
    const HRESULT hr = AtlAdvise(m_spWebBrowser2, static_cast<IDispatch*>(static_cast<Imorvidex*>(this)),
                                 DIID_DWebBrowserEvents2, &cookie);
    m_dwBrowserCookie = SUCCEEDED(hr) ? cookie : 0;
    return hr;
  }
  const HRESULT hr = AtlUnadvise(m_spWebBrowser2, DIID_DWebBrowserEvents2, m_dwBrowserCookie);
  m_dwBrowserCookie = 0;
  return hr;
}

STDMETHODIMP Cmorvidex::Invoke(DISPID dispIdMember, REFIID, LCID, WORD, DISPPARAMS* pDispParams, VARIANT*,
                               EXCEPINFO*, UINT*) {
  if (pDispParams == nullptr) return E_INVALIDARG;
  switch (dispIdMember) {
    case DISPID_NAVIGATECOMPLETE2: {
      IDispatch* navigated = EventBrowserObject(*pDispParams);
      if (navigated == nullptr) break;
      // The window's own browser object always starts a new page, so that a
      // frame that named itself and never completed cannot hold the window.
      if (m_pTopFrameDisp == nullptr || m_spWebBrowser2.IsEqualObject(navigated)) m_pTopFrameDisp = navigated;
      break;
    }
    case DISPID_DOCUMENTCOMPLETE: {
      IDispatch* completed = EventBrowserObject(*pDispParams);
      if (m_pTopFrameDisp == nullptr || completed != m_pTopFrameDisp) break;
      m_pTopFrameDisp = nullptr;
      for (CCandidateForm& candidate : m_Candidates) candidate.Reset();
      std::memset(m_szPageUrl, 0, sizeof m_szPageUrl);
      if (FAILED(HandleHtmlPage(0))) WriteLogMessage("Warning - Could not handle an HTML Page...\n", LOG_STAMPED);
      break;
    }
    case DISPID_QUIT:
    case DISPID_WINDOWCLOSING: TearDown(); break;
    default: break;
  }
  return S_OK;
}

void Cmorvidex::TearDown() {
  ConnectBrowserEvents(1);
  // By identity: another helper may carry the same window, or none.
  g_BrowserHelpers.Remove(this);
  RemoveKeyboardHookIfUnused();
}

OBJECT_ENTRY_AUTO(CLSID_morvidex, Cmorvidex)
