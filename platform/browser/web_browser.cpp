#include "platform/browser/web_browser.h"

#include <cstring>

#include "platform/com/atlcom.h"
#include "platform/ui/services/browser_menus.h"
#include "platform/ui/services/library.h"
#include "platform/ui/services/menu.h"
#include "platform/ui/services/messagebox.h"

namespace platform::browser {
namespace {

constexpr char kFrameClass[] = "HvBrowserFrame";
constexpr char kDocumentClass[] = "HvBrowserDocument";
constexpr char kPaneClass[] = "HvBrowserPane";

void RegisterClasses() {
  for (const auto& [name, proc] : {std::pair<const char*, WNDPROC>{kFrameClass, &DefWindowProcA},
                                   std::pair<const char*, WNDPROC>{kPaneClass, &DefWindowProcA}}) {
    WNDCLASSEXA existing{};
    // A class already found is skipped, so each further window can call this again without a
    // second registration.
    if (GetClassInfoExA(nullptr, name, &existing)) continue;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    wc.style = CS_GLOBALCLASS;
    RegisterClassExA(&wc);
  }
}

// A VARIANT that refers to another (VT_BYREF | VT_VARIANT), as events pass
// their in-out arguments.
VARIANT RefTo(VARIANT* target) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BYREF | VT_VARIANT;
  v.pvarVal = target;
  return v;
}

// Like RefTo, this stores a bare pointer: the target must outlive the event call, and the caller
// reads the handler's answer from it afterwards.
VARIANT BoolRef(VARIANT_BOOL* target) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BYREF | VT_BOOL;
  v.pboolVal = target;
  return v;
}

// Frames of a document and of theirs, parents before children.
void CollectFrames(const Document& document, std::vector<FrameWindow*>& out) {
  for (const auto& frame : document.Frames()) {
    out.push_back(frame.get());
    CollectFrames(frame->ContentDocument(), out);
  }
}

// Frames of a document and of theirs, children before parents.
void CollectFramesChildrenFirst(const Document& document, std::vector<FrameWindow*>& out) {
  for (const auto& frame : document.Frames()) {
    CollectFramesChildrenFirst(frame->ContentDocument(), out);
    out.push_back(frame.get());
  }
}

// Visits the document itself, then descends into each frame in turn. The callback must leave the
// frame lists alone, since they are being walked while it runs.
void ForEachDocument(const Document& document, const std::function<void(const Document&)>& visit) {
  visit(document);
  for (const auto& frame : document.Frames()) ForEachDocument(frame->ContentDocument(), visit);
}

}  // namespace

// --- WebBrowserObject ---

WebBrowserObject::WebBrowserObject(BrowserWindow* owner, FrameWindow* frame)
    : owner_(owner), frame_(frame), top_(frame == nullptr), points_(this) {
  events_ = &points_.Add(DIID_DWebBrowserEvents2);
}

// Hides the connection point container on frame objects, so clients cannot subscribe there. The
// test uses top_, fixed at construction, because Forget nulls frame_ and would make a dead frame
// object look like the window's.
IUnknown* WebBrowserObject::Find(REFIID riid) {
  if (riid == IID_IConnectionPointContainer && !top_) return nullptr;
  return DispatchObject::Find(riid);
}

// Looks the document up at call time, so an object a client kept follows later navigations. Null
// after Forget, and for the window also before its first page.
std::shared_ptr<Document> WebBrowserObject::Shown() const {
  if (owner_ == nullptr) return nullptr;
  if (top_) return owner_->document_;
  return frame_ != nullptr ? frame_->SharedContentDocument() : nullptr;
}

STDMETHODIMP WebBrowserObject::get_Document(IDispatch** ppDisp) {
  if (ppDisp == nullptr) return E_POINTER;
  *ppDisp = nullptr;
  if (owner_ == nullptr) return E_FAIL;
  // The configured outcome comes before the real answer: Fail gives E_FAIL, Null gives S_OK with
  // the out parameter left null, and any other value goes on to the document.
  switch (owner_->OutcomeOf(BrowserCall::GetDocument)) {
    case Outcome::Fail: return E_FAIL;
    case Outcome::Null: return S_OK;
    default: break;
  }
  // The shared pointer keeps the document alive while its object is made; Detach then hands the
  // object's reference to the caller, who must release it.
  const std::shared_ptr<Document> shown = Shown();
  if (!shown) return S_OK;
  *ppDisp = DocumentObject(shown, owner_->link_).Detach();
  return S_OK;
}

// A frame's object answers with the top-level window's handle too. The out value is zeroed before
// the checks, so a failing call leaves no stale handle behind.
STDMETHODIMP WebBrowserObject::get_HWND(LONG_PTR* pHWND) {
  if (pHWND == nullptr) return E_POINTER;
  *pHWND = 0;
  if (owner_ == nullptr) return E_FAIL;
  switch (owner_->OutcomeOf(BrowserCall::GetHWND)) {
    case Outcome::Fail: return E_FAIL;
    case Outcome::Null: return S_OK;
    default: break;
  }
  *pHWND = reinterpret_cast<LONG_PTR>(owner_->window_);
  return S_OK;
}

STDMETHODIMP WebBrowserObject::get_Type(BSTR* Type) {
  if (Type == nullptr) return E_POINTER;
  *Type = nullptr;
  if (owner_ == nullptr) return E_FAIL;
  switch (owner_->OutcomeOf(BrowserCall::GetType)) {
    case Outcome::Fail: return E_FAIL;
    case Outcome::Null: return S_OK;
    default: break;
  }
  const std::shared_ptr<Document> shown = Shown();
  // Having no document is an error here, while get_Document answers S_OK with null in the same
  // state.
  if (!shown) return E_FAIL;
  *Type = platform::com::AllocUtf8String(shown->IsHtml() ? "HTML Document" : "Document");
  return S_OK;
}

// The string is allocated even when the call fails: after Forget the caller gets the fallback text
// together with E_FAIL, and has a string to free either way.
STDMETHODIMP WebBrowserObject::get_LocationURL(BSTR* LocationURL) {
  if (LocationURL == nullptr) return E_POINTER;
  const std::shared_ptr<Document> shown = Shown();
  *LocationURL = platform::com::AllocUtf8String(shown ? shown->Url().c_str() : "");
  return owner_ != nullptr ? S_OK : E_FAIL;
}

// S_OK means the request was queued, not that the page loaded; cancellation and load errors show
// up later as events. The four optional arguments are ignored.
STDMETHODIMP WebBrowserObject::Navigate(BSTR URL, VARIANT*, VARIANT*, VARIANT*, VARIANT*) {
  if (owner_ == nullptr) return E_FAIL;
  if (URL == nullptr) return E_INVALIDARG;
  std::string url = platform::com::BstrToUtf8(URL);
  if (top_) {
    owner_->Navigate(std::move(url));
  } else if (frame_ != nullptr) {
    owner_->NavigateFrame(*frame_, std::move(url));
  }
  return S_OK;
}

STDMETHODIMP WebBrowserObject::ShowBrowserBar(VARIANT* pvaClsid, VARIANT* pvarShow, VARIANT*) {
  if (owner_ == nullptr) return E_FAIL;
  return owner_->ShowBrowserBar(pvaClsid, pvarShow);
}

STDMETHODIMP WebBrowserObject::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
  return points_.Find(riid, ppCP);
}

// Whichever object is asked, a frame's included, the service is the window's top-level browser
// object. This is how code inside a frame gets from its own object to the window.
STDMETHODIMP WebBrowserObject::QueryService(REFGUID guidService, REFIID riid, void** ppvObject) {
  if (ppvObject == nullptr) return E_POINTER;
  *ppvObject = nullptr;
  if (guidService != SID_SWebBrowserApp || owner_ == nullptr) return E_NOINTERFACE;
  return owner_->top_->QueryInterface(riid, ppvObject);
}

// --- BrowserWindow ---

BrowserWindow::BrowserWindow() : token_(std::make_shared<BrowserWindow*>(this)), link_(std::make_shared<DocumentLink>()) {
  RegisterClasses();
  WNDCLASSEXA existing{};
  // The document class is registered apart from the others because it needs DocumentProc, which
  // handles keys and commands.
  if (!GetClassInfoExA(nullptr, kDocumentClass, &existing)) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &BrowserWindow::DocumentProc;
    wc.lpszClassName = kDocumentClass;
    wc.style = CS_GLOBALCLASS;
    RegisterClassExA(&wc);
  }
  window_ = CreateWindowExA(0, kFrameClass, "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr,
                            nullptr, nullptr);
  toolbarArea_ = CreateWindowExA(0, kPaneClass, "", WS_CHILD | WS_VISIBLE, 0, 0, 800, 40, window_, nullptr, nullptr,
                                 nullptr);
  siteWindow_ = CreateWindowExA(0, kPaneClass, "", WS_CHILD, 0, 0, 0, 0, window_, nullptr, nullptr, nullptr);
  documentWindow_ = CreateWindowExA(0, kDocumentClass, "", WS_CHILD | WS_VISIBLE, 0, 40, 800, 560, window_, nullptr,
                                    nullptr, nullptr);
  // DocumentProc finds its window through this pointer. Messages sent during creation arrive
  // before it is set and go to DefWindowProcA.
  SetWindowLongPtrA(documentWindow_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  top_ = new WebBrowserObject(this, nullptr);
  clientSite_ = new DocumentClientSite();
  // Document objects reach the client site through the link, which they share with the window, so
  // releasing it there in Close takes it from them all at once.
  link_->clientSite = clientSite_.p;
  commandTarget_ = new DocumentCommandTarget(documentWindow_);
  // Comes last because the band site needs both its window and the top-level browser object.
  site_ = new BandSite(siteWindow_, top_);
}

BrowserWindow::~BrowserWindow() {
  // Does nothing if the host closed the window already. The token is nulled after it, so
  // navigations still queued find no window and return.
  Close();
  *token_ = nullptr;
}

// Frame objects are made on first request and kept in frames_, which is why the pointer stays the
// same. The result carries no reference of its own. The key is the frame's address, so the entry
// must be removed before the frame is destroyed, or a new frame at that address would inherit a
// stale object.
IDispatch* BrowserWindow::EventObject(const FrameWindow* frame) {
  if (frame == nullptr) return top_->EventDispatch();
  CComPtr<WebBrowserObject>& object = frames_[frame];
  if (!object) object = new WebBrowserObject(this, const_cast<FrameWindow*>(frame));
  return object->EventDispatch();
}

DocumentHost BrowserWindow::Host() {
  DocumentHost host;
  // Captures nothing of the window, so a document that outlives it can still fetch.
  host.fetch = [](const std::string& url) { 
    PageRequest request;
    request.url = url;
    return CurrentPageLoader().Load(request);
  };
  // Held weakly and checked on each call, because a document may be kept alive by a client after
  // the window is gone.
  std::weak_ptr<BrowserWindow*> token = token_;
  host.submit = [token](Document& from, const FormSubmission& submission) {
    auto owner = token.lock();
    if (!owner || *owner == nullptr) return;
    PageRequest request;
    request.url = submission.Url();
    request.method = submission.method;
    // For any other method the address is all that is sent; body and content type stay at their
    // defaults.
    if (submission.method == "POST") {
      request.body = submission.EncodedFields();
      request.contentType = submission.enctype;
    }
    (*owner)->Queue(from.weak_from_this(), std::move(request));
  };
  return host;
}

// The optional tells two cases apart: nullopt is a request of the window itself, which always
// loads at the top, while a weak pointer that has expired is a page that is gone, whose request is
// dropped. A plain weak pointer would mix them up and load a dead frame's request over the whole
// window.
void BrowserWindow::Queue(std::optional<std::weak_ptr<Document>> from, PageRequest request) {
  std::weak_ptr<BrowserWindow*> token = token_;
  QueueNavigation([token, from = std::move(from), request = std::move(request)]() {
    auto owner = token.lock();
    // Covers the token being destroyed, the window being destroyed and the window being closed but
    // still owned, as each can happen between queueing and running.
    if (!owner || *owner == nullptr || (*owner)->closed_) return;
    BrowserWindow& self = **owner;
    if (!from) {
      self.Load(nullptr, request);
      return;
    }
    // A page that has gone since sends nothing; what it sends loads where
    // it is shown (its frame, or the window).
    const std::shared_ptr<Document> document = from->lock();
    if (!document || document->IsUnloaded()) return;
    // The frame is looked up now rather than stored when queued, so no frame pointer waits in the
    // queue. For the top document it is null, which Load takes as the window.
    self.Load(document->ContainingFrame(), request);
  });
}

void BrowserWindow::Navigate(std::string url) {
  PageRequest request;
  request.url = std::move(url);
  Queue(std::nullopt, std::move(request));
}

// The frame is identified by the document it shows now. If that document is gone or unloaded when
// the request runs, the navigation is dropped.
void BrowserWindow::NavigateFrame(FrameWindow& frame, std::string url) {
  PageRequest request;
  request.url = std::move(url);
  Queue(std::weak_ptr<Document>(frame.SharedContentDocument()), std::move(request));
}

bool BrowserWindow::LoadNow(const std::string& url) {
  if (closed_) return false;
  PageRequest request;
  request.url = url;
  return Load(nullptr, std::move(request));
}

// Repeats the address alone through the queue; the method and body of the request that produced
// the page are not kept.
void BrowserWindow::Reload() {
  if (document_) Navigate(document_->Url());
}

std::string BrowserWindow::TranslateUrl(const std::string& url) {
  CComPtr<IDocHostUIHandler> handler = ActiveUIHandler();
  if (!handler) return url;
  std::u16string wide = platform::com::ToUtf16(url);
  LPWSTR out = nullptr;
  // The handler takes a non-const buffer, hence the local wide copy. Its answer counts only with
  // S_OK and a non-null string, otherwise the address stays as it was; a returned string is freed
  // whatever the result code.
  const HRESULT hr = handler->TranslateUrl(0, wide.data(), &out);
  std::string result = url;
  if (hr == S_OK && out != nullptr) result = platform::com::ToUtf8(out);
  if (out != nullptr) CoTaskMemFree(out);
  return result;
}

// Returns true when the navigation may go on. Handlers answer through the last argument, and any
// value other than VARIANT_FALSE stops it: VARIANT_TRUE, which is -1, makes the comparison false
// and Load gives up. The four unused arguments refer to one shared empty variant, and nothing
// written to it or to the address is read back.
bool BrowserWindow::BeforeNavigate(IDispatch* target, const std::string& url) {
  CComVariant address(url.c_str());
  CComVariant empty;
  VARIANT_BOOL cancel = VARIANT_FALSE;
  platform::com::DispatchArguments args{CComVariant(target), RefTo(&address), RefTo(&empty), RefTo(&empty),
                                        RefTo(&empty), RefTo(&empty), BoolRef(&cancel)};
  FireEvent(DISPID_BEFORENAVIGATE2, args.Params());
  return cancel == VARIANT_FALSE;
}

void BrowserWindow::FireNavigated(IDispatch* target, DISPID dispid, const std::string& url) {
  CComVariant address(url.c_str());
  platform::com::DispatchArguments args{CComVariant(target), RefTo(&address)};
  FireEvent(dispid, args.Params());
}

void BrowserWindow::FireFrames(const Document& document) {
  // The frames' objects and addresses are taken before any event, so that a
  // handler's change of the page cannot leave a dangling frame here.
  std::vector<FrameWindow*> parentsFirst;
  std::vector<FrameWindow*> childrenFirst;
  CollectFrames(document, parentsFirst);
  CollectFramesChildrenFirst(document, childrenFirst);
  auto targets = [this](const std::vector<FrameWindow*>& frames) {
    std::vector<std::pair<CComPtr<IDispatch>, std::string>> out;
    for (FrameWindow* frame : frames) out.emplace_back(EventObject(frame), frame->ContentDocument().Url());
    return out;
  };
  // For frames A (holding A1) and B, NavigateComplete2 goes to A, A1, B and DocumentComplete to
  // A1, A, B. Each entry holds a reference to its object and a copy of the address.
  const auto navigated = targets(parentsFirst);
  const auto completed = targets(childrenFirst);
  for (const auto& [target, url] : navigated) FireNavigated(target, DISPID_NAVIGATECOMPLETE2, url);
  for (const auto& [target, url] : completed) FireNavigated(target, DISPID_DOCUMENTCOMPLETE, url);
}

// Carries out one navigation, of the window when frame is null. False means closed, cancelled or
// not loaded, and in those cases the document shown is not replaced.
bool BrowserWindow::Load(FrameWindow* frame, PageRequest request) {
  if (closed_) return false;
  // Translation comes first, so the events and the loader all see the address the UI handler
  // chose.
  request.url = TranslateUrl(request.url);
  CComPtr<IDispatch> target = EventObject(frame);
  // A cancelled navigation ends before DownloadBegin, so the two download events are fired as a
  // pair or not at all.
  if (!BeforeNavigate(target, request.url)) return false;
  {
    // Events without arguments still come with their (empty) parameters.
    platform::com::DispatchArguments none;
    FireEvent(DISPID_DOWNLOADBEGIN, none.Params());
  }
  std::optional<FetchedPage> page = CurrentPageLoader().Load(request);
  {
    platform::com::DispatchArguments none;
    FireEvent(DISPID_DOWNLOADCOMPLETE, none.Params());
  }
  // A handler of the events above may have closed the window; going on would give a closed window
  // a new document.
  if (closed_) return false;
  // Every load failure is reported with status 404. The cancel argument belongs to the event's
  // signature, but its answer is not read.
  if (!page) {
    CComVariant address(request.url.c_str());
    CComVariant frameName;
    CComVariant status(404);
    VARIANT_BOOL cancel = VARIANT_FALSE;
    platform::com::DispatchArguments args{CComVariant(static_cast<IDispatch*>(target)), RefTo(&address),
                                          RefTo(&frameName), RefTo(&status), BoolRef(&cancel)};
    FireEvent(DISPID_NAVIGATEERROR, args.Params());
    return false;
  }
  if (frame == nullptr) {
    // Must run while document_ is still the old page, since it finds the old UI handler and the
    // old frames through it.
    Unload();
    document_ = Document::FromPage(*page, Host());
    documentObject_ = DocumentObject(document_, link_);
    SetWindowTextA(window_, document_->Title().c_str());
    // Keeps the page alive through the events below, as a handler may call LoadNow and replace
    // document_ in the middle of them.
    const std::shared_ptr<Document> shown = document_;
    CComPtr<IDispatch> topTarget = EventObject(nullptr);
    FireNavigated(topTarget, DISPID_NAVIGATECOMPLETE2, shown->Url());
    FireFrames(*shown);
    FireNavigated(topTarget, DISPID_DOCUMENTCOMPLETE, shown->Url());
  } else {
    // Whatever the frame showed goes, and with it the objects of its frames.
    ForgetFrames(frame->ContentDocument());
    // Has to come before Show, while the outgoing documents can still be reached through the
    // frame.
    ForEachDocument(frame->ContentDocument(), [](const Document& d) { ReleaseCustomUIHandler(d); });
    frame->Show(*page);
    const std::shared_ptr<Document> shown = frame->SharedContentDocument();
    FireNavigated(target, DISPID_NAVIGATECOMPLETE2, shown->Url());
    FireFrames(*shown);
    FireNavigated(target, DISPID_DOCUMENTCOMPLETE, shown->Url());
  }
  // Comes after the events so that a UI handler which an event handler attached to the new
  // document is the one asked.
  ShowDocumentUI();
  return true;
}

// Drops the browser objects of the frames inside a document, at any depth, but not that of the
// frame containing it. Forget is needed besides the erase because a client may still hold the
// object, whose pointers would then dangle. Frames nobody asked about have no entry.
void BrowserWindow::ForgetFrames(const Document& document) {
  std::vector<FrameWindow*> frames;
  CollectFrames(document, frames);
  for (FrameWindow* frame : frames) {
    auto it = frames_.find(frame);
    if (it == frames_.end()) continue;
    it->second->Forget();
    frames_.erase(it);
  }
}

void BrowserWindow::Unload() {
  if (!document_) return;
  // HideUI goes first: once the custom handlers are released, ActiveUIHandler would fall back to
  // the client site's and the page's own handler would never hear of it.
  if (CComPtr<IDocHostUIHandler> handler = ActiveUIHandler()) handler->HideUI();
  ForgetFrames(*document_);
  ForEachDocument(*document_, [](const Document& d) { ReleaseCustomUIHandler(d); });
  document_->Unload();
  documentObject_.Release();
  document_.reset();
}

CComPtr<IDocHostUIHandler> BrowserWindow::ActiveUIHandler() const {
  if (document_) {
    if (IDocHostUIHandler* custom = CustomUIHandler(*document_)) return custom;
  }
  // Null when the client site does not offer the interface, and also after Close has released it
  // from the link, so every caller checks the result.
  CComQIPtr<IDocHostUIHandler> site(static_cast<IUnknown*>(link_->clientSite.p));
  return site;
}

void BrowserWindow::ShowDocumentUI() {
  CComPtr<IDocHostUIHandler> handler = ActiveUIHandler();
  if (!handler) {
    ownUI_ = true;
    return;
  }
  // The key path, host info, drop target and external object are requested for the sake of the
  // calls themselves; the answers are released unused. Strings returned by the handler are the
  // caller's to free.
  LPOLESTR key = nullptr;
  handler->GetOptionKeyPath(&key, 0);
  if (key != nullptr) CoTaskMemFree(key);
  DOCHOSTUIINFO info{};
  info.cbSize = sizeof info;
  handler->GetHostInfo(&info);
  if (info.pchHostCss != nullptr) CoTaskMemFree(info.pchHostCss);
  if (info.pchHostNS != nullptr) CoTaskMemFree(info.pchHostNS);
  // Just S_OK means the host shows its own UI. S_FALSE and error codes alike leave the browser's
  // menus and toolbars on.
  ownUI_ = handler->ShowUI(DOCHOSTUITYPE_BROWSE, nullptr, commandTarget_, nullptr, nullptr) != S_OK;
  CComPtr<IDropTarget> drop;
  handler->GetDropTarget(nullptr, &drop);
  CComPtr<IDispatch> external;
  handler->GetExternal(&external);
  handler->UpdateUI();
}

bool BrowserWindow::KeyToDocument(UINT vk, LPARAM flags) {
  // SendMessageA returns after DocumentProc has run, so the answer is ready on the next line. The
  // reset matters because DocumentProc leaves the flag untouched when there is no handler, and an
  // earlier key's answer would show through.
  keyTaken_ = false;
  SendMessageA(documentWindow_, WM_KEYDOWN, vk, flags);
  return keyTaken_;
}

LRESULT BrowserWindow::DocumentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<BrowserWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcA(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      CComPtr<IDocHostUIHandler> handler = self->ActiveUIHandler();
      if (!handler) return 0;
      MSG msg{hwnd, message, wParam, lParam, 0, {0, 0}};
      self->keyTaken_ = handler->TranslateAccelerator(&msg, nullptr, 0) == S_OK;
      return 0;
    }
    case WM_COMMAND:
      // Every command is recorded, those the browser does not act on included. Refresh merely
      // queues a navigation, so the page is not replaced inside this message.
      self->documentCommands_.push_back(LOWORD(static_cast<DWORD>(wParam)));
      if (LOWORD(static_cast<DWORD>(wParam)) == platform::ui::kBrowserRefresh) self->Reload();
      return 0;
    case WM_DESTROY:
      // Cuts the link to the window object, so messages arriving later in the destruction go to
      // DefWindowProcA.
      SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
      return 0;
    default:
      return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

// Walks from the element outwards and the nearest match wins: an img inside a link gives the image
// menu, a link inside a table cell the anchor menu. An a element without href is passed over, so
// in a table it gives the table menu.
DWORD BrowserWindow::ContextMenuKind(const Element* under) {
  for (const Element* e = under; e != nullptr; e = e->Parent()) {
    if (e->Is("img")) return CONTEXT_MENU_IMAGE;
    if (e->Is("input") || e->Is("textarea") || e->Is("select") || e->Is("button")) return CONTEXT_MENU_CONTROL;
    if (e->Is("a") && e->HasAttribute("href")) return CONTEXT_MENU_ANCHOR;
    if (e->Is("table")) return CONTEXT_MENU_TABLE;
  }
  return CONTEXT_MENU_DEFAULT;
}

HRESULT BrowserWindow::RightClick(Element* under, POINT screen) {
  const DWORD kind = ContextMenuKind(under);
  CComPtr<IDocHostUIHandler> handler = ActiveUIHandler();
  CComPtr<IDispatch> object = under != nullptr ? ElementObject(*under, link_) : CComPtr<IDispatch>(documentObject_);
  HRESULT hr = S_FALSE;
  if (handler) hr = handler->ShowContextMenu(kind, &screen, commandTarget_->Identity(), object);
  if (hr == S_OK || closed_) return hr;
  // The browser's own menu of that kind.
  HMENU menus = LoadMenuA(platform::ui::BrowserResourceModule(), MAKEINTRESOURCEA(platform::ui::kBrowserContextMenus));
  if (menus == nullptr) return hr;
  HMENU menu = GetSubMenu(menus, static_cast<int>(kind));
  if (menu != nullptr) {
    // Its Encoding item opens the document view's submenu, as it does in a
    // handler's menu; the submenu goes with the menu.
    if (HMENU encoding = CreateEncodingMenu()) {
      MENUITEMINFOA info{};
      info.cbSize = sizeof info;
      info.fMask = MIIM_SUBMENU;
      info.hSubMenu = encoding;
      if (!SetMenuItemInfoA(menu, platform::ui::kBrowserEncoding, FALSE, &info)) DestroyMenu(encoding);
    }
    const UINT id = static_cast<UINT>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, 0, documentWindow_, nullptr));
    if (id != 0) SendMessageA(documentWindow_, WM_COMMAND, id, 0);
  }
  DestroyMenu(menus);
  return hr;
}

bool BrowserWindow::RaiseScriptError(const std::string& message) {
  CComPtr<IUnknown> source;
  if (document_) source = CustomUIHandler(*document_);
  if (!source) source = link_->clientSite.p;
  CComQIPtr<IOleCommandTarget> target(static_cast<IUnknown*>(source));
  if (target) {
    CComVariant document(static_cast<IUnknown*>(documentObject_.p));
    CComVariant answer;
    const HRESULT hr = target->Exec(nullptr, OLECMDID_SHOWSCRIPTERROR, OLECMDEXECOPT_DODEFAULT, &document, &answer);
    // Anything short of this exact answer, such as S_OK with VARIANT_FALSE or with another variant
    // type, falls through to the box.
    if (hr == S_OK && answer.vt == VT_BOOL && answer.boolVal == VARIANT_TRUE) return true;
  }
  CComPtr<IDocHostUIHandler> handler = ActiveUIHandler();
  // The handler is told to disable its modeless windows while the box is up. The local reference
  // makes sure the matching TRUE below reaches the same object even if the page changes meanwhile.
  if (handler) handler->EnableModeless(FALSE);
  const std::string text = "An error has occurred in the script on this page.\n\n" + message +
                           "\n\nDo you want to continue running scripts on this page?";
  const int answer = MessageBoxA(window_, text.c_str(), "Script Error", MB_YESNO | MB_ICONWARNING);
  if (handler) handler->EnableModeless(TRUE);
  return answer == IDYES;
}

void BrowserWindow::Activate() {
  SetForegroundWindow(window_);
  if (CComPtr<IDocHostUIHandler> handler = ActiveUIHandler()) {
    handler->OnFrameWindowActivate(TRUE);
    handler->OnDocWindowActivate(TRUE);
  }
}

void BrowserWindow::Resize(int width, int height) {
  MoveWindow(window_, 0, 0, width, height, TRUE);
  RECT border{0, 0, width, height};
  if (CComPtr<IDocHostUIHandler> handler = ActiveUIHandler()) handler->ResizeBorder(&border, nullptr, TRUE);
}

namespace {
// What a copy offers; its content is the page's, which nobody reads here.
class PageData final : public ComObject<IDataObject> {};
}  // namespace

CComPtr<IDataObject> BrowserWindow::Copy() {
  CComPtr<IDataObject> data = new PageData();
  if (CComPtr<IDocHostUIHandler> handler = ActiveUIHandler()) {
    CComPtr<IDataObject> replaced;
    // Both conditions are needed: a handler that answers S_OK without an object, or gives one with
    // another code, leaves the original data in place.
    if (handler->FilterDataObject(data, &replaced) == S_OK && replaced) data = replaced;
  }
  return data;
}

HRESULT BrowserWindow::AddBand(REFCLSID clsid, IUnknown* band) {
  if (band == nullptr) return E_INVALIDARG;
  CComQIPtr<IObjectWithSite> withSite(band);
  CComQIPtr<IDeskBand> desk(band);
  if (!withSite || !desk) return E_NOINTERFACE;
  // The site is set before the band is asked for its information or window, since a band makes its
  // window under the site's. If it refuses, nothing is added.
  HRESULT hr = withSite->SetSite(site_->Identity());
  if (FAILED(hr)) return hr;
  Band entry{clsid, band, {}, nullptr, false, false};
  entry.info.dwMask = DBIM_MINSIZE | DBIM_MAXSIZE | DBIM_INTEGRAL | DBIM_ACTUAL | DBIM_TITLE | DBIM_MODEFLAGS |
                      DBIM_BKCOLOR;
  // The band's id is the position it is about to take in bands_: 0 for the first, 1 for the
  // second. The mask above names the fields the band is asked to fill.
  desk->GetBandInfo(static_cast<DWORD>(bands_.size()), DBIF_VIEWMODE_NORMAL, &entry.info);
  HWND window = nullptr;
  if (SUCCEEDED(desk->GetWindow(&window)) && window != nullptr && IsWindow(window)) {
    SetParent(window, toolbarArea_);
    entry.window = window;
  }
  CComQIPtr<IInputObject> input(band);
  entry.inputObject = input != nullptr;
  // A band that fails to show is still added and the call succeeds; the failure is visible in the
  // shown flag.
  entry.shown = SUCCEEDED(desk->ShowDW(TRUE));
  bands_.push_back(std::move(entry));
  return S_OK;
}

HRESULT BrowserWindow::ShowBrowserBar(VARIANT* pvaClsid, VARIANT* pvarShow) {
  if (pvaClsid == nullptr || pvaClsid->vt != VT_BSTR || pvaClsid->bstrVal == nullptr) return E_INVALIDARG;
  CLSID clsid{};
  if (FAILED(CLSIDFromString(pvaClsid->bstrVal, &clsid))) return E_INVALIDARG;
  // A missing argument or an empty variant means show; a number or boolean hides the band when it
  // is zero, and other types are refused.
  bool show = true;
  if (pvarShow != nullptr) {
    switch (pvarShow->vt) {
      case VT_BOOL: show = pvarShow->boolVal != 0; break;
      case VT_I4: show = pvarShow->lVal != 0; break;
      case VT_INT: show = pvarShow->intVal != 0; break;
      case VT_EMPTY: break;
      default: return E_INVALIDARG;
    }
  }
  // A band that was created before is shown or hidden again rather than made anew, and its flag
  // changes only if the band agreed.
  for (Band& band : bands_) {
    if (band.clsid != clsid) continue;
    CComQIPtr<IDockingWindow> docking(static_cast<IUnknown*>(band.object));
    if (!docking) return E_NOINTERFACE;
    const HRESULT hr = docking->ShowDW(show ? TRUE : FALSE);
    if (SUCCEEDED(hr)) band.shown = show;
    return hr;
  }
  // Hiding a band that was never created succeeds without creating it.
  if (!show) return S_OK;
  if (!bandFactory_) return CLASS_E_CLASSNOTAVAILABLE;
  CComPtr<IUnknown> created;
  const HRESULT hr = bandFactory_(clsid, &created);
  if (FAILED(hr)) return hr;
  return AddBand(clsid, created);
}

void BrowserWindow::SetOutcome(BrowserCall call, Outcome outcome) {
  link_->outcomes[call] = outcome;
  if (call == BrowserCall::Advise) {
    // A limit of 0 leaves no room for subscribers; the largest size_t lifts the limit for every
    // other outcome.
    Events().SetAdviseLimit(outcome == Outcome::Fail ? 0 : static_cast<std::size_t>(-1));
  }
}

void BrowserWindow::Close() {
  if (closed_) return;
  {
    platform::com::DispatchArguments none;
    FireEvent(DISPID_QUIT, none.Params());
  }
  {
    CComVariant child(false);
    VARIANT_BOOL cancel = VARIANT_FALSE;
    platform::com::DispatchArguments args{child, BoolRef(&cancel)};
    FireEvent(DISPID_WINDOWCLOSING, args.Params());
  }
  // Set after the events, so their handlers still find a working window, and before the teardown,
  // so that loads attempted or queued from here on are refused.
  closed_ = true;
  Unload();
  // The list is moved out first: a band calling back while it closes finds an empty list instead
  // of changing the one being walked.
  std::vector<Band> bands = std::move(bands_);
  bands_.clear();
  for (Band& band : bands) {
    // Each band closes while it still has its site, and loses the site afterwards.
    if (CComQIPtr<IDockingWindow> docking{static_cast<IUnknown*>(band.object)}) docking->CloseDW(0);
    if (CComQIPtr<IObjectWithSite> withSite{static_cast<IUnknown*>(band.object)}) withSite->SetSite(nullptr);
  }
  bands.clear();
  Events().UnadviseAll();
  for (auto& [frame, object] : frames_) object->Forget();
  frames_.clear();
  site_->Forget();
  link_->clientSite.Release();
  // Clients may hold this object beyond the window's life; from here its calls see no owner.
  top_->Forget();
  // The window may have been destroyed from outside already. Destroying it takes the child windows
  // along, and the document window then clears its back pointer in WM_DESTROY.
  if (IsWindow(window_)) DestroyWindow(window_);
}

}  // namespace platform::browser
