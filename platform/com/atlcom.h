#pragma once
// The object library's COM classes: the object root with its reference
// count, the interface map, CComObject that makes a class a live object,
// CComCoClass with its registration, the object map entries, and the
// implementations of IObjectWithSite, IDispatch and IProvideClassInfo.
//
//   class CThing : public CComObjectRootEx<CComSingleThreadModel>,
//                  public CComCoClass<CThing, &CLSID_Thing>,
//                  public IObjectWithSiteImpl<CThing>,
//                  public IDispatchImpl<IThing, &IID_IThing, &LIBID_SampleLib, 1, 0>,
//                  public IProvideClassInfoImpl<&CLSID_Thing, &LIBID_SampleLib> {
//    public:
//     DECLARE_CLASS_REGISTRATION("Sample.Thing.1", "Sample.Thing", "Thing Object")
//     BEGIN_COM_MAP(CThing)
//       COM_INTERFACE_ENTRY(IObjectWithSite)
//       COM_INTERFACE_ENTRY(IThing)
//       COM_INTERFACE_ENTRY(IDispatch)
//       COM_INTERFACE_ENTRY(IProvideClassInfo)
//     END_COM_MAP()
//   };
//   OBJECT_ENTRY_AUTO(CLSID_Thing, CThing)
//
//   CComObject<CThing>* thing = nullptr;
//   CComObject<CThing>::CreateInstance(&thing);  // reference count 0
//   thing->AddRef();

#include <limits>
#include <new>

#include "platform/com/atlbase.h"
#include "platform/com/atlmodule.h"
#include "platform/com/typelib.h"

// Reference counts of objects that live on one thread.
class CComSingleThreadModel {
 public:
  static ULONG Increment(LONG* p) { return static_cast<ULONG>(++*p); }
  static ULONG Decrement(LONG* p) { return static_cast<ULONG>(--*p); }
};

struct _ATL_INTMAP_ENTRY {
  const IID* piid;  // nullptr ends the map
  // The interface, from the object the map belongs to.
  IUnknown* (*cast)(void* object);
};

class CComObjectRootBase {
 public:
  // The count comes first; CComObject works it.
  LONG m_dwRef = 0;

  // Run once the object stands (CComObject::CreateInstance), with the
  // object held; a failure destroys it again.
  HRESULT FinalConstruct() { return S_OK; }
  // Run as the object goes, before its members.
  void FinalRelease() {}

  // Answers from the interface map: IID_IUnknown gives the first entry, so
  // every interface of the object leads to the same IUnknown.
  static HRESULT InternalQueryInterface(void* object, const _ATL_INTMAP_ENTRY* entries, REFIID iid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (entries == nullptr || entries->piid == nullptr) return E_NOINTERFACE;
    if (iid == IID_IUnknown) {
      IUnknown* unknown = entries->cast(object);
      unknown->AddRef();
      *ppv = unknown;
      return S_OK;
    }
    for (const _ATL_INTMAP_ENTRY* e = entries; e->piid != nullptr; ++e) {
      if (*e->piid == iid) {
        IUnknown* unknown = e->cast(object);
        unknown->AddRef();
        *ppv = unknown;
        return S_OK;
      }
    }
    return E_NOINTERFACE;
  }
};

template <class ThreadModel>
class CComObjectRootEx : public CComObjectRootBase {
 public:
  ULONG InternalAddRef() { return ThreadModel::Increment(&m_dwRef); }
  ULONG InternalRelease() { return ThreadModel::Decrement(&m_dwRef); }
};

// The interface map, in the order the class lists it.
#define BEGIN_COM_MAP(x)                                                                          \
 public:                                                                                         \
  using _ComMapClass = x;                                                                         \
  IUnknown* GetUnknown() { return _GetEntries()[0].cast(this); }                                  \
  HRESULT _InternalQueryInterface(REFIID iid, void** ppvObject) {                                 \
    return InternalQueryInterface(this, _GetEntries(), iid, ppvObject);                           \
  }                                                                                               \
  static const _ATL_INTMAP_ENTRY* _GetEntries() {                                                 \
    static const _ATL_INTMAP_ENTRY _entries[] = {
// An interface the class derives from once.
#define COM_INTERFACE_ENTRY(I)                                                                    \
  {&platform::com::InterfaceId<I>::value,                                                         \
   [](void* object) -> IUnknown* { return static_cast<I*>(static_cast<_ComMapClass*>(object)); }},
// An interface reached through one of several bases that derive from it.
#define COM_INTERFACE_ENTRY2(I, via)                                                              \
  {&platform::com::InterfaceId<I>::value, [](void* object) -> IUnknown* {                        \
     return static_cast<I*>(static_cast<via*>(static_cast<_ComMapClass*>(object)));               \
   }},
// Another IID answered with one of the class's interfaces.
#define COM_INTERFACE_ENTRY_IID(iid, I)                                                           \
  {&iid, [](void* object) -> IUnknown* { return static_cast<I*>(static_cast<_ComMapClass*>(object)); }},
#define END_COM_MAP()                                                                             \
  {nullptr, nullptr}                                                                              \
  }                                                                                               \
  ;                                                                                               \
  return _entries;                                                                                \
  }                                                                                               \
  STDMETHOD(QueryInterface)(REFIID riid, void** ppvObject) override = 0;                          \
  STDMETHOD_(ULONG, AddRef)() override = 0;                                                       \
  STDMETHOD_(ULONG, Release)() override = 0;

// A class of the object library as a live object: it goes at its last
// Release, and while it lives its module is locked.
template <class Base>
class CComObject final : public Base {
 public:
  CComObject() : module_(platform::com::detail::g_module) {
    if (module_ != nullptr) module_->Lock();
  }
  ~CComObject() override {
    // Releases during FinalRelease must not come back here.
    this->m_dwRef = std::numeric_limits<LONG>::max() / 2;
    this->FinalRelease();
    if (module_ != nullptr) module_->Unlock();
  }
  CComObject(const CComObject&) = delete;
  CComObject& operator=(const CComObject&) = delete;

  STDMETHOD(QueryInterface)(REFIID riid, void** ppvObject) override {
    return this->_InternalQueryInterface(riid, ppvObject);
  }
  STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
  STDMETHOD_(ULONG, Release)() override {
    const ULONG left = this->InternalRelease();
    if (left == 0) delete this;
    return left;
  }

  // A new object with reference count 0 after its FinalConstruct; nullptr
  // and the failure when that fails.
  static HRESULT CreateInstance(CComObject<Base>** pp) {
    if (pp == nullptr) return E_POINTER;
    *pp = nullptr;
    auto* p = new (std::nothrow) CComObject<Base>();
    if (p == nullptr) return E_OUTOFMEMORY;
    p->InternalAddRef();
    const HRESULT hr = p->FinalConstruct();
    p->InternalRelease();
    if (FAILED(hr)) {
      delete p;
      return hr;
    }
    *pp = p;
    return S_OK;
  }

 private:
  CAtlModule* module_;
};

namespace platform::com::detail {

template <class T>
HRESULT CreateComObject(REFIID riid, void** ppv) {
  *ppv = nullptr;
  CComObject<T>* object = nullptr;
  HRESULT hr = CComObject<T>::CreateInstance(&object);
  if (FAILED(hr)) return hr;
  object->AddRef();
  hr = object->QueryInterface(riid, ppv);
  object->Release();
  return hr;
}

}  // namespace platform::com::detail

// A class that the module serves by CLSID through its class factory.
template <class T, const CLSID* pclsid = &CLSID_NULL>
class CComCoClass {
 public:
  static const CLSID& GetObjectCLSID() { return *pclsid; }
};

// A class that writes nothing to the registry.
#define DECLARE_NO_REGISTRY() \
  static HRESULT UpdateRegistry(BOOL) { return S_OK; }

// The class's registration by its module: the program identifiers (either
// may be nullptr), and its description for the %FriendlyName% replacement.
#define DECLARE_CLASS_REGISTRATION(progId, versionIndependentProgId, friendlyName)                       \
  static HRESULT UpdateRegistry(BOOL bRegister) {                                                        \
    CAtlModule* module = platform::com::detail::g_module;                                               \
    if (module == nullptr) return E_UNEXPECTED;                                                          \
    return module->UpdateClassRegistration(GetObjectCLSID(), progId, versionIndependentProgId, friendlyName, \
                                           bRegister);                                                  \
  }

namespace platform::com::detail {

// A class's entry in this image's object map, made once however many
// translation units name it.
template <class T, const CLSID* clsid>
struct HV_IMAGE_LOCAL AutoObjectEntry {
  static inline ObjectMapEntry entry{clsid, &T::UpdateRegistry, &CreateComObject<T>, nullptr, nullptr};
  static inline ObjectMapLink link{entry};
};

}  // namespace platform::com::detail

#define HV_COM_CAT2(a, b) a##b
#define HV_COM_CAT(a, b) HV_COM_CAT2(a, b)
// Puts a class into this image's object map.
#define OBJECT_ENTRY_AUTO(clsid, cls)                                        \
  [[maybe_unused]] static const void* const HV_COM_CAT(hv_object_entry_, __COUNTER__) = \
      &platform::com::detail::AutoObjectEntry<cls, &(clsid)>::link;

// --- IObjectWithSite ---

struct IObjectWithSite : IUnknown {
  STDMETHOD(SetSite)(IUnknown* pUnkSite) = 0;
  STDMETHOD(GetSite)(REFIID riid, void** ppvSite) = 0;
};
HV_INTERFACE_ID(IObjectWithSite, "{FC4801A3-2BA9-11CF-A229-00AA003D7352}");

// Keeps the site it is given; GetSite answers E_FAIL with nullptr while it
// has none.
template <class T>
class IObjectWithSiteImpl : public IObjectWithSite {
 public:
  STDMETHOD(SetSite)(IUnknown* pUnkSite) override {
    m_spUnkSite = pUnkSite;
    return S_OK;
  }
  STDMETHOD(GetSite)(REFIID riid, void** ppvSite) override {
    if (ppvSite == nullptr) return E_POINTER;
    *ppvSite = nullptr;
    if (!m_spUnkSite) return E_FAIL;
    return m_spUnkSite->QueryInterface(riid, ppvSite);
  }

  CComPtr<IUnknown> m_spUnkSite;
};

// --- IDispatch and IProvideClassInfo from the type library ---

namespace platform::com::detail {

// GUID_NULL stands for the LIBID of this image's module.
inline HRESULT ModuleTypeInfo(const GUID& libid, WORD major, WORD minor, const GUID& guid, ITypeInfo** pp) {
  if (pp == nullptr) return E_POINTER;
  *pp = nullptr;
  const GUID* lib = &libid;
  if (libid == GUID_NULL) {
    if (g_module == nullptr) return TYPE_E_LIBNOTREGISTERED;
    lib = &g_module->GetLibraryId();
  }
  return TypeInfoFromLibrary(*lib, major, minor, guid, pp);
}

}  // namespace platform::com::detail

// A dual interface whose dispatch half answers from the type library: one
// type information, the DISPIDs of the interface's member names. Invoke
// reaches no member (DISP_E_MEMBERNOTFOUND); a class that handles calls
// there overrides it.
template <class T, const IID* piid = &platform::com::InterfaceId<T>::value, const GUID* plibid = &GUID_NULL,
          WORD wMajor = 1, WORD wMinor = 0>
class IDispatchImpl : public T {
 public:
  STDMETHOD(GetTypeInfoCount)(UINT* pctinfo) override {
    if (pctinfo == nullptr) return E_POINTER;
    *pctinfo = 1;
    return S_OK;
  }
  STDMETHOD(GetTypeInfo)(UINT iTInfo, LCID, ITypeInfo** ppTInfo) override {
    if (ppTInfo == nullptr) return E_POINTER;
    *ppTInfo = nullptr;
    if (iTInfo != 0) return DISP_E_BADINDEX;
    return platform::com::detail::ModuleTypeInfo(*plibid, wMajor, wMinor, *piid, ppTInfo);
  }
  STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID, DISPID* rgDispId) override {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    CComPtr<ITypeInfo> info;
    HRESULT hr = platform::com::detail::ModuleTypeInfo(*plibid, wMajor, wMinor, *piid, &info);
    if (FAILED(hr)) return hr;
    return info->GetIDsOfNames(rgszNames, cNames, rgDispId);
  }
  STDMETHOD(Invoke)(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags, DISPPARAMS* pDispParams,
                    VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    CComPtr<ITypeInfo> info;
    HRESULT hr = platform::com::detail::ModuleTypeInfo(*plibid, wMajor, wMinor, *piid, &info);
    if (FAILED(hr)) return hr;
    return info->Invoke(static_cast<T*>(this), dispIdMember, wFlags, pDispParams, pVarResult, pExcepInfo, puArgErr);
  }
};

// The coclass's type information from the type library.
template <const CLSID* pcoclsid, const GUID* plibid = &GUID_NULL, WORD wMajor = 1, WORD wMinor = 0>
class IProvideClassInfoImpl : public IProvideClassInfo {
 public:
  STDMETHOD(GetClassInfo)(ITypeInfo** ppTI) override {
    return platform::com::detail::ModuleTypeInfo(*plibid, wMajor, wMinor, *pcoclsid, ppTI);
  }
};
