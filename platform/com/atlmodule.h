#pragma once
// The module object of the object library: one per module (and one for a
// program that serves objects itself), holding the lock count that
// DllCanUnloadNow answers from, the object map with the class factories, and
// the module's registration.
//
//   class CSampleModule : public CAtlDllModuleT<CSampleModule> {
//    public:
//     DECLARE_LIBID(LIBID_SampleLib)
//   };
//   CSampleModule _AtlModule;
//
//   class CThing : public CComObjectRootEx<CComSingleThreadModel>, public CComCoClass<CThing, &CLSID_Thing>, ... {
//    public:
//     DECLARE_CLASS_REGISTRATION("Sample.Thing.1", "Sample.Thing", "Thing Object")
//     ...
//   };
//   OBJECT_ENTRY_AUTO(CLSID_Thing, CThing)
//
// Each image (the program, each module) has its own module object and object
// map, as each has its own code: the two are image-local variables, and the
// parts of the module classes that reach them are inline, so they are
// compiled into the image that uses them.

#include <string>

#include "platform/base/win_types.h"
#include "platform/com/com_resources.h"
#include "platform/com/unknown.h"
#include "platform/registry/registry.h"
#include "platform/system/module_loader.h"

#define HV_IMAGE_LOCAL __attribute__((visibility("hidden")))

// A replacement for a module's registry scripts; a list ends with {nullptr, nullptr}.
struct _ATL_REGMAP_ENTRY {
  LPCOLESTR szKey;
  LPCOLESTR szData;
};

class CAtlModule;

namespace platform::com {

namespace detail {

struct ObjectMapEntry {
  const CLSID* clsid;
  HRESULT (*updateRegistry)(BOOL bRegister);
  // A new object of the class, asked for riid.
  HRESULT (*createInstance)(REFIID riid, void** ppv);
  IClassFactory* factory;  // made on first request; the module drops it
  ObjectMapEntry* next;
};

HV_IMAGE_LOCAL inline ObjectMapEntry* g_objectMap = nullptr;
HV_IMAGE_LOCAL inline CAtlModule* g_module = nullptr;

// Adds an entry at the end of this image's object map.
struct ObjectMapLink {
  explicit ObjectMapLink(ObjectMapEntry& entry) {
    ObjectMapEntry** tail = &g_objectMap;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = &entry;
  }
};

// A class factory for the entry's class. While something outside the module
// holds it, it keeps the module locked.
IClassFactory* NewClassFactory(HRESULT (*createInstance)(REFIID, void**), CAtlModule* module);
// The module lets go of a factory it made; it goes when nothing else holds it.
void DropClassFactory(IClassFactory* factory);

}  // namespace detail
}  // namespace platform::com

class CAtlModule {
 public:
  CAtlModule() : m_hInst(platform::system::ModuleBeingLoaded()), previous_(platform::com::detail::g_module) {
    platform::com::detail::g_module = this;
    platform::com::detail::NoteModuleObject(m_hInst, true);
  }
  virtual ~CAtlModule() {
    platform::com::detail::NoteModuleObject(m_hInst, false);
    if (platform::com::detail::g_module == this) platform::com::detail::g_module = previous_;
  }
  CAtlModule(const CAtlModule&) = delete;
  CAtlModule& operator=(const CAtlModule&) = delete;

  // Every object of the module and every outside hold on one of its class
  // factories is a lock, and so is each IClassFactory::LockServer(TRUE).
  LONG Lock() { return ++m_nLockCnt; }
  LONG Unlock() { return --m_nLockCnt; }
  LONG GetLockCount() const { return m_nLockCnt; }

  HINSTANCE GetModuleInstance() const { return m_hInst; }
  HINSTANCE GetResourceInstance() const { return m_hInst; }
  const GUID& GetLibraryId() const { return m_libid; }
  // The module's file, as GetModuleFileNameA gives it.
  std::string ModuleFileName() const;

  // Runs the module's REGISTRY resource nResID with the replacements MODULE
  // (the module's file) and APPID (empty: the module has no AppID of its own)
  // and those given.
  HRESULT UpdateRegistryFromResource(UINT nResID, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries = nullptr);
  // A class's registration (platform::com::ClassRegistrationScript), with
  // the module's type library when it has one.
  HRESULT UpdateClassRegistration(REFCLSID clsid, LPCSTR progId, LPCSTR versionIndependentProgId,
                                  LPCSTR friendlyName, BOOL bRegister);
  // The module's TYPELIB 1.
  HRESULT RegisterTypeLibrary();
  HRESULT UnRegisterTypeLibrary();

 protected:
  // Ends a registration's batch of registry changes: `hr`, or the failure to
  // save them when `hr` is a success.
  static HRESULT CommitRegistration(platform::registry::Batch& batch, HRESULT hr) {
    const LONG saved = batch.Commit();
    return SUCCEEDED(hr) && saved != ERROR_SUCCESS ? HRESULT_FROM_WIN32(saved) : hr;
  }

  LONG m_nLockCnt = 0;
  HINSTANCE m_hInst;
  GUID m_libid{};

 private:
  CAtlModule* previous_;
};

template <class T>
class CAtlModuleT : public CAtlModule {
 public:
  CAtlModuleT() { m_libid = T::GetLibraryId(); }
  static const GUID& GetLibraryId() { return GUID_NULL; }
};

// The LIBID of the module's type library, in the module class.
#define DECLARE_LIBID(libid) \
  static const GUID& GetLibraryId() { return libid; }

template <class T>
class CAtlDllModuleT : public CAtlModuleT<T> {
 public:
  ~CAtlDllModuleT() override { ReleaseClassFactories(); }

  // TRUE; at process detach the class factories go.
  BOOL DllMain(DWORD dwReason, LPVOID) {
    if (dwReason == DLL_PROCESS_DETACH) ReleaseClassFactories();
    return TRUE;
  }
  HRESULT DllCanUnloadNow() { return this->GetLockCount() == 0 ? S_OK : S_FALSE; }

  // The class factory of a class in the object map; CLASS_E_CLASSNOTAVAILABLE
  // for another CLSID. The out pointer is set in every case.
  HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    for (auto* e = platform::com::detail::g_objectMap; e != nullptr; e = e->next) {
      if (*e->clsid != rclsid) continue;
      if (e->factory == nullptr) e->factory = platform::com::detail::NewClassFactory(e->createInstance, this);
      if (e->factory == nullptr) return E_OUTOFMEMORY;
      return e->factory->QueryInterface(riid, ppv);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
  }

  // Each class of the object map, then the type library; the first failure
  // ends it. All of it is one change of the registry.
  HRESULT DllRegisterServer(BOOL bRegTypeLib = TRUE) {
    platform::registry::Batch batch;
    for (auto* e = platform::com::detail::g_objectMap; e != nullptr; e = e->next) {
      if (HRESULT hr = e->updateRegistry(TRUE); FAILED(hr)) return hr;
    }
    const HRESULT hr = bRegTypeLib ? this->RegisterTypeLibrary() : S_OK;
    return this->CommitRegistration(batch, hr);
  }
  HRESULT DllUnregisterServer(BOOL bUnRegTypeLib = TRUE) {
    platform::registry::Batch batch;
    for (auto* e = platform::com::detail::g_objectMap; e != nullptr; e = e->next) {
      if (HRESULT hr = e->updateRegistry(FALSE); FAILED(hr)) return hr;
    }
    const HRESULT hr = bUnRegTypeLib ? this->UnRegisterTypeLibrary() : S_OK;
    return this->CommitRegistration(batch, hr);
  }

 private:
  void ReleaseClassFactories() {
    for (auto* e = platform::com::detail::g_objectMap; e != nullptr; e = e->next) {
      if (e->factory != nullptr) platform::com::detail::DropClassFactory(e->factory);
      e->factory = nullptr;
    }
  }
};
