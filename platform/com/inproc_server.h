#pragma once
// In-process servers: the class objects of modules loaded from their files.

#include "platform/base/win_types.h"
#include "platform/com/unknown.h"

namespace platform::com {

// The class object of clsid from the in-process server at path (a class's
// InprocServer32): the module is loaded and its DllGetClassObject asked for
// IClassFactory. On success the module stays loaded for the caller, who
// frees it with FreeLibrary once the factory and its objects are gone. On
// failure nothing stays loaded: the load's error as HRESULT_FROM_WIN32, that
// of ERROR_PROC_NOT_FOUND for a module without DllGetClassObject, or
// DllGetClassObject's own result.
HRESULT GetClassObjectFromModule(LPCSTR path, REFCLSID clsid, IClassFactory** factory, HMODULE* module);

}  // namespace platform::com
