#pragma once
// The base of the platform's and the program's own COM objects: a reference
// count, and QueryInterface over the interfaces the object lists (the first
// is the one IUnknown leads to). An object that answers an interface only in
// some states overrides Find.

#include "platform/com/atlbase.h"

namespace platform::com {

template <class Primary, class... Others>
class ComObject : public Primary, public Others... {
 public:
  ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  STDMETHOD(QueryInterface)(REFIID riid, void** ppvObject) override {
    if (ppvObject == nullptr) return E_POINTER;
    *ppvObject = nullptr;
    IUnknown* found = Find(riid);
    if (found == nullptr) return E_NOINTERFACE;
    found->AddRef();
    *ppvObject = found;
    return S_OK;
  }
  STDMETHOD_(ULONG, AddRef)() override { return static_cast<ULONG>(++refs_); }
  STDMETHOD_(ULONG, Release)() override {
    const LONG left = --refs_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  IUnknown* Identity() { return static_cast<Primary*>(this); }

 protected:
  ~ComObject() override = default;

  virtual IUnknown* Find(REFIID riid) {
    if (riid == IID_IUnknown) return Identity();
    IUnknown* found = nullptr;
    ((found == nullptr && riid == IidOf<Primary>() ? found = static_cast<Primary*>(this) : found), ...,
     (found == nullptr && riid == IidOf<Others>() ? found = static_cast<Others*>(this) : found));
    return found;
  }

 private:
  LONG refs_ = 0;
};

// A COM object whose dispatch half has no members: scripts are not run
// here, so callers use the interface's methods.
template <class Primary, class... Others>
class DispatchObject : public ComObject<Primary, Others...> {
 public:
  STDMETHOD(GetTypeInfoCount)(UINT* pctinfo) override {
    if (pctinfo == nullptr) return E_POINTER;
    *pctinfo = 0;
    return S_OK;
  }
  STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo** ppTInfo) override {
    if (ppTInfo != nullptr) *ppTInfo = nullptr;
    return DISP_E_BADINDEX;
  }
  STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT cNames, LCID, DISPID* rgDispId) override {
    for (UINT i = 0; rgDispId != nullptr && i < cNames; ++i) rgDispId[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  STDMETHOD(Invoke)(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }

 protected:
  IUnknown* Find(REFIID riid) override {
    if (riid == IID_IDispatch) return static_cast<IDispatch*>(static_cast<Primary*>(this));
    return ComObject<Primary, Others...>::Find(riid);
  }
};

// Hands out an interface of an object the caller keeps: AddRef'd, or NULL.
template <class I>
HRESULT HandOut(I* object, I** out) {
  if (out == nullptr) return E_POINTER;
  *out = object;
  if (object != nullptr) object->AddRef();
  return S_OK;
}

}  // namespace platform::com

// The browser's objects were the first to be built on it and name it as
// their own.
namespace platform::browser {
using platform::com::ComObject;
using platform::com::DispatchObject;
using platform::com::HandOut;
}  // namespace platform::browser
