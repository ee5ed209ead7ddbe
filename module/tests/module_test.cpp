// The built module as the browser meets it: loaded from its file, asked for
// its class objects, registered and unregistered through its entry points.
// Only the module's entry points are called here; its globals are its own,
// not this program's copies of them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/browser/oleidl.h"
#include "platform/browser/shlobj.h"
#include "platform/com/atlbase.h"
#include "platform/com/atlcom.h"
#include "platform/com/tests/registry_reading.h"
#include "platform/com/typelib.h"
#include "platform/registry/registry.h"
#include "platform/system/module_loader.h"
#include "platform/ui/services/messagebox.h"
#include "resources/haldoverine_ids.h"
#include "testing/test_environment.h"

namespace {

using namespace registry_reading;

constexpr const char* kModule = HV_BUILT_MODULE_FILE;

constexpr char kHelperClsid[] = "{3F1C7A92-4B6D-4E08-9A53-C2E1D7B48F60}";
constexpr char kBandClsid[] = "{B5E0936A-2C47-4F1D-8E6B-7A19D4C30E25}";
constexpr char kLibid[] = "{C19E4B72-3D05-4A8F-B6E3-91F2A07D5C48}";
constexpr char kAppId[] = "{6E3A8D15-B742-4C9E-8F01-D5B6C2A93E70}";
constexpr char kHelpersKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects";
constexpr char kExtensionsKey[] = "SOFTWARE\\Microsoft\\Internet Explorer\\Extensions";
constexpr char kButtonKey[] =
    "SOFTWARE\\Microsoft\\Internet Explorer\\Extensions\\{9B04F6E1-7C3A-4D25-A9E8-3F61B0C5D712}";
constexpr char kToolbarKey[] = "Software\\Microsoft\\Internet Explorer\\Toolbar";

std::string Clsid(const char* clsid) { return std::string("CLSID\\") + clsid; }

using EntryProc = HRESULT (*)();
using GetClassObjectProc = HRESULT (*)(REFCLSID, REFIID, LPVOID*);

class ModuleTest : public testing_support::SandboxTest {
 protected:
  void TearDown() override {
    if (module_ != nullptr) FreeLibrary(module_);
    SandboxTest::TearDown();
  }

  HMODULE Load() {
    if (module_ == nullptr) module_ = LoadLibraryA(kModule);
    EXPECT_NE(module_, nullptr) << "error " << GetLastError();
    return module_;
  }
  HRESULT Call(const char* entry) {
    auto proc = reinterpret_cast<EntryProc>(GetProcAddress(Load(), entry));
    return proc != nullptr ? proc() : E_UNEXPECTED;
  }
  HRESULT Register() { return Call("DllRegisterServer"); }
  HRESULT Unregister() { return Call("DllUnregisterServer"); }
  HRESULT CanUnloadNow() { return Call("DllCanUnloadNow"); }
  HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** ppv) {
    auto proc = reinterpret_cast<GetClassObjectProc>(GetProcAddress(Load(), "DllGetClassObject"));
    return proc != nullptr ? proc(clsid, iid, ppv) : E_UNEXPECTED;
  }

  HMODULE module_ = nullptr;
};

// The Toolbar value: a string of no bytes at all.
void ExpectEmptyToolbarValue() {
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kToolbarKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD type = 0;
  DWORD size = 99;
  EXPECT_EQ(RegQueryValueExA(key, kBandClsid, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 0u);
  RegCloseKey(key);
}

struct StringValue {
  HKEY hive;
  std::string key;
  std::string name;  // "" for the default value
  std::string data;
};

std::vector<StringValue> RegisteredStrings() {
  const std::string helper = Clsid(kHelperClsid);
  const std::string band = Clsid(kBandClsid);
  const std::string module = kModule;
  return {
      // The helper's class, as the object library registers it.
      {HKEY_CLASSES_ROOT, "HALDOVERINE.morvidex.1", "", "Cmorvidex Object"},
      {HKEY_CLASSES_ROOT, "HALDOVERINE.morvidex.1\\CLSID", "", kHelperClsid},
      {HKEY_CLASSES_ROOT, "HALDOVERINE.morvidex", "", "Cmorvidex Object"},
      {HKEY_CLASSES_ROOT, "HALDOVERINE.morvidex\\CLSID", "", kHelperClsid},
      {HKEY_CLASSES_ROOT, "HALDOVERINE.morvidex\\CurVer", "", "HALDOVERINE.morvidex.1"},
      {HKEY_CLASSES_ROOT, helper, "", "Cmorvidex Object"},
      {HKEY_CLASSES_ROOT, helper, "AppID", ""},
      {HKEY_CLASSES_ROOT, helper + "\\ProgID", "", "HALDOVERINE.morvidex.1"},
      {HKEY_CLASSES_ROOT, helper + "\\VersionIndependentProgID", "", "HALDOVERINE.morvidex"},
      {HKEY_CLASSES_ROOT, helper + "\\InprocServer32", "", module},
      {HKEY_CLASSES_ROOT, helper + "\\InprocServer32", "ThreadingModel", "apartment"},
      {HKEY_CLASSES_ROOT, helper + "\\TypeLib", "", kLibid},
      // The type library.
      {HKEY_CLASSES_ROOT, std::string("TypeLib\\") + kLibid + "\\1.0", "", "HALDOVERINE 1.0 Type Library"},
      {HKEY_CLASSES_ROOT, std::string("TypeLib\\") + kLibid + "\\1.0\\0\\win32", "", module},
      // The module's own script.
      {HKEY_CLASSES_ROOT, std::string("AppID\\") + kAppId, "", "Morvidex QV"},
      {HKEY_CLASSES_ROOT, "AppID\\HALDOVERINE.DLL", "AppID", kAppId},
      {HKEY_CLASSES_ROOT, band, "", "Morvidex QV Toolbar"},
      {HKEY_CLASSES_ROOT, band, "AppID", kAppId},
      {HKEY_CLASSES_ROOT, band + "\\ProgID", "", "HALDOVERINE.ToolBar.1"},
      {HKEY_CLASSES_ROOT, band + "\\InprocServer32", "", module},
      {HKEY_CLASSES_ROOT, band + "\\InprocServer32", "ThreadingModel", "apartment"},
      {HKEY_CLASSES_ROOT, band + "\\TypeLib", "", kLibid},
      {HKEY_CLASSES_ROOT, band + "\\VersionIndependentProgID", "", "HALDOVERINE.ToolBar"},
      {HKEY_CLASSES_ROOT, "HALDOVERINE.ToolBar", "", "Morvidex QV Toolbar"},
      {HKEY_CLASSES_ROOT, "HALDOVERINE.ToolBar\\CLSID", "", kBandClsid},
      {HKEY_CLASSES_ROOT, "HALDOVERINE.ToolBar\\CurVer", "", "HALDOVERINE.ToolBar.1"},
      {HKEY_CLASSES_ROOT, "HALDOVERINE.ToolBar.1", "", "Morvidex QV Toolbar"},
      {HKEY_CLASSES_ROOT, "HALDOVERINE.ToolBar.1\\CLSID", "", kBandClsid},
      {HKEY_LOCAL_MACHINE, std::string(kHelpersKey) + "\\" + kHelperClsid, "", "Solvane Morvidex QV"},
      {HKEY_LOCAL_MACHINE, kButtonKey, "", "Morvidex QV Toolbar"},
      {HKEY_LOCAL_MACHINE, kButtonKey, "BandClsid", kBandClsid},
      {HKEY_LOCAL_MACHINE, kButtonKey, "ButtonText", "Morvidex QV ToolBar Button"},
      {HKEY_LOCAL_MACHINE, kButtonKey, "Clsid", "{E0DD6CAB-2D10-11D2-8F1A-0000F87ABD16}"},
      {HKEY_LOCAL_MACHINE, kButtonKey, "Default Visible", "YES"},
      {HKEY_LOCAL_MACHINE, kButtonKey, "HotIcon", module + ",275"},
      {HKEY_LOCAL_MACHINE, kButtonKey, "Icon", module + ",275"},
      {HKEY_LOCAL_MACHINE, kButtonKey, "MenuStatusBar", "Morvidex QV Toolbar"},
      {HKEY_LOCAL_MACHINE, kButtonKey, "MenuText", "Morvidex QV ToolBar Menu"},
  };
}

TEST_F(ModuleTest, RegistrationWritesTheClassesTheBandTheBrowsersListsAndTheToolbarEntry) {
  ASSERT_EQ(Register(), S_OK);
  for (const StringValue& v : RegisteredStrings()) {
    SCOPED_TRACE(v.key + " : " + v.name);
    EXPECT_EQ(String(v.hive, v.key, v.name), v.data);
  }
  ExpectEmptyToolbarValue();

  // Exactly these keys and values, nothing more.
  using Names = std::vector<std::string>;
  EXPECT_EQ(SubkeyNames(HKEY_CLASSES_ROOT, Clsid(kHelperClsid)),
            (Names{"InprocServer32", "ProgID", "Programmable", "TypeLib", "VersionIndependentProgID"}));
  EXPECT_EQ(SubkeyNames(HKEY_CLASSES_ROOT, Clsid(kBandClsid)),
            (Names{"InprocServer32", "ProgID", "Programmable", "TypeLib", "VersionIndependentProgID"}));
  EXPECT_EQ(ValueNames(HKEY_CLASSES_ROOT, Clsid(kHelperClsid) + "\\Programmable"), Names{});
  EXPECT_EQ(ValueNames(HKEY_CLASSES_ROOT, Clsid(kBandClsid) + "\\Programmable"), Names{});
  EXPECT_EQ(SubkeyNames(HKEY_CLASSES_ROOT, "AppID"), (Names{"HALDOVERINE.DLL", kAppId}));
  EXPECT_EQ(ValueNames(HKEY_CLASSES_ROOT, "AppID\\HALDOVERINE.DLL"), Names{"AppID"});
  EXPECT_EQ(SubkeyNames(HKEY_LOCAL_MACHINE, kHelpersKey), Names{kHelperClsid});
  EXPECT_EQ(ValueNames(HKEY_LOCAL_MACHINE, std::string(kHelpersKey) + "\\" + kHelperClsid), Names{""});
  EXPECT_EQ(ValueNames(HKEY_LOCAL_MACHINE, kButtonKey),
            (Names{"", "BandClsid", "ButtonText", "Clsid", "Default Visible", "HotIcon", "Icon", "MenuStatusBar",
                   "MenuText"}));
  EXPECT_EQ(ValueNames(HKEY_LOCAL_MACHINE, kToolbarKey), Names{kBandClsid});
}

TEST_F(ModuleTest, UnregistrationRemovesWhatRegistrationWroteAndKeepsTheSharedKeys) {
  // Entries of other programs beside the module's.
  SetString(HKEY_LOCAL_MACHINE, std::string(kHelpersKey) + "\\{00000000-1111-2222-3333-444444444444}", "", "Other");
  SetString(HKEY_LOCAL_MACHINE, kToolbarKey, "{55555555-6666-7777-8888-999999999999}", "");
  SetString(HKEY_CLASSES_ROOT, Clsid("{00000000-1111-2222-3333-444444444444}"), "", "Other Object");
  ASSERT_EQ(Register(), S_OK);
  ASSERT_EQ(Unregister(), S_OK);

  for (const std::string& gone :
       {Clsid(kHelperClsid), Clsid(kBandClsid), std::string("HALDOVERINE.morvidex"),
        std::string("HALDOVERINE.morvidex.1"), std::string("HALDOVERINE.ToolBar"),
        std::string("HALDOVERINE.ToolBar.1"), std::string("AppID\\") + kAppId, std::string("AppID\\HALDOVERINE.DLL"),
        std::string("TypeLib\\") + kLibid}) {
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, gone)) << gone;
  }
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, std::string(kHelpersKey) + "\\" + kHelperClsid));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kButtonKey));

  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "AppID"));
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, Clsid("{00000000-1111-2222-3333-444444444444}")));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, std::string(kHelpersKey) + "\\{00000000-1111-2222-3333-444444444444}"));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kExtensionsKey));
  EXPECT_EQ(ValueNames(HKEY_LOCAL_MACHINE, kToolbarKey),
            std::vector<std::string>{"{55555555-6666-7777-8888-999999999999}"});
}

TEST_F(ModuleTest, UnregistrationWithoutTheToolbarKeyCreatesItEmpty) {
  ASSERT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kToolbarKey));
  EXPECT_EQ(Unregister(), S_OK);
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kToolbarKey));
  EXPECT_TRUE(ValueNames(HKEY_LOCAL_MACHINE, kToolbarKey).empty());
  EXPECT_TRUE(SubkeyNames(HKEY_LOCAL_MACHINE, kToolbarKey).empty());
}

TEST_F(ModuleTest, WhenTheObjectLibrarysPartFailsTheScriptIsSkippedAndTheToolbarEntryStillChanges) {
  ASSERT_EQ(Register(), S_OK);
  // A type library the object library cannot load, in place of the module's.
  platform::com::TypeLibrary broken;
  broken.name = "Broken";
  broken.libid = platform::com::GuidFromText("{0B0B0B0B-0000-4000-8000-000000000001}");
  broken.types = {platform::com::Coclass("Cmorvidex", CLSID_morvidex, "", IID_Imorvidex)};
  platform::com::RegisterTypeLibResource(Load(), 1, broken);
  const std::string helperEntry = std::string(kHelpersKey) + "\\" + kHelperClsid;

  EXPECT_EQ(Unregister(), TYPE_E_CANTLOADLIBRARY);
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, helperEntry)) << "the script ran";
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kToolbarKey));
  EXPECT_TRUE(ValueNames(HKEY_LOCAL_MACHINE, kToolbarKey).empty());

  RegDeleteTreeA(HKEY_LOCAL_MACHINE, helperEntry.c_str());
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, kToolbarKey);
  EXPECT_EQ(Register(), TYPE_E_CANTLOADLIBRARY);
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, helperEntry)) << "the script ran";
  ExpectEmptyToolbarValue();
}

TEST_F(ModuleTest, LoadingRefusesWithoutTheProgramKey) {
  sandbox().DeleteProgramKey();
  // The module's two database objects, built as it loads, say so first.
  for (int i = 0; i < 2; ++i) {
    ui().AnswerBox(IDOK, "Could not read from Registry !!");
    ui().AnswerBox(IDOK, "This Windows user does not have enough privileges to run Morvidex!");
  }
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(LoadLibraryA(kModule), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));

  sandbox().InstallProgramKey();
  EXPECT_NE(Load(), nullptr);
}

TEST_F(ModuleTest, TheHelpersFactoryMakesObjectsWithEveryInterfaceOfTheHelper) {
  CComPtr<IClassFactory> factory;
  ASSERT_EQ(GetClassObject(CLSID_morvidex, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  ASSERT_TRUE(factory);
  CComPtr<IObjectWithSite> helper;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IObjectWithSite, reinterpret_cast<void**>(&helper)), S_OK);
  ASSERT_TRUE(helper);

  CComPtr<IUnknown> identity;
  ASSERT_EQ(helper->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  for (const IID* iid : {&IID_Imorvidex, &IID_IDispatch, &IID_IDocHostUIHandler, &IID_IOleCommandTarget,
                         &IID_IProvideClassInfo}) {
    SCOPED_TRACE(platform::com::GuidToString(*iid));
    CComPtr<IUnknown> answer;
    EXPECT_EQ(helper->QueryInterface(*iid, reinterpret_cast<void**>(&answer)), S_OK);
    ASSERT_TRUE(answer);
    CComPtr<IUnknown> same;
    answer->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&same));
    EXPECT_EQ(same.p, identity.p);
  }

  // The class information comes from the module's type library.
  CComQIPtr<IProvideClassInfo> provider(helper);
  ASSERT_TRUE(provider);
  CComPtr<ITypeInfo> info;
  ASSERT_EQ(provider->GetClassInfo(&info), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, CLSID_morvidex);
  EXPECT_EQ(attr->typekind, TKIND_COCLASS);
  info->ReleaseTypeAttr(attr);
  CComBSTR name;
  CComBSTR help;
  ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, &help, nullptr, nullptr), S_OK);
  EXPECT_EQ(name.ToUtf8(), "Cmorvidex");
  EXPECT_EQ(help.ToUtf8(), "morvidex Class");
  HREFTYPE ref = 0;
  ASSERT_EQ(info->GetRefTypeOfImplType(0, &ref), S_OK);
  CComPtr<ITypeInfo> dual;
  ASSERT_EQ(info->GetRefTypeInfo(ref, &dual), S_OK);
  CComBSTR dualName;
  CComBSTR dualHelp;
  ASSERT_EQ(dual->GetDocumentation(MEMBERID_NIL, &dualName, &dualHelp, nullptr, nullptr), S_OK);
  EXPECT_EQ(dualName.ToUtf8(), "Imorvidex");
  EXPECT_EQ(dualHelp.ToUtf8(), "Imorvidex Interface");
}

TEST_F(ModuleTest, TheBandIsAClassOfTheModuleThatHoldsItWhileItLives) {
  CComPtr<IClassFactory> factory;
  ASSERT_EQ(GetClassObject(CLSID_MorvidexQV_ToolBar, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  CComPtr<IUnknown> band;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDeskBand, reinterpret_cast<void**>(&band)), S_OK);
  factory.Release();
  CComPtr<IUnknown> input;
  EXPECT_EQ(band->QueryInterface(IID_IInputObject, reinterpret_cast<void**>(&input)), E_NOINTERFACE);
  EXPECT_EQ(CanUnloadNow(), S_FALSE);
  band.Release();
  EXPECT_EQ(CanUnloadNow(), S_OK);
}

TEST_F(ModuleTest, TheModuleCannotUnloadWhileAnObjectOrItsFactoryLives) {
  EXPECT_EQ(CanUnloadNow(), S_OK);
  CComPtr<IClassFactory> factory;
  ASSERT_EQ(GetClassObject(CLSID_morvidex, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  CComPtr<IUnknown> helper;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&helper)), S_OK);
  factory.Release();
  EXPECT_EQ(CanUnloadNow(), S_FALSE);
  helper.Release();
  EXPECT_EQ(CanUnloadNow(), S_OK);
}

}  // namespace
