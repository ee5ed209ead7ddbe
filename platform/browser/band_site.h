#pragma once
// The site of a window's toolbar bands: its window (the toolbar area), focus
// notices from the bands, and the window's browser as a service.

#include <vector>

#include "platform/browser/exdisp.h"
#include "platform/browser/shlobj.h"
#include "platform/com/com_object.h"

namespace platform::browser {

class BandSite final : public ComObject<IOleWindow, IInputObjectSite, IOleCommandTarget, IServiceProvider> {
 public:
  BandSite(HWND window, IWebBrowser2* browser) : window_(window), browser_(browser) {}

  // Sites the way some browsers give them, for tests: no window at all, a
  // window that is not one, no IInputObjectSite, no command target, no
  // browser service.
  struct Answers {
    bool realWindow = true;
    bool inputObjectSite = true;
    bool browserService = true;
    bool oleWindow = true;
    bool commandTarget = true;
  };
  void SetAnswers(Answers answers) { answers_ = answers; }
  // The browser goes: the service answers no more.
  void Forget() { browser_ = nullptr; }

  STDMETHOD(GetWindow)(HWND* phwnd) override;
  STDMETHOD(ContextSensitiveHelp)(BOOL) override { return E_NOTIMPL; }
  STDMETHOD(OnFocusChangeIS)(IUnknown* punkObj, BOOL fSetFocus) override;
  STDMETHOD(QueryStatus)(const GUID*, ULONG, OLECMD[], OLECMDTEXT*) override { return OLECMDERR_E_NOTSUPPORTED; }
  STDMETHOD(Exec)(const GUID*, DWORD, DWORD, VARIANT*, VARIANT*) override { return OLECMDERR_E_NOTSUPPORTED; }
  // SID_SWebBrowserApp: the browser, asked for riid.
  STDMETHOD(QueryService)(REFGUID guidService, REFIID riid, void** ppvObject) override;

  HWND Window() const { return window_; }
  struct FocusChange {
    IUnknown* object;  // not held
    bool focus;
  };
  const std::vector<FocusChange>& FocusChanges() const { return focusChanges_; }

 protected:
  IUnknown* Find(REFIID riid) override {
    if (riid == IID_IInputObjectSite && !answers_.inputObjectSite) return nullptr;
    if (riid == IID_IOleWindow && !answers_.oleWindow) return nullptr;
    if (riid == IID_IOleCommandTarget && !answers_.commandTarget) return nullptr;
    return ComObject::Find(riid);
  }

 private:
  HWND window_;
  IWebBrowser2* browser_;  // the window's, which outlives the site's use
  Answers answers_;
  std::vector<FocusChange> focusChanges_;
};

}  // namespace platform::browser
