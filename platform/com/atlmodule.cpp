#include "platform/com/atlmodule.h"

#include <vector>

#include "platform/com/registrar.h"
#include "platform/com/typelib.h"
#include "platform/system/version.h"

namespace platform::com {
namespace {

// Lives until two things are true: the module has dropped it (owned_ is false) and refs_ is 0.
// Whichever of Release and Drop comes last deletes it.
class ClassFactory final : public IClassFactory {
 public:
  ClassFactory(HRESULT (*createInstance)(REFIID, void**), CAtlModule* module)
      : createInstance_(createInstance), module_(module) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *ppv = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override {
    // Just the step from 0 to 1 locks. With two outside holders refs_ goes 0, 1, 2 with one Lock,
    // then 1, 0 with one Unlock, and the factory stays ready for the next caller while it is
    // owned.
    if (refs_++ == 0 && module_ != nullptr) module_->Lock();
    return refs_;
  }
  STDMETHODIMP_(ULONG) Release() override {
    // Kept in a local because the object may be gone by the return.
    const ULONG left = --refs_;
    if (left == 0) {
      if (module_ != nullptr) module_->Unlock();
      if (!owned_) delete this;
    }
    return left;
  }

  STDMETHODIMP CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override {
    if (ppvObject == nullptr) return E_POINTER;
    *ppvObject = nullptr;
    if (pUnkOuter != nullptr) return CLASS_E_NOAGGREGATION;
    return createInstance_(riid, ppvObject);
  }
  STDMETHODIMP LockServer(BOOL fLock) override {
    if (module_ == nullptr) return E_UNEXPECTED;
    if (fLock) {
      module_->Lock();
    } else {
      module_->Unlock();
    }
    return S_OK;
  }

  void Drop() {
    owned_ = false;
    // Holders outside the module keep it; their releases no longer count.
    if (refs_ != 0 && module_ != nullptr) module_->Unlock();
    // With no module, later AddRef and Release calls leave the lock count alone and LockServer
    // answers E_UNEXPECTED, while CreateInstance still works for remaining holders.
    module_ = nullptr;
    if (refs_ == 0) delete this;
  }

 private:
  ~ClassFactory() override = default;

  HRESULT (*createInstance_)(REFIID, void**);
  CAtlModule* module_;
  ULONG refs_ = 0;  // references held outside the module
  bool owned_ = true;
};

}  // namespace

namespace detail {

// The new factory has refs_ at 0, so the caller holds no counted reference: it ends its hold with
// DropClassFactory, not Release.
IClassFactory* NewClassFactory(HRESULT (*createInstance)(REFIID, void**), CAtlModule* module) {
  return new ClassFactory(createInstance, module);
}

// The cast is unchecked, so the pointer must come from NewClassFactory.
void DropClassFactory(IClassFactory* factory) { static_cast<ClassFactory*>(factory)->Drop(); }

}  // namespace detail
}  // namespace platform::com

using namespace platform::com;

std::string CAtlModule::ModuleFileName() const {
  std::vector<char> buf(4096);
  const DWORD n = GetModuleFileNameA(m_hInst, buf.data(), static_cast<DWORD>(buf.size()));
  // A result equal to the buffer size means the path was cut off; it counts as a failure, and both
  // give an empty string.
  if (n == 0 || n >= buf.size()) return std::string();
  return std::string(buf.data(), n);
}

HRESULT CAtlModule::UpdateRegistryFromResource(UINT nResID, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries) {
  Registrar registrar;
  registrar.AddReplacement("MODULE", ModuleFileName());
  registrar.AddReplacement("APPID", "");
  // A null map adds nothing; otherwise an entry with a null szKey ends it.
  for (_ATL_REGMAP_ENTRY* e = pMapEntries; e != nullptr && e->szKey != nullptr; ++e) {
    registrar.AddReplacement(ToUtf8(e->szKey), ToUtf8(e->szData));
  }
  const int id = static_cast<int>(nResID);
  return bRegister ? registrar.RegisterResource(GetResourceInstance(), id)
                   : registrar.UnregisterResource(GetResourceInstance(), id);
}

HRESULT CAtlModule::UpdateClassRegistration(REFCLSID clsid, LPCSTR progId, LPCSTR versionIndependentProgId,
                                            LPCSTR friendlyName, BOOL bRegister) {
  ClassRegistration cls;
  cls.clsid = GuidToString(clsid);
  cls.progId = progId != nullptr ? progId : "";
  cls.versionIndependentProgId = versionIndependentProgId != nullptr ? versionIndependentProgId : "";
  // A module without a library identifier leaves libid unset.
  if (m_libid != GUID_NULL) cls.libid = GuidToString(m_libid);
  Registrar registrar;
  registrar.AddReplacement("MODULE", ModuleFileName());
  registrar.AddReplacement("APPID", "");
  registrar.AddReplacement("FriendlyName", friendlyName != nullptr ? friendlyName : "");
  const std::string script = ClassRegistrationScript(cls);
  return bRegister ? registrar.RegisterScript(script) : registrar.UnregisterScript(script);
}

HRESULT CAtlModule::RegisterTypeLibrary() {
  ITypeLib* lib = nullptr;
  HRESULT hr = LoadTypeLibResource(GetResourceInstance(), 1, &lib);
  if (FAILED(hr)) return hr;
  const std::u16string path = ToUtf16(ModuleFileName());
  hr = RegisterTypeLib(lib, path.c_str(), nullptr);
  lib->Release();
  return hr;
}

HRESULT CAtlModule::UnRegisterTypeLibrary() {
  ITypeLib* lib = nullptr;
  HRESULT hr = LoadTypeLibResource(GetResourceInstance(), 1, &lib);
  if (FAILED(hr)) return hr;
  TLIBATTR* attr = nullptr;
  hr = lib->GetLibAttr(&attr);
  if (SUCCEEDED(hr)) {
    hr = UnRegisterTypeLib(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid, attr->syskind);
    // The attributes belong to the library, so they go back before it is released.
    lib->ReleaseTLibAttr(attr);
  }
  lib->Release();
  return hr;
}
