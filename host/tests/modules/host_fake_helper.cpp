// A module for the host's tests that registers one browser helper as the
// real module would, refusing to load, as it does, while the program's key
// is missing. It counts its registrations under HKLM\Software\HostTests,
// and its helper notes in HOST_FAKE_HELPER_TRACE when it is sited
// ("site", "unsite"), the browser's events it hears ("nav URL", "doc URL",
// "quit") and when it goes ("gone"). It also holds a toolbar band, which
// only a test lists, noting "band site", "band shown", "band closed",
// "band unsite" and "band gone"; its toolbar has the buttons "&Fill" and
// "Off" (disabled), and a press notes "band command ID". With HOST_FAKE_HELPER_LOCK set, each helper
// locks the module until HostFakeHelperUnlock is called.

#include <cstdlib>

#include "host/first_run.h"
#include "platform/browser/exdisp.h"
#include "platform/browser/shlobj.h"
#include "platform/com/atlcom.h"
#include "platform/com/atlmodule.h"
#include "platform/com/connection_point.h"
#include "platform/registry/registry.h"
#include "platform/system/module_loader.h"
#include "platform/system/version.h"
#include "platform/ui/controls/toolbar.h"

namespace {

constexpr char kClsid[] = "{6A1D2C3B-4E5F-4A6B-9C7D-8E9F0A1B2C3D}";
constexpr CLSID CLSID_FakeHelper = platform::com::GuidFromText("{6A1D2C3B-4E5F-4A6B-9C7D-8E9F0A1B2C3D}");
constexpr CLSID CLSID_FakeBand = platform::com::GuidFromText("{7B2E3D4C-5F60-4B7C-8D8E-9FA0B1C2D3E4}");
// Set on process attach, so that DllRegisterServer can ask for this module's own path; a null
// instance would give the path of the running program instead.
HINSTANCE g_instance = nullptr;

// Appends to an environment variable, which the test can read because the module runs in the same
// process. A space goes in only when there is earlier text: "site" followed by "quit" leaves "site
// quit". The trace grows until someone outside this module clears it.
void Trace(const char* event) {
  const char* before = std::getenv("HOST_FAKE_HELPER_TRACE");
  std::string trace = before != nullptr ? before : "";
  if (!trace.empty()) trace += ' ';
  trace += event;
  setenv("HOST_FAKE_HELPER_TRACE", trace.c_str(), 1);
}

class CFakeHelperModule : public CAtlDllModuleT<CFakeHelperModule> {};
CFakeHelperModule _AtlModule;

class CFakeHelper : public CComObjectRootEx<CComSingleThreadModel>,
                    public CComCoClass<CFakeHelper, &CLSID_FakeHelper>,
                    public IObjectWithSiteImpl<CFakeHelper>,
                    public IDispatch {
 public:
  DECLARE_NO_REGISTRY()
  BEGIN_COM_MAP(CFakeHelper)
    COM_INTERFACE_ENTRY(IObjectWithSite)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  CFakeHelper() {
    // The destructor doesn't undo this lock, so the module still counts as in use after the helper
    // has gone, until HostFakeHelperUnlock runs.
    if (std::getenv("HOST_FAKE_HELPER_LOCK") != nullptr) _AtlModule.Lock();
  }
  ~CFakeHelper() { Trace("gone"); }
  // Each call, with a new site or with null, first drops the old subscription and then tries the
  // new site. browser_ is non-null between calls only while the events are connected, and cookie_
  // has meaning only then.
  STDMETHOD(SetSite)(IUnknown* site) override {
    Trace(site != nullptr ? "site" : "unsite");
    // Unadvise comes before Release because it needs the browser pointer. Without this step,
    // siting the helper twice would leave the first browser still calling it.
    if (browser_ != nullptr) {
      AtlUnadvise(browser_, DIID_DWebBrowserEvents2, cookie_);
      browser_->Release();
      browser_ = nullptr;
    }
    // The successful query hands over a reference, which browser_ keeps. If connecting to the
    // events then fails, that reference is given back at once, so the next SetSite has nothing to
    // undo. A site that is no browser is still accepted and passed to the base class.
    if (site != nullptr &&
        SUCCEEDED(site->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&browser_))) &&
        FAILED(AtlAdvise(browser_, static_cast<IDispatch*>(this), DIID_DWebBrowserEvents2, &cookie_))) {
      browser_->Release();
      browser_ = nullptr;
    }
    return IObjectWithSiteImpl<CFakeHelper>::SetSite(site);
  }

  STDMETHOD(GetTypeInfoCount)(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  // Receives the browser's events by number. Those it has no note for are answered with S_OK too.
  STDMETHOD(Invoke)(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    if (id == DISPID_QUIT) Trace("quit");
    // Automation arguments arrive in reverse order, so of the two that these events carry, the
    // browser object and the URL, the URL is at index 0.
    if ((id == DISPID_NAVIGATECOMPLETE2 || id == DISPID_DOCUMENTCOMPLETE) && params != nullptr && params->cArgs == 2) {
      const VARIANT& url = params->rgvarg[0];
      std::string text = id == DISPID_NAVIGATECOMPLETE2 ? "nav " : "doc ";
      // The URL comes as a reference to a VARIANT holding a BSTR. With any other shape the note is
      // still made, but with nothing after "nav " or "doc ".
      if (url.vt == (VT_BYREF | VT_VARIANT) && url.pvarVal->vt == VT_BSTR) {
        text += platform::com::BstrToUtf8(url.pvarVal->bstrVal);
      }
      Trace(text.c_str());
    }
    return S_OK;
  }

 private:
  IWebBrowser2* browser_ = nullptr;
  DWORD cookie_ = 0;
};

constexpr char kBandWindowClass[] = "HostFakeBandWindow";

// The toolbar is a child of this window, so its presses arrive here as WM_COMMAND with the
// button's command ID in the low word. Pressing "&Fill" notes "band command 101".
LRESULT BandWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) Trace(("band command " + std::to_string(LOWORD(wParam))).c_str());
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

class CFakeBand : public CComObjectRootEx<CComSingleThreadModel>,
                  public CComCoClass<CFakeBand, &CLSID_FakeBand>,
                  public IObjectWithSiteImpl<CFakeBand>,
                  public IDeskBand {
 public:
  DECLARE_NO_REGISTRY()
  BEGIN_COM_MAP(CFakeBand)
    COM_INTERFACE_ENTRY(IObjectWithSite)
    COM_INTERFACE_ENTRY(IDeskBand)
    COM_INTERFACE_ENTRY(IDockingWindow)
    COM_INTERFACE_ENTRY(IOleWindow)
  END_COM_MAP()
  ~CFakeBand() {
    Trace("band gone");
    // Covers a band released without a last SetSite(nullptr); after one, window_ is already null
    // and this does nothing.
    Destroy();
  }
  // The old window goes before the new site is asked for its parent window, since window_ can hold
  // only one. If the site gives no parent window, the band stays sited but has no window, and
  // GetWindow then returns S_OK with null.
  STDMETHOD(SetSite)(IUnknown* site) override {
    Trace(site != nullptr ? "band site" : "band unsite");
    Destroy();
    HWND parent = nullptr;
    CComPtr<IOleWindow> siteWindow;
    if (site != nullptr && SUCCEEDED(site->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&siteWindow))) &&
        SUCCEEDED(siteWindow->GetWindow(&parent))) {
      Create(parent);
    }
    return IObjectWithSiteImpl<CFakeBand>::SetSite(site);
  }
  STDMETHOD(GetWindow)(HWND* window) override {
    *window = window_;
    return S_OK;
  }
  STDMETHOD(ContextSensitiveHelp)(BOOL) override { return E_NOTIMPL; }
  // Only notes the request to show; hiding leaves no trace. The window's visibility isn't changed
  // here, as Create already makes it visible.
  STDMETHOD(ShowDW)(BOOL show) override {
    if (show) Trace("band shown");
    return S_OK;
  }
  // The window outlives this call: it is destroyed by the next SetSite or by the destructor.
  STDMETHOD(CloseDW)(DWORD) override {
    Trace("band closed");
    return S_OK;
  }
  STDMETHOD(ResizeBorderDW)(LPCRECT, IUnknown*, BOOL) override { return E_NOTIMPL; }
  STDMETHOD(GetBandInfo)(DWORD, DWORD, DESKBANDINFO*) override { return S_OK; }

 private:
  void Create(HWND parent) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = BandWindowProc;
    wc.lpszClassName = kBandWindowClass;
    RegisterClassA(&wc);
    window_ = CreateWindowExA(0, kBandWindowClass, "", WS_CHILD | WS_VISIBLE, 0, 0, 200, 30, parent, nullptr,
                              nullptr, nullptr);
    HWND toolbar = CreateWindowExA(0, TOOLBARCLASSNAME, "", WS_CHILD | WS_VISIBLE, 0, 0, 200, 30, window_, nullptr,
                                   nullptr, nullptr);
    // The toolbar must learn the size of TBBUTTON before any buttons are added, as it uses that
    // size to tell which version of the structure it is given.
    SendMessageA(toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    const char* texts[] = {"&Fill", "Off"};
    TBBUTTON buttons[2] = {};
    for (int i = 0; i < 2; ++i) {
      buttons[i].iBitmap = I_IMAGENONE;
      // The IDs follow the order of the texts: "&Fill" is 101 and "Off" is 102. A state without
      // TBSTATE_ENABLED leaves the second one disabled.
      buttons[i].idCommand = 101 + i;
      buttons[i].fsState = i == 0 ? TBSTATE_ENABLED : 0;
      buttons[i].fsStyle = BTNS_BUTTON | BTNS_SHOWTEXT;
      buttons[i].iString = reinterpret_cast<INT_PTR>(texts[i]);
    }
    SendMessageA(toolbar, TB_ADDBUTTONSA, 2, reinterpret_cast<LPARAM>(buttons));
  }
  // May be called repeatedly, as a null window_ ends it at once. The window may already have been
  // destroyed together with its parent, hence the IsWindow check. The class is unregistered last
  // because that fails while a window of the class exists.
  void Destroy() {
    if (window_ == nullptr) return;
    if (IsWindow(window_)) DestroyWindow(window_);
    window_ = nullptr;
    UnregisterClassA(kBandWindowClass, nullptr);
  }

  HWND window_ = nullptr;
};

// Creates the key if it is missing and writes one string; an empty name sets the key's default
// value. If the key can't be opened, nothing is written and the caller isn't told.
void SetString(HKEY root, const std::string& path, const char* name, const std::string& value) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) return;
  // The size of a REG_SZ value includes the closing null: "Fake helper" has 11 characters and is
  // stored as 12 bytes.
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
  RegCloseKey(key);
}

}  // namespace

// These entries put both classes in the module's object map, where DllGetClassObject finds them.
// DllRegisterServer writes keys for the helper alone.
OBJECT_ENTRY_AUTO(CLSID_FakeHelper, CFakeHelper)
OBJECT_ENTRY_AUTO(CLSID_FakeBand, CFakeBand)

HV_MODULE_EXPORT BOOL DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved) {
  // Returning FALSE on attach makes the load itself fail. Only the key's existence matters, so it
  // is closed straight away, and later calls don't check it again.
  if (dwReason == DLL_PROCESS_ATTACH) {
    HKEY program = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, host::kProgramKey, 0, KEY_READ, &program) != ERROR_SUCCESS) return FALSE;
    RegCloseKey(program);
    g_instance = hInstance;
  }
  return _AtlModule.DllMain(dwReason, lpReserved);
}

// Unlocks until the count is zero, so the caller needn't know how many helpers took a lock.
HV_MODULE_EXPORT void HostFakeHelperUnlock() {
  while (_AtlModule.GetLockCount() > 0) _AtlModule.Unlock();
}

HV_MODULE_EXPORT HRESULT DllCanUnloadNow() { return _AtlModule.DllCanUnloadNow(); }

HV_MODULE_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return _AtlModule.DllGetClassObject(rclsid, riid, ppv);
}

HV_MODULE_EXPORT HRESULT DllRegisterServer() {
  char path[4096] = {};
  GetModuleFileNameA(g_instance, path, sizeof path);
  SetString(HKEY_LOCAL_MACHINE, std::string(host::kHelpersKey) + "\\" + kClsid, "", "Fake helper");
  SetString(HKEY_CLASSES_ROOT, std::string("CLSID\\") + kClsid + "\\InprocServer32", "", path);
  HKEY counter = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\HostTests", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &counter,
                      nullptr) == ERROR_SUCCESS) {
    // A missing value leaves count at 0, so the first registration stores 1; a stored 2 becomes 3.
    DWORD count = 0;
    DWORD size = sizeof count;
    RegQueryValueExA(counter, "Registrations", nullptr, nullptr, reinterpret_cast<LPBYTE>(&count), &size);
    ++count;
    RegSetValueExA(counter, "Registrations", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), sizeof count);
    RegCloseKey(counter);
  }
  return S_OK;
}

// Deleting the CLSID key as a tree takes InprocServer32 with it. The registration counter is left
// alone, so it keeps counting across unregistering.
HV_MODULE_EXPORT HRESULT DllUnregisterServer() {
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, (std::string(host::kHelpersKey) + "\\" + kClsid).c_str());
  RegDeleteTreeA(HKEY_CLASSES_ROOT, (std::string("CLSID\\") + kClsid).c_str());
  return S_OK;
}
