/*
 * Ties the toolbar to a browser window. SetSite takes the site's window, makes or moves the band's
 * windows under it, then keeps one reference to the site and gives the toolbar the site's browser
 * if one can be reached. The other calls work on the toolbar window inside m_wndReflection; before
 * a first site there is none, and they answer with a null handle or a zero width. Leaving a site
 * drops both references but keeps the windows, which go when the object does.
 */
#include "toolbar/morvidexqv_toolbar.h"

#include "platform/browser/oleidl.h"

namespace {

constexpr wchar_t kTitle[] = L"Morvidex QV ";
constexpr LONG kBandHeight = 22;

}  // namespace

MorvidexQV_ToolBar::MorvidexQV_ToolBar()
    : m_dwBandId(0),
      m_dwViewMode(0),
      m_bShown(TRUE),
      m_bContextHelp(FALSE),
      m_hWndSite(nullptr),
      m_pInputObjectSite(nullptr) {}

MorvidexQV_ToolBar::~MorvidexQV_ToolBar() {
  // Only the references are let go here. The windows go after this body, when m_wndReflection is
  // destroyed as a member.
  if (m_pInputObjectSite != nullptr) {
    m_wndReflection.GetToolbar().SetBrowser(nullptr);
    m_pInputObjectSite->Release();
    m_pInputObjectSite = nullptr;
  }
}

// Hands out the toolbar's window and not the reflection window, because the toolbar is what the
// browser moves into its toolbar area.
STDMETHODIMP MorvidexQV_ToolBar::GetWindow(HWND* phwnd) {
  if (phwnd == nullptr) return E_INVALIDARG;
  *phwnd = m_wndReflection.GetToolbar().m_hWnd;
  return S_OK;
}

STDMETHODIMP MorvidexQV_ToolBar::ContextSensitiveHelp(BOOL fEnterMode) {
  m_bContextHelp = fEnterMode;
  return S_OK;
}

STDMETHODIMP MorvidexQV_ToolBar::ShowDW(BOOL fShow) {
  m_bShown = fShow;
  CMorvidexTB_ToolbarWnd& toolbar = m_wndReflection.GetToolbar();
  if (toolbar.m_hWnd != nullptr) toolbar.ShowWindow(fShow ? SW_SHOW : SW_HIDE);
  return S_OK;
}

// Hides without destroying, so a later ShowDW(TRUE) brings back the same window with its buttons.
STDMETHODIMP MorvidexQV_ToolBar::CloseDW(DWORD) {
  ShowDW(FALSE);
  return S_OK;
}

STDMETHODIMP MorvidexQV_ToolBar::ResizeBorderDW(LPCRECT, IUnknown*, BOOL) { return E_NOTIMPL; }

STDMETHODIMP MorvidexQV_ToolBar::GetBandInfo(DWORD dwBandID, DWORD dwViewMode, DESKBANDINFO* pdbi) {
  m_dwBandId = dwBandID;
  m_dwViewMode = dwViewMode;
  if (pdbi == nullptr) return S_OK;
  if (pdbi->dwMask & DBIM_MINSIZE) {
    pdbi->ptMinSize.x = 20;
    pdbi->ptMinSize.y = kBandHeight;
  }
  // A height of -1 means no upper limit.
  if (pdbi->dwMask & DBIM_MAXSIZE) {
    pdbi->ptMaxSize.x = 0;
    pdbi->ptMaxSize.y = -1;
  }
  if (pdbi->dwMask & DBIM_INTEGRAL) {
    pdbi->ptIntegral.x = 0;
    pdbi->ptIntegral.y = 0;
  }
  // The width is the sum of the button rectangles: buttons 50, 60 and 70 wide give 180. rc is
  // zeroed for each button, so one whose rectangle is not filled in adds nothing.
  if (pdbi->dwMask & DBIM_ACTUAL) {
    CMorvidexTB_ToolbarWnd& toolbar = m_wndReflection.GetToolbar();
    LONG width = 0;
    if (toolbar.m_hWnd != nullptr) {
      const int count = static_cast<int>(toolbar.SendMessage(TB_BUTTONCOUNT));
      for (int i = 0; i < count; ++i) {
        RECT rc{};
        toolbar.SendMessage(TB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&rc));
        width += rc.right - rc.left;
      }
    }
    pdbi->ptActual.x = width;
    pdbi->ptActual.y = kBandHeight;
  }
  // The loop copies the terminating NUL too: 12 characters and the NUL make 13 elements.
  if (pdbi->dwMask & DBIM_TITLE) {
    static_assert(sizeof kTitle / sizeof kTitle[0] <= sizeof pdbi->wszTitle / sizeof pdbi->wszTitle[0]);
    for (std::size_t i = 0; i < sizeof kTitle / sizeof kTitle[0]; ++i) pdbi->wszTitle[i] = static_cast<WCHAR>(kTitle[i]);
  }
  // The default background.
  if (pdbi->dwMask & DBIM_BKCOLOR) pdbi->dwMask &= ~DBIM_BKCOLOR;
  if (pdbi->dwMask & DBIM_MODEFLAGS) pdbi->dwModeFlags = DBIMF_USECHEVRON | DBIMF_BREAK;
  return S_OK;
}

bool MorvidexQV_ToolBar::PlaceWindows() {
  RECT rc{};
  ::GetClientRect(m_hWndSite, &rc);
  if (m_wndReflection.m_hWnd != nullptr && ::IsWindow(m_wndReflection.m_hWnd)) {
    // A band sited again keeps the windows it made.
    if (::GetParent(m_wndReflection.m_hWnd) != m_hWndSite) m_wndReflection.SetParent(m_hWndSite);
    m_wndReflection.MoveWindow(&rc);
  } else {
    m_wndReflection.Create(m_hWndSite, rc, nullptr, WS_CHILD, 0, 0U);
  }
  // The reflection window makes the toolbar while handling its own WM_CREATE, so success is judged
  // by the toolbar's window.
  CMorvidexTB_ToolbarWnd& toolbar = m_wndReflection.GetToolbar();
  return toolbar.m_hWnd != nullptr && ::IsWindow(toolbar.m_hWnd);
}

// The old site is let go before the new one is looked at, so a refused site leaves the band with
// none.
STDMETHODIMP MorvidexQV_ToolBar::SetSite(IUnknown* pUnkSite) {
  if (m_pInputObjectSite != nullptr) {
    m_wndReflection.GetToolbar().SetBrowser(nullptr);
    m_pInputObjectSite->Release();
    m_pInputObjectSite = nullptr;
  }
  if (pUnkSite == nullptr) return S_OK;

  m_hWndSite = nullptr;
  IOleWindow* pOleWindow = nullptr;
  if (SUCCEEDED(pUnkSite->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&pOleWindow))) &&
      pOleWindow != nullptr) {
    pOleWindow->GetWindow(&m_hWndSite);
    pOleWindow->Release();
  }
  // Catches both a site without IOleWindow, where the handle is still null, and a handle that is
  // no window.
  if (!::IsWindow(m_hWndSite)) return E_FAIL;
  if (!PlaceWindows()) return E_FAIL;

  if (FAILED(pUnkSite->QueryInterface(IID_IInputObjectSite, reinterpret_cast<void**>(&m_pInputObjectSite))) ||
      m_pInputObjectSite == nullptr) {
    m_pInputObjectSite = nullptr;
    return E_FAIL;
  }

  // From here on nothing fails the call: a site that leads to no browser is still kept, and the
  // toolbar then holds no browser.
  IOleCommandTarget* pCmdTarget = nullptr;
  if (FAILED(pUnkSite->QueryInterface(IID_IOleCommandTarget, reinterpret_cast<void**>(&pCmdTarget))) ||
      pCmdTarget == nullptr) {
    return S_OK;
  }
  IServiceProvider* pSP = nullptr;
  const HRESULT hr = pCmdTarget->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&pSP));
  pCmdTarget->Release();
  if (FAILED(hr) || pSP == nullptr) return S_OK;

  // This window's browser, for this call only.
  IWebBrowser2* pFrameWB = nullptr;
  pSP->QueryService(SID_SWebBrowserApp, IID_IWebBrowser2, reinterpret_cast<void**>(&pFrameWB));
  pSP->Release();
  if (pFrameWB != nullptr) {
    m_wndReflection.GetToolbar().SetBrowser(pFrameWB);
    pFrameWB->Release();
  }
  return S_OK;
}

STDMETHODIMP MorvidexQV_ToolBar::GetSite(REFIID riid, void** ppvSite) {
  if (ppvSite == nullptr) return E_POINTER;
  *ppvSite = nullptr;
  if (m_pInputObjectSite == nullptr) return E_FAIL;
  return m_pInputObjectSite->QueryInterface(riid, ppvSite);
}

OBJECT_ENTRY_AUTO(CLSID_MorvidexQV_ToolBar, MorvidexQV_ToolBar)
