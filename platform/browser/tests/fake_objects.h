#pragma once
// Stand-ins for the objects the browser talks to: an event sink that plays
// the browser helper (it answers only IDispatch, as that object's event
// sink does), a UI handler whose answers a test sets, and an event handler.

#include <functional>
#include <string>
#include <vector>

#include "platform/browser/exdisp.h"
#include "platform/browser/mshtml.h"
#include "platform/com/atlcom.h"
#include "platform/com/com_object.h"

namespace browser_test {

using platform::browser::ComObject;

// Records every Invoke: the DISPID, the object in rgvarg[1] (by pointer)
// and the URL in rgvarg[0] for the navigation events.
class CEventSink : public CComObjectRootEx<CComSingleThreadModel>, public IDispatch {
 public:
  BEGIN_COM_MAP(CEventSink)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()

  struct Call {
    DISPID dispid;
    IDispatch* object;  // not held
    // Stays empty unless a two-argument 252 or 259 event brought a BSTR behind a by-reference
    // VARIANT.
    std::string url;
    bool params;  // DISPPARAMS given
    // Also 0 when no DISPPARAMS came, so read it together with params to tell "no arguments" from
    // "no structure".
    UINT args;
  };

  STDMETHOD(GetTypeInfoCount)(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHOD(Invoke)(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    Call call{id, nullptr, "", params != nullptr, params != nullptr ? params->cArgs : 0};
    // Automation passes arguments last to first: for these events rgvarg[1] is the first argument,
    // the object, and rgvarg[0] the second, the URL. The count is checked first because both slots
    // are read below.
    if (params != nullptr && params->cArgs == 2 && (id == 252 || id == 259)) {
      if (params->rgvarg[1].vt == VT_DISPATCH) call.object = params->rgvarg[1].pdispVal;
      const VARIANT& url = params->rgvarg[0];
      // The URL counts only in its by-reference form. A BSTR put straight into the argument leaves
      // the recorded URL empty, so a test that compares URLs also checks how they were passed.
      if (url.vt == (VT_BYREF | VT_VARIANT) && url.pvarVal->vt == VT_BSTR) {
        call.url = platform::com::BstrToUtf8(url.pvarVal->bstrVal);
      }
    }
    // Stored before the callback runs, so the callback finds its own event in calls. It is handed
    // the local copy, which stays valid if a nested event makes the vector grow.
    calls.push_back(call);
    if (onEvent) onEvent(call);
    return S_OK;
  }

  // Only the events a helper reads: NavigateComplete2, DocumentComplete,
  // Quit, WindowClosing.
  std::vector<Call> Main() const {
    // Returns copies in order of arrival; other events stay visible in calls.
    std::vector<Call> out;
    for (const Call& c : calls) {
      if (c.dispid == 252 || c.dispid == 259 || c.dispid == 103 || c.dispid == 263) out.push_back(c);
    }
    return out;
  }

  std::vector<Call> calls;
  std::function<void(const Call&)> onEvent;
};

// An onsubmit handler: counts its calls and checks the DISPID and shape.
class CSubmitHandler : public CComObjectRootEx<CComSingleThreadModel>, public IDispatch {
 public:
  BEGIN_COM_MAP(CSubmitHandler)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  STDMETHOD(GetTypeInfoCount)(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHOD(Invoke)(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                    UINT*) override {
    dispids.push_back(id);
    // Describes the latest call only, since each call overwrites it. The flags must equal
    // DISPATCH_METHOD exactly: combined with a property-get flag the answer is false. A result
    // slot must be offered, though nothing is written to it.
    methodCall = flags == DISPATCH_METHOD && params != nullptr && params->cArgs == 1 && result != nullptr;
    if (onCall) onCall();
    return S_OK;
  }

  std::vector<DISPID> dispids;
  bool methodCall = false;
  std::function<void()> onCall;
};


// A UI handler whose answers the test sets; it records the methods called.
class FakeUIHandler final : public ComObject<IDocHostUIHandler, IOleCommandTarget> {
 public:
  STDMETHOD(ShowContextMenu)(DWORD dwID, POINT*, IUnknown* target, IDispatch*) override {
    calls.push_back("ShowContextMenu " + std::to_string(dwID));
    menuTarget = target;
    return contextMenuAnswer;
  }
  STDMETHOD(GetHostInfo)(DOCHOSTUIINFO*) override { return Note("GetHostInfo", S_OK); }
  STDMETHOD(ShowUI)(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                    IOleInPlaceUIWindow*) override {
    return Note("ShowUI", showUIAnswer);
  }
  STDMETHOD(HideUI)() override { return Note("HideUI", S_OK); }
  STDMETHOD(UpdateUI)() override { return Note("UpdateUI", S_OK); }
  STDMETHOD(EnableModeless)(BOOL on) override { return Note(on ? "EnableModeless 1" : "EnableModeless 0", S_OK); }
  STDMETHOD(OnDocWindowActivate)(BOOL) override { return Note("OnDocWindowActivate", S_OK); }
  STDMETHOD(OnFrameWindowActivate)(BOOL) override { return Note("OnFrameWindowActivate", S_OK); }
  STDMETHOD(ResizeBorder)(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return Note("ResizeBorder", S_OK); }
  STDMETHOD(TranslateAccelerator)(LPMSG msg, const GUID*, DWORD) override {
    // Reads msg without a check, so the caller must pass a message. For key messages wParam is the
    // virtual key code.
    calls.push_back("TranslateAccelerator " + std::to_string(msg->wParam));
    return acceleratorAnswer;
  }
  STDMETHOD(GetOptionKeyPath)(LPOLESTR* key, DWORD) override {
    *key = nullptr;
    return Note("GetOptionKeyPath", S_FALSE);
  }
  STDMETHOD(GetDropTarget)(IDropTarget*, IDropTarget** out) override {
    *out = nullptr;
    return Note("GetDropTarget", S_FALSE);
  }
  STDMETHOD(GetExternal)(IDispatch** out) override {
    *out = nullptr;
    return Note("GetExternal", S_FALSE);
  }
  STDMETHOD(TranslateUrl)(DWORD, LPWSTR in, LPWSTR* out) override {
    calls.push_back("TranslateUrl " + platform::com::ToUtf8(in));
    *out = nullptr;
    // With no replacement set, the URL is left alone: S_FALSE and a null out pointer.
    if (translateTo.empty()) return S_FALSE;
    const std::u16string wide = platform::com::ToUtf16(translateTo);
    // The size is in UTF-16 units plus one for the terminator: "a:b" has 3 units, so room for 4 is
    // taken. The block comes from the COM task allocator because the caller takes it over and
    // frees it with CoTaskMemFree.
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(WCHAR)));
    std::copy(wide.begin(), wide.end(), copy);
    copy[wide.size()] = 0;
    *out = copy;
    return S_OK;
  }
  STDMETHOD(FilterDataObject)(IDataObject*, IDataObject** out) override {
    *out = nullptr;
    return Note("FilterDataObject", S_FALSE);
  }
  STDMETHOD(QueryStatus)(const GUID*, ULONG, OLECMD[], OLECMDTEXT*) override { return OLECMDERR_E_NOTSUPPORTED; }
  STDMETHOD(Exec)(const GUID*, DWORD id, DWORD, VARIANT*, VARIANT* out) override {
    calls.push_back("Exec " + std::to_string(id));
    // VariantCopy gives the caller a value of its own, so both sides can clear theirs. It clears
    // the destination first, so out must be an initialised VARIANT. While scriptErrorAnswer is
    // empty, out is left as it came.
    if (out != nullptr && scriptErrorAnswer.vt != VT_EMPTY) VariantCopy(out, &scriptErrorAnswer);
    return execAnswer;
  }

  // Whether the handler answers IOleCommandTarget.
  bool commandTarget = true;
  HRESULT contextMenuAnswer = S_OK;
  HRESULT showUIAnswer = S_OK;
  // S_FALSE means the host did not handle the key, so the default lets the browser go on with it.
  HRESULT acceleratorAnswer = S_FALSE;
  HRESULT execAnswer = S_OK;
  CComVariant scriptErrorAnswer;
  std::string translateTo;
  IUnknown* menuTarget = nullptr;  // not held
  std::vector<std::string> calls;

 protected:
  IUnknown* Find(REFIID riid) override {
    // Lets one class play a handler with or without command support: the interface is denied here
    // although the class derives from it. All other lookups go to the base.
    if (riid == IID_IOleCommandTarget && !commandTarget) return nullptr;
    return ComObject::Find(riid);
  }

 private:
  HRESULT Note(const char* what, HRESULT hr) {
    // Records and passes the answer through, so a method can do both in its return statement.
    calls.emplace_back(what);
    return hr;
  }
};

// Creates an ATL object and returns it owned. CreateInstance hands out a raw pointer that holds no
// reference yet; the conversion to CComPtr in the return takes the first one.
template <class T>
CComPtr<CComObject<T>> Make() {
  CComObject<T>* object = nullptr;
  CComObject<T>::CreateInstance(&object);
  return object;
}

// The reference count an object has now.
inline ULONG RefCount(IUnknown* object) {
  // Release returns the count left after it, which is the count before AddRef: with 2 references
  // it goes to 3, and Release returns 2.
  object->AddRef();
  return object->Release();
}

}  // namespace browser_test
