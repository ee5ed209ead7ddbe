#include "platform/com/typelib.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/strings.h"
#include "platform/com/com_object.h"
#include "platform/registry/registry.h"

namespace platform::com {
namespace {

using Library = std::shared_ptr<const TypeLibrary>;

BSTR Text(const std::string& s) { return AllocUtf8String(s.c_str()); }

// A null out pointer means the caller does not want the string, so none is allocated. Otherwise
// the new BSTR belongs to the caller, who frees it with SysFreeString.
void SetOut(BSTR* out, const std::string& s) {
  if (out != nullptr) *out = Text(s);
}

// Each coclass must name a dual interface of the same library as its default; a coclass with a
// matching GUID does not count. GetRefTypeOfImplType runs the same search later and relies on this
// to succeed. A library without coclasses passes.
bool Valid(const TypeLibrary& library) {
  for (const TypeLibType& type : library.types) {
    if (type.kind != TypeLibType::Kind::coclass) continue;
    bool found = false;
    for (const TypeLibType& other : library.types) {
      if (other.kind == TypeLibType::Kind::dualInterface && other.guid == type.defaultInterface) found = true;
    }
    if (!found) return false;
  }
  return true;
}

// Objects of the type library, counted on their own: they do not keep a
// module loaded. Each is made with the one reference its caller gets.
class TypeLib final : public ComObject<ITypeLib> {
 public:
  explicit TypeLib(Library library) : library_(std::move(library)) { AddRef(); }

  STDMETHODIMP_(UINT) GetTypeInfoCount() override { return static_cast<UINT>(library_->types.size()); }
  STDMETHODIMP GetTypeInfo(UINT index, ITypeInfo** ppTInfo) override;
  STDMETHODIMP GetTypeInfoType(UINT index, TYPEKIND* pTKind) override {
    if (pTKind == nullptr) return E_INVALIDARG;
    if (index >= library_->types.size()) return TYPE_E_ELEMENTNOTFOUND;
    *pTKind = library_->types[index].kind == TypeLibType::Kind::coclass ? TKIND_COCLASS : TKIND_DISPATCH;
    return S_OK;
  }
  // The first type with this GUID wins. GetTypeInfo does the creating, so the caller receives one
  // reference to release.
  STDMETHODIMP GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTinfo) override {
    if (ppTinfo == nullptr) return E_INVALIDARG;
    *ppTinfo = nullptr;
    for (UINT i = 0; i < library_->types.size(); ++i) {
      if (library_->types[i].guid == guid) return GetTypeInfo(i, ppTinfo);
    }
    return TYPE_E_ELEMENTNOTFOUND;
  }
  // The structure is allocated for each call and stays the caller's until it is given back through
  // ReleaseTLibAttr.
  STDMETHODIMP GetLibAttr(TLIBATTR** ppTLibAttr) override {
    if (ppTLibAttr == nullptr) return E_INVALIDARG;
    *ppTLibAttr = new TLIBATTR{library_->libid, LOCALE_NEUTRAL, SYS_WIN32, library_->major, library_->minor, 0};
    return S_OK;
  }
  STDMETHODIMP_(void) ReleaseTLibAttr(TLIBATTR* pTLibAttr) override { delete pTLibAttr; }
  STDMETHODIMP GetDocumentation(INT index, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                BSTR* pBstrHelpFile) override {
    // The size is cast to INT to keep the comparison signed: against an unsigned size, -1 would
    // become a huge number and be rejected. With three types, -1 to 2 are accepted.
    if (index < -1 || index >= static_cast<INT>(library_->types.size())) return TYPE_E_ELEMENTNOTFOUND;
    const std::string& name = index == -1 ? library_->name : library_->types[static_cast<std::size_t>(index)].name;
    const std::string& help =
        index == -1 ? library_->helpString : library_->types[static_cast<std::size_t>(index)].helpString;
    SetOut(pBstrName, name);
    SetOut(pBstrDocString, help);
    if (pdwHelpContext != nullptr) *pdwHelpContext = 0;
    if (pBstrHelpFile != nullptr) *pBstrHelpFile = nullptr;
    return S_OK;
  }

  const Library& Data() const { return library_; }

 private:
  // Private, so that outside code cannot delete the object and has to go through Release.
  ~TypeLib() override = default;

  Library library_;
};

class TypeInfo final : public ComObject<ITypeInfo> {
 public:
  // Holds a reference to its library.
  TypeInfo(TypeLib* lib, UINT index) : lib_(lib), index_(index) {
    AddRef();
    lib_->AddRef();
  }

  STDMETHODIMP GetTypeAttr(TYPEATTR** ppTypeAttr) override {
    if (ppTypeAttr == nullptr) return E_INVALIDARG;
    const TypeLibType& t = Type();
    // The kind decides the counts and flags. An interface with five members reports cFuncs 5 and
    // cImplTypes 0; a coclass reports cFuncs 0 and cImplTypes 1, its default interface.
    const bool coclass = t.kind == TypeLibType::Kind::coclass;
    const TypeLibrary& library = *lib_->Data();
    *ppTypeAttr = new TYPEATTR{
        t.guid,
        LOCALE_NEUTRAL,
        coclass ? TKIND_COCLASS : TKIND_DISPATCH,
        static_cast<WORD>(coclass ? 0 : t.members.size()),
        0,
        static_cast<WORD>(coclass ? 1 : 0),
        static_cast<WORD>(coclass ? TYPEFLAG_FCANCREATE
                                  : TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE),
        library.major,
        library.minor,
    };
    return S_OK;
  }
  STDMETHODIMP_(void) ReleaseTypeAttr(TYPEATTR* pTypeAttr) override { delete pTypeAttr; }

  STDMETHODIMP GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) override {
    if (rgszNames == nullptr || pMemId == nullptr || cNames == 0) return E_INVALIDARG;
    // Every slot is marked unknown first, so that each return below leaves the unresolved names at
    // DISPID_UNKNOWN.
    for (UINT i = 0; i < cNames; ++i) pMemId[i] = DISPID_UNKNOWN;
    const std::string wanted = ToUtf8(rgszNames[0]);
    for (const TypeLibMember& member : Type().members) {
      if (EqualsIgnoreCase(member.name, wanted)) {
        pMemId[0] = member.dispid;
        // Further names would be arguments, which are not described. Asked for three names, a
        // match fills pMemId[0], leaves the other two at -1 and still returns DISP_E_UNKNOWNNAME.
        return cNames == 1 ? S_OK : DISP_E_UNKNOWNNAME;
      }
    }
    return DISP_E_UNKNOWNNAME;
  }

  STDMETHODIMP Invoke(void*, MEMBERID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }

  STDMETHODIMP GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                BSTR* pBstrHelpFile) override {
    const TypeLibType& t = Type();
    const std::string* name = nullptr;
    const std::string* help = nullptr;
    static const std::string none;
    // MEMBERID_NIL has the same value as DISPID_UNKNOWN, so an id that GetIDsOfNames left
    // unresolved asks here for the type itself.
    if (memid == MEMBERID_NIL) {
      name = &t.name;
      help = &t.helpString;
    } else {
      for (const TypeLibMember& member : t.members) {
        if (member.dispid == memid) {
          name = &member.name;
          help = &none;
          break;
        }
      }
      if (name == nullptr) return TYPE_E_ELEMENTNOTFOUND;
    }
    SetOut(pBstrName, *name);
    SetOut(pBstrDocString, *help);
    if (pdwHelpContext != nullptr) *pdwHelpContext = 0;
    if (pBstrHelpFile != nullptr) *pBstrHelpFile = nullptr;
    return S_OK;
  }

  // The handle is the interface's index in the library. If the default interface is type 2, the
  // handle is 2, and GetRefTypeInfo turns it back into a type through GetTypeInfo.
  STDMETHODIMP GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) override {
    if (pRefType == nullptr) return E_INVALIDARG;
    const TypeLibType& t = Type();
    if (t.kind != TypeLibType::Kind::coclass || index != 0) return TYPE_E_ELEMENTNOTFOUND;
    const auto& types = lib_->Data()->types;
    for (UINT i = 0; i < types.size(); ++i) {
      if (types[i].kind == TypeLibType::Kind::dualInterface && types[i].guid == t.defaultInterface) {
        *pRefType = i;
        return S_OK;
      }
    }
    return TYPE_E_ELEMENTNOTFOUND;
  }
  STDMETHODIMP GetImplTypeFlags(UINT index, INT* pImplTypeFlags) override {
    if (pImplTypeFlags == nullptr) return E_INVALIDARG;
    if (Type().kind != TypeLibType::Kind::coclass || index != 0) return TYPE_E_ELEMENTNOTFOUND;
    *pImplTypeFlags = IMPLTYPEFLAG_FDEFAULT;
    return S_OK;
  }
  // A handle has meaning just within the library that gave it out; one past the last type fails in
  // GetTypeInfo with TYPE_E_ELEMENTNOTFOUND.
  STDMETHODIMP GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) override {
    return lib_->GetTypeInfo(hRefType, ppTInfo);
  }
  STDMETHODIMP GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) override {
    if (ppTLib == nullptr) return E_INVALIDARG;
    *ppTLib = lib_;
    // The caller gets a reference of its own, separate from the one this object keeps.
    lib_->AddRef();
    if (pIndex != nullptr) *pIndex = index_;
    return S_OK;
  }

 private:
  ~TypeInfo() override { lib_->Release(); }
  const TypeLibType& Type() const { return lib_->Data()->types[index_]; }

  TypeLib* lib_;
  UINT index_;
};

// Defined after TypeInfo because creating one needs the complete class. The object's initial
// reference passes to the caller.
HRESULT TypeLib::GetTypeInfo(UINT index, ITypeInfo** ppTInfo) {
  if (ppTInfo == nullptr) return E_INVALIDARG;
  *ppTInfo = nullptr;
  if (index >= library_->types.size()) return TYPE_E_ELEMENTNOTFOUND;
  *ppTInfo = new TypeInfo(this, index);
  return S_OK;
}

// On failure the out pointer is left untouched, so callers set it to nullptr beforehand. The null
// test has to come before Valid, which dereferences the library.
HRESULT Wrap(Library library, ITypeLib** pptlib) {
  if (library == nullptr || !Valid(*library)) return TYPE_E_CANTLOADLIBRARY;
  *pptlib = new TypeLib(std::move(library));
  return S_OK;
}

// --- registration ---

std::string VersionText(WORD major, WORD minor) {
  char buf[16];
  // Both parts are hexadecimal: version 10.0 becomes "a.0". The longest result, "ffff.ffff", takes
  // ten bytes with its terminator. Registration and removal share this function, so they arrive at
  // the same key name.
  std::snprintf(buf, sizeof buf, "%x.%x", major, minor);
  return buf;
}

// "/opt/app/lib.so" gives "/opt/app", "/lib.so" gives "/", and a bare "lib.so" gives an empty
// string.
std::string Directory(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Creates the key below HKCR and gives it its default value; a value name
// may be given for a named one instead.
bool SetString(const std::string& path, const std::string& value, const char* name = "") {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                      nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  // The stored size includes the terminating zero, which DefaultText takes off again when reading.
  const LONG rc = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>(value.size() + 1));
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

// A missing key, a missing value, a type other than REG_SZ and a text too long for the buffer all
// give an empty string. The size test comes before the subtraction, which would wrap around at
// zero.
std::string DefaultText(HKEY parent, const std::string& path) {
  char buf[512];
  DWORD size = sizeof buf;
  HKEY key = nullptr;
  if (RegOpenKeyExA(parent, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::string();
  DWORD type = 0;
  const LONG rc = RegQueryValueExA(key, "", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || type != REG_SZ || size == 0) return std::string();
  return std::string(buf, size - 1);
}

// A key that is already gone counts as removed, so unregistering twice succeeds.
bool Removed(LONG rc) { return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND; }

}  // namespace

HRESULT LoadTypeLibResource(HMODULE module, int id, ITypeLib** pptlib) {
  if (pptlib == nullptr) return E_INVALIDARG;
  *pptlib = nullptr;
  return Wrap(FindTypeLibResource(module, id), pptlib);
}

HRESULT TypeInfoFromLibrary(const GUID& libid, WORD major, WORD minor, const GUID& guid, ITypeInfo** ppTInfo) {
  if (ppTInfo == nullptr) return E_POINTER;
  *ppTInfo = nullptr;
  Library library = FindTypeLibResourceById(libid, major, minor);
  // Tested here although Wrap also refuses null, because Wrap would report TYPE_E_CANTLOADLIBRARY
  // instead.
  if (library == nullptr) return TYPE_E_LIBNOTREGISTERED;
  ITypeLib* lib = nullptr;
  HRESULT hr = Wrap(std::move(library), &lib);
  if (FAILED(hr)) return hr;
  hr = lib->GetTypeInfoOfGuid(guid, ppTInfo);
  // Drops the local reference. A type that was found holds its own, so the library lives on with
  // it; otherwise the library is destroyed here.
  lib->Release();
  return hr;
}

}  // namespace platform::com

using namespace platform::com;
using platform::EqualsIgnoreCase;

HRESULT LoadTypeLib(LPCOLESTR szFile, ITypeLib** pptlib) {
  if (pptlib == nullptr) return E_INVALIDARG;
  *pptlib = nullptr;
  if (szFile == nullptr) return E_INVALIDARG;
  return Wrap(FindTypeLibResourceByFile(ToUtf8(szFile), 1), pptlib);
}

// Writing stops at the first failure and returns TYPE_E_REGISTRYACCESS; entries written up to then
// remain.
HRESULT RegisterTypeLib(ITypeLib* ptlib, LPCOLESTR szFullPath, LPCOLESTR szHelpDir) {
  if (ptlib == nullptr || szFullPath == nullptr) return E_INVALIDARG;
  TLIBATTR* attr = nullptr;
  if (HRESULT hr = ptlib->GetLibAttr(&attr); FAILED(hr)) return hr;
  const std::string libid = GuidToString(attr->guid);
  const std::string version = VersionText(attr->wMajorVerNum, attr->wMinorVerNum);
  char lcid[16];
  std::snprintf(lcid, sizeof lcid, "%x", static_cast<unsigned>(attr->lcid));
  // The attributes are given back once their values are in strings, so attr must not be used
  // below.
  ptlib->ReleaseTLibAttr(attr);

  BSTR name = nullptr;
  BSTR doc = nullptr;
  ptlib->GetDocumentation(-1, &name, &doc, nullptr, nullptr);
  // The help string becomes the registered title, with the library's name as the fallback when it
  // is empty.
  std::string title = BstrToUtf8(doc).empty() ? BstrToUtf8(name) : BstrToUtf8(doc);
  SysFreeString(name);
  SysFreeString(doc);

  const std::string path = ToUtf8(szFullPath);
  const std::string helpDir = szHelpDir != nullptr ? ToUtf8(szHelpDir) : Directory(path);
  const std::string base = "TypeLib\\" + libid + "\\" + version;
  bool ok = SetString(base, title) && SetString(base + "\\" + lcid + "\\win32", path) &&
            SetString(base + "\\FLAGS", "0") && SetString(base + "\\HELPDIR", helpDir);
  // No proxy or stub: every call here stays in its own process and thread.
  for (UINT i = 0; ok && i < ptlib->GetTypeInfoCount(); ++i) {
    TYPEKIND kind{};
    // Coclasses get no Interface key. A type whose kind or description cannot be read is skipped
    // without failing the registration.
    if (FAILED(ptlib->GetTypeInfoType(i, &kind)) || kind != TKIND_DISPATCH) continue;
    ITypeInfo* info = nullptr;
    if (FAILED(ptlib->GetTypeInfo(i, &info))) continue;
    TYPEATTR* typeAttr = nullptr;
    // Both start as nullptr so that the cleanup below works wherever the condition stopped.
    BSTR typeName = nullptr;
    if (SUCCEEDED(info->GetTypeAttr(&typeAttr)) &&
        SUCCEEDED(info->GetDocumentation(MEMBERID_NIL, &typeName, nullptr, nullptr, nullptr))) {
      const std::string key = "Interface\\" + GuidToString(typeAttr->guid);
      // UnRegisterTypeLib recognizes the library's interfaces by these entries: the library
      // identifier as the default value of TypeLib, and its Version.
      ok = SetString(key, BstrToUtf8(typeName)) && SetString(key + "\\TypeLib", libid) &&
           SetString(key + "\\TypeLib", version, "Version");
    }
    if (typeAttr != nullptr) info->ReleaseTypeAttr(typeAttr);
    SysFreeString(typeName);
    info->Release();
  }
  return ok ? S_OK : TYPE_E_REGISTRYACCESS;
}

// The locale and system kind are ignored: the version's whole key goes, with everything below it.
HRESULT UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID, SYSKIND) {
  const std::string libid = GuidToString(libID);
  const std::string version = VersionText(wVerMajor, wVerMinor);
  bool ok = Removed(RegDeleteTreeA(HKEY_CLASSES_ROOT, ("TypeLib\\" + libid + "\\" + version).c_str()));

  // The library's key goes when no other version is left in it.
  HKEY libKey = nullptr;
  if (ok && RegOpenKeyExA(HKEY_CLASSES_ROOT, ("TypeLib\\" + libid).c_str(), 0, KEY_READ, &libKey) == ERROR_SUCCESS) {
    DWORD subkeys = 0;
    const LONG rc = RegQueryInfoKeyA(libKey, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr);
    RegCloseKey(libKey);
    // If the count could not be read, the key stays. After removing 1.0 while 2.0 is registered,
    // one subkey is left and the key stays as well.
    if (rc == ERROR_SUCCESS && subkeys == 0) ok = Removed(RegDeleteTreeA(HKEY_CLASSES_ROOT, ("TypeLib\\" + libid).c_str()));
  }

  // The interfaces registered with this version of the library.
  std::vector<std::string> doomed;
  HKEY interfaces = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "Interface", 0, KEY_READ, &interfaces) == ERROR_SUCCESS) {
    for (DWORD i = 0;; ++i) {
      char name[256];
      // Set anew on each pass, because RegEnumKeyExA replaces it with the length of the name it
      // returned.
      DWORD size = sizeof name;
      if (RegEnumKeyExA(interfaces, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      const std::string typeLibKey = std::string(name) + "\\TypeLib";
      if (!EqualsIgnoreCase(DefaultText(interfaces, typeLibKey), libid)) continue;
      HKEY key = nullptr;
      std::string registeredVersion;
      if (RegOpenKeyExA(interfaces, typeLibKey.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
        char buf[64];
        DWORD bufSize = sizeof buf;
        DWORD type = 0;
        if (RegQueryValueExA(key, "Version", nullptr, &type, reinterpret_cast<BYTE*>(buf), &bufSize) ==
                ERROR_SUCCESS &&
            type == REG_SZ && bufSize > 0) {
          registeredVersion.assign(buf, bufSize - 1);
        }
        RegCloseKey(key);
      }
      // An interface that names this library but has no readable version is removed with whichever
      // version is being unregistered.
      if (registeredVersion.empty() || EqualsIgnoreCase(registeredVersion, version)) doomed.push_back(name);
    }
    RegCloseKey(interfaces);
  }
  for (const std::string& name : doomed) {
    // The deletion stands before "&& ok" so that it still runs after an earlier failure; the other
    // way round, the first failure would leave the remaining keys in place.
    ok = Removed(RegDeleteTreeA(HKEY_CLASSES_ROOT, ("Interface\\" + name).c_str())) && ok;
  }
  return ok ? S_OK : TYPE_E_REGISTRYACCESS;
}
