#pragma once
// The object library's basic classes: the smart pointers CComPtr and
// CComQIPtr, CComBSTR and CComVariant that free what they hold, and CRegKey.

#include <string>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/com/bstr.h"
#include "platform/com/connection_point.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"
#include "platform/registry/registry.h"

// Holds one reference to an interface and releases it when it goes.
template <class T>
class CComPtr {
 public:
  CComPtr() = default;
  CComPtr(T* lp) : p(lp) {  // NOLINT: converts as the library's class does
    if (p != nullptr) p->AddRef();
  }
  CComPtr(const CComPtr& other) : CComPtr(other.p) {}
  CComPtr(CComPtr&& other) noexcept : p(std::exchange(other.p, nullptr)) {}
  ~CComPtr() { Release(); }

  CComPtr& operator=(T* lp) {
    if (lp != nullptr) lp->AddRef();
    T* old = std::exchange(p, lp);
    if (old != nullptr) old->Release();
    return *this;
  }
  CComPtr& operator=(const CComPtr& other) { return *this = other.p; }
  CComPtr& operator=(CComPtr&& other) noexcept {
    if (this != std::addressof(other)) {
      T* old = std::exchange(p, std::exchange(other.p, nullptr));
      if (old != nullptr) old->Release();
    }
    return *this;
  }

  operator T*() const { return p; }  // NOLINT
  T* operator->() const { return p; }
  T& operator*() const { return *p; }
  bool operator!() const { return p == nullptr; }
  // For an out parameter: whatever was held is released first.
  T** operator&() {
    Release();
    return &p;
  }

  void Release() {
    T* old = std::exchange(p, nullptr);
    if (old != nullptr) old->Release();
  }
  // Takes over a reference the caller owns.
  void Attach(T* lp) {
    T* old = std::exchange(p, lp);
    if (old != nullptr) old->Release();
  }
  // Hands the reference over to the caller.
  T* Detach() { return std::exchange(p, nullptr); }
  HRESULT CopyTo(T** ppT) const {
    if (ppT == nullptr) return E_POINTER;
    *ppT = p;
    if (p != nullptr) p->AddRef();
    return S_OK;
  }
  template <class Q>
  HRESULT QueryInterface(Q** pp) const {
    if (pp == nullptr) return E_POINTER;
    *pp = nullptr;
    if (p == nullptr) return E_POINTER;
    return p->QueryInterface(platform::com::IidOf<Q>(), reinterpret_cast<void**>(pp));
  }
  // Whether both name the same object (their IUnknown pointers are equal).
  bool IsEqualObject(IUnknown* other) const {
    if (p == nullptr || other == nullptr) return p == nullptr && other == nullptr;
    IUnknown* mine = nullptr;
    IUnknown* theirs = nullptr;
    p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&mine));
    other->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&theirs));
    const bool same = mine != nullptr && mine == theirs;
    if (mine != nullptr) mine->Release();
    if (theirs != nullptr) theirs->Release();
    return same;
  }

  T* p = nullptr;
};

// A CComPtr filled by QueryInterface from any interface of the object; it
// holds nullptr when the object does not answer for T.
template <class T, const IID* piid = &platform::com::InterfaceId<T>::value>
class CComQIPtr : public CComPtr<T> {
 public:
  CComQIPtr() = default;
  CComQIPtr(T* lp) : CComPtr<T>(lp) {}  // NOLINT
  CComQIPtr(const CComQIPtr& other) : CComPtr<T>(other.p) {}
  template <class U = T>
    requires(!std::is_same_v<U, IUnknown>)
  CComQIPtr(IUnknown* lp) {  // NOLINT
    Query(lp);
  }
  CComQIPtr& operator=(T* lp) {
    CComPtr<T>::operator=(lp);
    return *this;
  }
  CComQIPtr& operator=(const CComQIPtr& other) {
    CComPtr<T>::operator=(other.p);
    return *this;
  }
  template <class U = T>
    requires(!std::is_same_v<U, IUnknown>)
  CComQIPtr& operator=(IUnknown* lp) {
    T* old = this->Detach();
    Query(lp);
    if (old != nullptr) old->Release();
    return *this;
  }

 private:
  void Query(IUnknown* lp) {
    if (lp != nullptr) lp->QueryInterface(*piid, reinterpret_cast<void**>(&this->p));
  }
};

// Owns one BSTR.
class CComBSTR {
 public:
  CComBSTR() = default;
  CComBSTR(LPCOLESTR psz) : m_str(SysAllocString(psz)) {}  // NOLINT
  CComBSTR(int nSize, LPCOLESTR psz) : m_str(SysAllocStringLen(psz, static_cast<UINT>(nSize))) {}
  // UTF-8 text.
  CComBSTR(LPCSTR psz) : m_str(psz != nullptr ? platform::com::AllocUtf8String(psz) : nullptr) {}  // NOLINT
  CComBSTR(const CComBSTR& other) : m_str(other.Copy()) {}
  CComBSTR(CComBSTR&& other) noexcept : m_str(std::exchange(other.m_str, nullptr)) {}
  ~CComBSTR() { SysFreeString(m_str); }

  CComBSTR& operator=(const CComBSTR& other) {
    if (this != std::addressof(other)) Attach(other.Copy());
    return *this;
  }
  CComBSTR& operator=(CComBSTR&& other) noexcept {
    if (this != std::addressof(other)) Attach(std::exchange(other.m_str, nullptr));
    return *this;
  }
  CComBSTR& operator=(LPCOLESTR psz) {
    if (psz != m_str) Attach(SysAllocString(psz));
    return *this;
  }
  CComBSTR& operator=(LPCSTR psz) {
    Attach(psz != nullptr ? platform::com::AllocUtf8String(psz) : nullptr);
    return *this;
  }

  operator BSTR() const { return m_str; }  // NOLINT
  bool operator!() const { return m_str == nullptr; }
  // For an out parameter: whatever was held is freed first.
  BSTR* operator&() {
    Empty();
    return &m_str;
  }

  unsigned int Length() const { return SysStringLen(m_str); }
  // A new copy for the caller to free.
  BSTR Copy() const { return m_str != nullptr ? SysAllocStringLen(m_str, SysStringLen(m_str)) : nullptr; }
  HRESULT CopyTo(BSTR* pbstr) const {
    if (pbstr == nullptr) return E_POINTER;
    *pbstr = Copy();
    return m_str != nullptr && *pbstr == nullptr ? E_OUTOFMEMORY : S_OK;
  }
  void Attach(BSTR src) {
    if (src == m_str) return;
    SysFreeString(std::exchange(m_str, src));
  }
  BSTR Detach() { return std::exchange(m_str, nullptr); }
  void Empty() { SysFreeString(std::exchange(m_str, nullptr)); }
  // The text as UTF-8.
  std::string ToUtf8() const { return platform::com::BstrToUtf8(m_str); }

  friend bool operator==(const CComBSTR& a, const CComBSTR& b) {
    const UINT n = a.Length();
    if (n != b.Length()) return false;
    return n == 0 || std::char_traits<OLECHAR>::compare(a.m_str, b.m_str, n) == 0;
  }

  BSTR m_str = nullptr;
};

// A VARIANT that clears itself.
class CComVariant : public VARIANT {
 public:
  CComVariant() { VariantInit(this); }
  CComVariant(const VARIANT& src) {  // NOLINT
    VariantInit(this);
    VariantCopy(this, &src);
  }
  CComVariant(const CComVariant& src) : CComVariant(static_cast<const VARIANT&>(src)) {}
  CComVariant(LPCOLESTR psz) {  // NOLINT
    VariantInit(this);
    vt = VT_BSTR;
    bstrVal = SysAllocString(psz);
  }
  // UTF-8 text.
  CComVariant(LPCSTR psz) {  // NOLINT
    VariantInit(this);
    vt = VT_BSTR;
    bstrVal = psz != nullptr ? platform::com::AllocUtf8String(psz) : nullptr;
  }
  CComVariant(bool b) {  // NOLINT
    VariantInit(this);
    vt = VT_BOOL;
    boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
  }
  // VT_I4, or VT_INT when asked.
  CComVariant(int n, VARTYPE type = VT_I4) {  // NOLINT
    VariantInit(this);
    vt = type == VT_INT ? VT_INT : VT_I4;
    lVal = n;
  }
  CComVariant(IDispatch* p) {  // NOLINT
    VariantInit(this);
    vt = VT_DISPATCH;
    pdispVal = p;
    if (p != nullptr) p->AddRef();
  }
  CComVariant(IUnknown* p) {  // NOLINT
    VariantInit(this);
    vt = VT_UNKNOWN;
    punkVal = p;
    if (p != nullptr) p->AddRef();
  }
  ~CComVariant() { VariantClear(this); }

  CComVariant& operator=(const CComVariant& src) {
    Copy(&src);
    return *this;
  }
  CComVariant& operator=(const VARIANT& src) {
    Copy(&src);
    return *this;
  }

  HRESULT Clear() { return VariantClear(this); }
  HRESULT Copy(const VARIANT* src) { return VariantCopy(this, src); }
  // Takes over the source's content, leaving it VT_EMPTY.
  HRESULT Attach(VARIANT* src) {
    if (src == nullptr) return E_INVALIDARG;
    if (src == this) return S_OK;
    if (HRESULT hr = Clear(); FAILED(hr)) return hr;
    *static_cast<VARIANT*>(this) = *src;
    VariantInit(src);
    return S_OK;
  }
  // Hands the content over to dest (cleared first), leaving this VT_EMPTY.
  HRESULT Detach(VARIANT* dest) {
    if (dest == nullptr) return E_POINTER;
    if (dest == this) return S_OK;
    if (HRESULT hr = VariantClear(dest); FAILED(hr)) return hr;
    *dest = *static_cast<VARIANT*>(this);
    VariantInit(this);
    return S_OK;
  }
};

// A registry key that is closed when it goes.
class CRegKey {
 public:
  CRegKey() = default;
  ~CRegKey() { Close(); }
  CRegKey(const CRegKey&) = delete;
  CRegKey& operator=(const CRegKey&) = delete;

  // Closes a key held before; the registry's result.
  LONG Open(HKEY hKeyParent, LPCSTR lpszKeyName, REGSAM samDesired = KEY_READ | KEY_WRITE) {
    HKEY key = nullptr;
    const LONG rc = RegOpenKeyExA(hKeyParent, lpszKeyName, 0, samDesired, &key);
    if (rc == ERROR_SUCCESS) {
      Close();
      m_hKey = key;
    }
    return rc;
  }
  LONG Close() {
    if (m_hKey == nullptr) return ERROR_SUCCESS;
    return RegCloseKey(std::exchange(m_hKey, nullptr));
  }
  operator HKEY() const { return m_hKey; }  // NOLINT

  HKEY m_hKey = nullptr;
};
