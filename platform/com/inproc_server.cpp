#include "platform/com/inproc_server.h"

#include "platform/system/module_loader.h"

namespace platform::com {
namespace {

using DllGetClassObjectProc = HRESULT (*)(REFCLSID, REFIID, LPVOID*);

}  // namespace

HRESULT GetClassObjectFromModule(LPCSTR path, REFCLSID clsid, IClassFactory** factory, HMODULE* module) {
  if (factory == nullptr || module == nullptr) return E_POINTER;
  *factory = nullptr;
  *module = nullptr;
  const HMODULE loaded = LoadLibraryA(path);
  if (loaded == nullptr) {
    const DWORD error = GetLastError();
    return error != ERROR_SUCCESS ? HRESULT_FROM_WIN32(static_cast<LONG>(error)) : E_FAIL;
  }
  auto getClassObject = reinterpret_cast<DllGetClassObjectProc>(GetProcAddress(loaded, "DllGetClassObject"));
  if (getClassObject == nullptr) {
    FreeLibrary(loaded);
    return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  }
  void* object = nullptr;
  HRESULT hr = getClassObject(clsid, IID_IClassFactory, &object);
  if (SUCCEEDED(hr) && object == nullptr) hr = E_UNEXPECTED;
  if (FAILED(hr)) {
    FreeLibrary(loaded);
    return hr;
  }
  *factory = static_cast<IClassFactory*>(object);
  *module = loaded;
  return hr;
}

}  // namespace platform::com
