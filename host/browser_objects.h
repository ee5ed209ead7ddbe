#pragma once
// The objects the registry asks the browser to create in every window: the
// browser helpers listed under HKEY_LOCAL_MACHINE (each given the browser as
// its site) and the toolbar bands listed under the browser's Toolbar key.
// Each is created through its class's InprocServer32 path; one that cannot
// be created costs one line, and the window runs without it.

#include <ostream>
#include <string>
#include <vector>

#include "platform/com/atlbase.h"
#include "platform/com/atlcom.h"

namespace host {

inline constexpr char kToolbarKey[] = "Software\\Microsoft\\Internet Explorer\\Toolbar";

struct LoadedObject {
  CLSID clsid{};
  std::string path;
  CComPtr<IUnknown> object;
  HMODULE module = nullptr;
  bool sited = false;
};

// "0x80004005": a failure code as the lines show it.
std::string HexCode(HRESULT hr);

// The classes listed, in the registry's order.
std::vector<CLSID> ListedHelpers();
std::vector<CLSID> ListedBands();

// An object of clsid from the module its InprocServer32 names; false, with
// one line, when there is no such path, the module does not load or the
// class cannot be made.
bool CreateListedObject(REFCLSID clsid, const char* what, LoadedObject& made, std::ostream& out);

// Every listed helper, each sited on site.
std::vector<LoadedObject> CreateHelpers(IUnknown* site, std::ostream& out);
// Unsites (helpers), releases and unloads, last made first.
void ReleaseObjects(std::vector<LoadedObject>& objects);

}  // namespace host
