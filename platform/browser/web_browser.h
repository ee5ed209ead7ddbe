#pragma once
// A browser window: its top-level window with the document window and the
// toolbar area inside, the browser object (IWebBrowser2) with the events it
// fires, the document it shows, the document host's side (client site, UI
// handler calls, context menus, script errors) and its toolbar bands. The
// host owns one per window; every window runs on the one UI thread.
//
// Navigations (Navigate, forms sent) are queued and run after the calling
// method returns: RunPendingNavigations runs them. Loading a page fires,
// for a framed page, NavigateComplete2 of the top-level object, then of each
// frame, then each frame's DocumentComplete and the top-level one last; a
// frame that navigates alone fires its own.

#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "platform/browser/band_site.h"
#include "platform/browser/document_host.h"
#include "platform/browser/exdisp.h"
#include "platform/browser/html_objects.h"
#include "platform/browser/page_loader.h"

namespace platform::browser {

class BrowserWindow;

// The browser object of the window or of one of its frames. Only the
// window's fires events (its connection point for DWebBrowserEvents2).
class WebBrowserObject final : public DispatchObject<IWebBrowser2, IConnectionPointContainer, IServiceProvider> {
 public:
  WebBrowserObject(BrowserWindow* owner, FrameWindow* frame);

  STDMETHOD(get_Document)(IDispatch** ppDisp) override;
  STDMETHOD(get_HWND)(LONG_PTR* pHWND) override;
  STDMETHOD(get_Type)(BSTR* Type) override;
  STDMETHOD(get_LocationURL)(BSTR* LocationURL) override;
  STDMETHOD(Navigate)(BSTR URL, VARIANT* Flags, VARIANT* TargetFrameName, VARIANT* PostData,
                      VARIANT* Headers) override;
  STDMETHOD(ShowBrowserBar)(VARIANT* pvaClsid, VARIANT* pvarShow, VARIANT* pvarSize) override;
  STDMETHOD(FindConnectionPoint)(REFIID riid, IConnectionPoint** ppCP) override;
  STDMETHOD(QueryService)(REFGUID guidService, REFIID riid, void** ppvObject) override;

  IDispatch* EventDispatch() { return static_cast<IDispatch*>(static_cast<IWebBrowser2*>(this)); }
  platform::com::ConnectionPoint& Events() { return *events_; }
  // The window or frame went: calls fail from now on.
  void Forget() {
    owner_ = nullptr;
    frame_ = nullptr;
  }

 protected:
  IUnknown* Find(REFIID riid) override;

 private:
  std::shared_ptr<Document> Shown() const;

  BrowserWindow* owner_;
  FrameWindow* frame_;
  bool top_;
  platform::com::ConnectionPoints points_;
  platform::com::ConnectionPoint* events_ = nullptr;
};

class BrowserWindow {
 public:
  BrowserWindow();
  ~BrowserWindow();
  BrowserWindow(const BrowserWindow&) = delete;
  BrowserWindow& operator=(const BrowserWindow&) = delete;

  HWND Window() const { return window_; }
  HWND DocumentWindow() const { return documentWindow_; }
  // Where band windows are shown.
  HWND ToolbarArea() const { return toolbarArea_; }
  // The band site's window, under which bands make their own windows.
  HWND BandSiteWindow() const { return siteWindow_; }
  // The window's browser object.
  IWebBrowser2* Browser() const { return top_; }
  // The object that events name for a frame (the window's for nullptr);
  // the same pointer every time while the frame stands.
  IDispatch* EventObject(const FrameWindow* frame = nullptr);
  const std::shared_ptr<Document>& CurrentDocument() const { return document_; }
  // The current document's object, or null.
  IDispatch* DocumentDispatch() const { return documentObject_; }

  // --- navigation ---
  void Navigate(std::string url);
  // Navigates a frame of the current page alone (queued).
  void NavigateFrame(FrameWindow& frame, std::string url);
  // Loads at once, inside the caller (a test's re-entry from a box);
  // false when the page could not be loaded or the navigation was cancelled.
  bool LoadNow(const std::string& url);
  // The current address again, with every event.
  void Reload();

  // --- events ---
  platform::com::ConnectionPoint& Events() { return top_->Events(); }
  // Fires any event with any arguments (params may be NULL).
  void FireEvent(DISPID dispid, DISPPARAMS* params) { Events().Fire(dispid, params); }

  // --- the document host ---
  DocumentClientSite& ClientSite() { return *clientSite_; }
  // The UI handler the document was given, else the client site's; null
  // when there is none.
  CComPtr<IDocHostUIHandler> ActiveUIHandler() const;
  // Whether the browser shows its own menus and toolbars (ShowUI did not
  // answer S_OK).
  bool ShowsOwnUI() const { return ownUI_; }
  // A key the document window receives; true when the UI handler took it.
  bool KeyToDocument(UINT vk, LPARAM flags = 0);
  // A right click at a screen point over an element (null: the page). The
  // UI handler is asked first; unless it answers S_OK the browser shows its
  // own menu for the kind and carries out the command chosen.
  HRESULT RightClick(Element* under, POINT screen);
  static DWORD ContextMenuKind(const Element* under);
  // A script error: the handler's command target decides (no box when it
  // answers S_OK with VT_BOOL VARIANT_TRUE), else the browser's box asks
  // whether scripts go on. True when they do.
  bool RaiseScriptError(const std::string& message);
  // The person switches to this window.
  void Activate();
  // The window takes a new size; the handler hears of the new border.
  void Resize(int width, int height);
  // The person copies from the page: the data offered, after the UI
  // handler's FilterDataObject had its say.
  CComPtr<IDataObject> Copy();
  // Commands the document window received (WM_COMMAND), in order.
  const std::vector<UINT>& DocumentCommands() const { return documentCommands_; }
  DocumentCommandTarget& MenuCommandTarget() { return *commandTarget_; }

  // --- bands ---
  // Creates the band object of a class for ShowBrowserBar (the host's
  // registry lookup).
  using BandFactory = std::function<HRESULT(REFCLSID clsid, IUnknown** band)>;
  void SetBandFactory(BandFactory factory) { bandFactory_ = std::move(factory); }
  // Sites a band, reads its information, places its window in the toolbar
  // area and shows it.
  HRESULT AddBand(REFCLSID clsid, IUnknown* band);
  HRESULT ShowBrowserBar(VARIANT* pvaClsid, VARIANT* pvarShow);
  struct Band {
    CLSID clsid;
    CComPtr<IUnknown> object;
    DESKBANDINFO info;
    HWND window;
    bool inputObject;
    bool shown;
  };
  const std::vector<Band>& Bands() const { return bands_; }
  BandSite& Site() { return *site_; }

  // Quit, then WindowClosing; the document unloads (its handlers and UI
  // handler go); the bands are closed and unsited; no more events.
  void Close();
  bool IsClosed() const { return closed_; }

  // --- test switches ---
  void SetOutcome(BrowserCall call, Outcome outcome);
  Outcome OutcomeOf(BrowserCall call) const { return link_->OutcomeOf(call); }

 private:
  friend class WebBrowserObject;
  static LRESULT DocumentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  DocumentHost Host();
  void Queue(std::optional<std::weak_ptr<Document>> from, PageRequest request);
  bool Load(FrameWindow* frame, PageRequest request);
  bool BeforeNavigate(IDispatch* target, const std::string& url);
  void FireNavigated(IDispatch* target, DISPID dispid, const std::string& url);
  void FireFrames(const Document& document);
  void Unload();
  void ForgetFrames(const Document& document);
  void ShowDocumentUI();
  std::string TranslateUrl(const std::string& url);

  std::shared_ptr<BrowserWindow*> token_;
  HWND window_ = nullptr;
  HWND documentWindow_ = nullptr;
  HWND toolbarArea_ = nullptr;
  HWND siteWindow_ = nullptr;
  CComPtr<WebBrowserObject> top_;
  std::map<const FrameWindow*, CComPtr<WebBrowserObject>> frames_;
  DocumentLinkPtr link_;
  CComPtr<DocumentClientSite> clientSite_;
  CComPtr<DocumentCommandTarget> commandTarget_;
  CComPtr<BandSite> site_;
  std::shared_ptr<Document> document_;
  CComPtr<IDispatch> documentObject_;
  bool ownUI_ = true;
  bool closed_ = false;
  bool keyTaken_ = false;
  std::vector<UINT> documentCommands_;
  BandFactory bandFactory_;
  std::vector<Band> bands_;
};

}  // namespace platform::browser
