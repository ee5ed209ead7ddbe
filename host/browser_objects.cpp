#include "host/browser_objects.h"

#include <vector>

#include "host/first_run.h"
#include "platform/base/visible_text.h"
#include "platform/com/inproc_server.h"
#include "platform/registry/registry.h"
#include "platform/system/module_loader.h"

namespace host {
namespace {

// A missing key, a missing value and a type other than REG_SZ all give an empty string, which
// CreateListedObject reports as a class without a module.
std::string DefaultValue(HKEY root, const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  DWORD type = 0;
  DWORD size = 0;
  std::string value;
  if (RegQueryValueExA(key, "", nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
    // Registry strings may be stored without their NUL; the extra zero byte ends them anyway, so a
    // 10-byte value gets an 11-byte buffer.
    std::vector<char> buffer(size + 1, '\0');
    if (RegQueryValueExA(key, "", nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()), &size) == ERROR_SUCCESS) {
      value.assign(buffer.data());
    }
  }
  RegCloseKey(key);
  return value;
}

template <class Enumerate>
std::vector<CLSID> Listed(const char* path, Enumerate enumerate) {
  std::vector<CLSID> listed;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return listed;
  for (DWORD index = 0;; ++index) {
    char name[256];
    // Set afresh on each pass, since the call overwrites it with the length of the name it found.
    DWORD length = sizeof name;
    if (enumerate(key, index, name, &length) != ERROR_SUCCESS) break;
    // Entries that are no class identifier are none of the browser's.
    if (auto clsid = platform::com::ParseGuid(std::string(name, length))) listed.push_back(*clsid);
  }
  RegCloseKey(key);
  return listed;
}


}  // namespace

std::string HexCode(HRESULT hr) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text = "0x";
  // Takes four bits at a time from the top: for 0x80004005, shift 28 gives 8 and shift 0 gives 5.
  // Leading zeros are kept.
  for (int shift = 28; shift >= 0; shift -= 4) text += digits[(static_cast<unsigned long>(hr) >> shift) & 0xF];
  return text;
}

std::vector<CLSID> ListedHelpers() {
  return Listed(kHelpersKey, [](HKEY key, DWORD index, char* name, DWORD* length) {
    return RegEnumKeyExA(key, index, name, length, nullptr, nullptr, nullptr, nullptr);
  });
}

std::vector<CLSID> ListedBands() {
  // Bands are named by the key's values, helpers by its subkeys, hence the different enumeration
  // call.
  return Listed(kToolbarKey, [](HKEY key, DWORD index, char* name, DWORD* length) {
    return RegEnumValueA(key, index, name, length, nullptr, nullptr, nullptr, nullptr);
  });
}

bool CreateListedObject(REFCLSID clsid, const char* what, LoadedObject& made, std::ostream& out) {
  const std::string name = platform::com::GuidToString(clsid);
  made = LoadedObject{};
  made.clsid = clsid;
  made.path = DefaultValue(HKEY_CLASSES_ROOT, "CLSID\\" + name + "\\InprocServer32");
  if (made.path.empty()) {
    out << "The " << what << " " << name << " is not registered with a module; the window runs without it.\n";
    return false;
  }
  IClassFactory* factory = nullptr;
  HRESULT hr = platform::com::GetClassObjectFromModule(made.path.c_str(), clsid, &factory, &made.module);
  if (SUCCEEDED(hr)) {
    IUnknown* object = nullptr;
    hr = factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object));
    factory->Release();
    if (SUCCEEDED(hr)) {
      // Attach takes over the reference CreateInstance returned without adding one, so object
      // needs no Release here.
      made.object.Attach(object);
      return true;
    }
    FreeLibrary(made.module);
    made.module = nullptr;
  }
  out << "The " << what << " " << name << " from " << platform::Visible(made.path) << " cannot be created ("
      << HexCode(hr) << "); the window runs without it.\n";
  return false;
}

std::vector<LoadedObject> CreateHelpers(IUnknown* site, std::ostream& out) {
  std::vector<LoadedObject> helpers;
  for (const CLSID& clsid : ListedHelpers()) {
    LoadedObject made;
    if (!CreateListedObject(clsid, "browser helper", made, out)) continue;
    CComPtr<IObjectWithSite> withSite;
    HRESULT hr = made.object->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&withSite));
    if (SUCCEEDED(hr)) hr = withSite->SetSite(site);
    if (FAILED(hr)) {
      out << "The browser helper " << platform::com::GuidToString(clsid) << " does not take its site (" << HexCode(hr)
          << "); the window runs without it.\n";
      std::vector<LoadedObject> one;
      one.push_back(std::move(made));
      ReleaseObjects(one);
      continue;
    }
    // Set only after SetSite succeeded; ReleaseObjects takes the site back only where this is
    // true.
    made.sited = true;
    helpers.push_back(std::move(made));
  }
  return helpers;
}

void ReleaseObjects(std::vector<LoadedObject>& objects) {
  while (!objects.empty()) {
    LoadedObject& last = objects.back();
    if (last.sited) {
      CComPtr<IObjectWithSite> withSite;
      if (SUCCEEDED(last.object->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&withSite)))) {
        withSite->SetSite(nullptr);
      }
    }
    // The object's code lives in the module, so its reference must go before FreeLibrary.
    last.object.Release();
    if (last.module != nullptr) FreeLibrary(last.module);
    objects.pop_back();
  }
}

}  // namespace host
