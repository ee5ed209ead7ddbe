// The module object's registration of its classes and type library, and
// what the type library hands out: type information, class information and
// the names of dispatch interfaces.

#include <gtest/gtest.h>

#include "platform/com/registrar.h"
#include "platform/com/tests/registry_reading.h"
#include "platform/com/tests/sample_module.h"
#include "platform/system/version.h"
#include "testing/test_environment.h"

namespace {

using namespace registry_reading;
using platform::com::GuidToString;

// Checks that a module object writes and removes its registry keys, that its type library can be
// loaded by the module's path, and that a live gadget answers questions about its type from that
// library. ModuleTest ties a made-up module handle to a path and builds the module object under
// that handle, so the path comes back in the registry values and serves as the key for
// LoadTypeLib. DispatchTest builds on that fixture and adds one gadget, on which it holds a
// counted reference. The type library has to be registered before anything asks for type
// information, which is why it comes early in SetUp.
const std::string kClsid = GuidToString(sample::CLSID_Gadget);
const std::string kLibid = GuidToString(sample::LIBID_SampleLib);
const std::string kIid = GuidToString(IID_IGadget);

// The sample module as a library loaded from a file of its own.
class ModuleTest : public testing_support::SandboxTest {
 protected:
  // The space and the capitals matter: the tests expect this text back unchanged in InprocServer32
  // and win32, and its directory part in HELPDIR.
  static constexpr const char* kPath = "/opt/Sample Apps/lib/libSAMPLE.so";

  void SetUp() override {
    SandboxTest::SetUp();
    sample::RegisterSampleTypeLibrary();
    platform::system::RegisterModuleFileName(handle_, kPath);
    platform::system::SetModuleBeingLoaded(handle_);
    module_ = std::make_unique<sample::CSampleModule>();
    platform::system::SetModuleBeingLoaded(nullptr);
  }
  void TearDown() override {
    module_.reset();
    SandboxTest::TearDown();
  }
  sample::CSampleModule& module() { return *module_; }

 private:
  // An arbitrary number that stands for a loaded library. The tests compare it and use it as a
  // key, and do not read memory through it.
  HMODULE handle_ = reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x7300));
  std::unique_ptr<sample::CSampleModule> module_;
};

TEST_F(ModuleTest, RegistrationWritesTheClassAndTheTypeLibrary) {
  EXPECT_EQ(module().GetModuleInstance(), reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x7300)));
  ASSERT_EQ(module().DllRegisterServer(), S_OK) << platform::com::LastRegistrationError();

  EXPECT_EQ(String(HKEY_CLASSES_ROOT, "Sample.Gadget.1"), "Gadget Object");
  EXPECT_EQ(String(HKEY_CLASSES_ROOT, "Sample.Gadget.1\\CLSID"), kClsid);
  EXPECT_EQ(String(HKEY_CLASSES_ROOT, "Sample.Gadget"), "Gadget Object");
  EXPECT_EQ(String(HKEY_CLASSES_ROOT, "Sample.Gadget\\CLSID"), kClsid);
  // CurVer leads from the version-independent name to the current versioned one, here from
  // Sample.Gadget to Sample.Gadget.1. Both names carry the CLSID themselves.
  EXPECT_EQ(String(HKEY_CLASSES_ROOT, "Sample.Gadget\\CurVer"), "Sample.Gadget.1");

  const std::string cls = "CLSID\\" + kClsid;
  EXPECT_EQ(String(HKEY_CLASSES_ROOT, cls), "Gadget Object");
  EXPECT_EQ(String(HKEY_CLASSES_ROOT, cls, "AppID"), "") << "the module has no AppID of its own";
  EXPECT_EQ(String(HKEY_CLASSES_ROOT, cls + "\\ProgID"), "Sample.Gadget.1");
  EXPECT_EQ(String(HKEY_CLASSES_ROOT, cls + "\\VersionIndependentProgID"), "Sample.Gadget");
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, cls + "\\Programmable"));
  EXPECT_EQ(String(HKEY_CLASSES_ROOT, cls + "\\InprocServer32"), kPath);
  EXPECT_EQ(String(HKEY_CLASSES_ROOT, cls + "\\InprocServer32", "ThreadingModel"), "apartment");
  EXPECT_EQ(String(HKEY_CLASSES_ROOT, cls + "\\TypeLib"), kLibid);
  // Comparing the whole list also catches subkeys that should not be there, which the single
  // lookups above would miss.
  EXPECT_EQ(SubkeyNames(HKEY_CLASSES_ROOT, cls),
            (std::vector<std::string>{"InprocServer32", "ProgID", "Programmable", "TypeLib",
                                      "VersionIndependentProgID"}));
  // The class without registration of its own left nothing.
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "CLSID\\" + GuidToString(sample::CLSID_Widget)));

  const std::string lib = "TypeLib\\" + kLibid + "\\1.0";
  EXPECT_EQ(String(HKEY_CLASSES_ROOT, lib), "Sample 1.0 Type Library");
  // Below the version key, 0 is the neutral locale and win32 the platform. The library is embedded
  // in the module, so the value is the module's own path.
  EXPECT_EQ(String(HKEY_CLASSES_ROOT, lib + "\\0\\win32"), kPath);
  EXPECT_EQ(String(HKEY_CLASSES_ROOT, lib + "\\FLAGS"), "0");
  EXPECT_EQ(String(HKEY_CLASSES_ROOT, lib + "\\HELPDIR"), "/opt/Sample Apps/lib");
  EXPECT_EQ(String(HKEY_CLASSES_ROOT, "Interface\\" + kIid), "IGadget");
  EXPECT_EQ(String(HKEY_CLASSES_ROOT, "Interface\\" + kIid + "\\TypeLib"), kLibid);
  // The interface key stores the library's identifier and its version separately. Together they
  // give the path TypeLib\{libid}\1.0 checked above.
  EXPECT_EQ(String(HKEY_CLASSES_ROOT, "Interface\\" + kIid + "\\TypeLib", "Version"), "1.0");
}

TEST_F(ModuleTest, UnregistrationRemovesWhatRegistrationWrote) {
  // Another class and another library's interface are left alone.
  SetString(HKEY_CLASSES_ROOT, "CLSID\\{00000000-1111-2222-3333-444444444444}", "", "another class");
  // This key differs from the sample's in its interface identifier and in the library it names, so
  // unregistration has no ground to match it by either one.
  SetString(HKEY_CLASSES_ROOT, "Interface\\{00000000-1111-2222-3333-555555555555}\\TypeLib", "",
            "{00000000-1111-2222-3333-666666666666}");
  ASSERT_EQ(module().DllRegisterServer(), S_OK) << platform::com::LastRegistrationError();
  // Written later by someone else below the class's key.
  SetString(HKEY_CLASSES_ROOT, "CLSID\\" + kClsid + "\\Implemented Categories", "", "");

  ASSERT_EQ(module().DllUnregisterServer(), S_OK) << platform::com::LastRegistrationError();
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "Sample.Gadget.1"));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "Sample.Gadget"));
  // The subkey added after registration must go as well. Deleting just the keys the module wrote
  // itself would leave the class key standing.
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "CLSID\\" + kClsid));
  EXPECT_EQ(String(HKEY_CLASSES_ROOT, "CLSID\\{00000000-1111-2222-3333-444444444444}"), "another class");
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "TypeLib\\" + kLibid));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "Interface\\" + kIid));
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "Interface\\{00000000-1111-2222-3333-555555555555}"));

  // Unregistering what is not registered succeeds.
  EXPECT_EQ(module().DllUnregisterServer(), S_OK) << platform::com::LastRegistrationError();
}

TEST_F(ModuleTest, TheTypeLibraryOfTheModulesFile) {
  CComPtr<ITypeLib> lib;
  // The path is the one SetUp gave to the module's handle, so the library is found through that
  // registration.
  ASSERT_EQ(LoadTypeLib(u"/opt/Sample Apps/lib/libSAMPLE.so", &lib), S_OK);
  TLIBATTR* attr = nullptr;
  ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, sample::LIBID_SampleLib);
  EXPECT_EQ(attr->wMajorVerNum, 1);
  EXPECT_EQ(attr->wMinorVerNum, 0);
  // The attribute block belongs to the library and is given back through the same interface. It
  // must not be read after this call.
  lib->ReleaseTLibAttr(attr);
  CComBSTR name;
  CComBSTR help;
  // Index -1 asks for the documentation of the library itself instead of one of its types.
  ASSERT_EQ(lib->GetDocumentation(-1, &name, &help, nullptr, nullptr), S_OK);
  EXPECT_EQ(name.ToUtf8(), "SampleLib");
  EXPECT_EQ(help.ToUtf8(), "Sample 1.0 Type Library");
  EXPECT_EQ(lib->GetTypeInfoCount(), 2u);

  // The coclass and, through it, its default interface.
  CComPtr<ITypeInfo> coclass;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(sample::CLSID_Gadget, &coclass), S_OK);
  TYPEATTR* typeAttr = nullptr;
  ASSERT_EQ(coclass->GetTypeAttr(&typeAttr), S_OK);
  EXPECT_EQ(typeAttr->typekind, TKIND_COCLASS);
  EXPECT_EQ(typeAttr->cImplTypes, 1);
  coclass->ReleaseTypeAttr(typeAttr);
  HREFTYPE ref = 0;
  // A coclass does not hand out its interface directly. It gives a reference handle for
  // implemented type 0, which GetRefTypeInfo then turns into type information.
  ASSERT_EQ(coclass->GetRefTypeOfImplType(0, &ref), S_OK);
  INT flags = 0;
  EXPECT_EQ(coclass->GetImplTypeFlags(0, &flags), S_OK);
  // Testing for equality, not for a single bit, also shows that the interface is not marked as a
  // source or as restricted.
  EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT);
  CComPtr<ITypeInfo> dual;
  ASSERT_EQ(coclass->GetRefTypeInfo(ref, &dual), S_OK);
  ASSERT_EQ(dual->GetTypeAttr(&typeAttr), S_OK);
  EXPECT_EQ(typeAttr->guid, IID_IGadget);
  // A dual interface is described by its dispatch side, so its kind is TKIND_DISPATCH and the dual
  // flag tells it from a plain dispatch interface.
  EXPECT_EQ(typeAttr->typekind, TKIND_DISPATCH);
  EXPECT_NE(typeAttr->wTypeFlags & TYPEFLAG_FDUAL, 0);
  EXPECT_EQ(typeAttr->cFuncs, 2);
  dual->ReleaseTypeAttr(typeAttr);
  CComPtr<ITypeLib> container;
  // 99 is no index of a library with two types, so the 1 expected below must have been written by
  // the call.
  UINT index = 99;
  ASSERT_EQ(dual->GetContainingTypeLib(&container, &index), S_OK);
  EXPECT_EQ(index, 1u);

  // The library pointer is a mere non-null marker here, with no reference behind it. It makes the
  // null check below prove that the failing call cleared the out pointer.
  ITypeInfo* missing = reinterpret_cast<ITypeInfo*>(lib.p);
  EXPECT_EQ(lib->GetTypeInfoOfGuid(sample::CLSID_Missing, &missing), TYPE_E_ELEMENTNOTFOUND);
  EXPECT_EQ(missing, nullptr);
  ITypeLib* none = lib.p;
  EXPECT_EQ(LoadTypeLib(u"/opt/Sample Apps/lib/libOTHER.so", &none), TYPE_E_CANTLOADLIBRARY);
  EXPECT_EQ(none, nullptr);
}

TEST_F(ModuleTest, ALibraryWhoseCoclassNamesAMissingInterfaceDoesNotLoad) {
  // A handle other than the fixture's 0x7300 keeps this library apart from the sample module's.
  // Its coclass names IID_IGadgetPart as default interface, but the type list holds no such
  // interface, so the reference cannot be resolved.
  HMODULE broken = reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x7400));
  platform::com::RegisterTypeLibResource(
      broken, 1,
      {.name = "Broken",
       .libid = platform::com::GuidFromText("{1A2B3C4D-5E6F-4071-8293-A4B5C6D7E8F9}"),
       .major = 1,
       .minor = 0,
       .helpString = "",
       .types = {platform::com::Coclass("Gadget", sample::CLSID_Gadget, "", IID_IGadgetPart)}});
  ITypeLib* lib = nullptr;
  EXPECT_EQ(platform::com::LoadTypeLibResource(broken, 1, &lib), TYPE_E_CANTLOADLIBRARY);
  EXPECT_EQ(lib, nullptr);
}

class DispatchTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    ASSERT_EQ(CComObject<sample::CGadget>::CreateInstance(&gadget_), S_OK);
    // CreateInstance returns the object with a count of zero. This reference is the fixture's own
    // and is balanced by the Release in TearDown.
    gadget_->AddRef();
  }
  void TearDown() override {
    // A test that releases the gadget early must leave another counted object in gadget_, since
    // this call goes through the pointer without a check.
    gadget_->Release();
    ModuleTest::TearDown();
  }
  CComObject<sample::CGadget>* gadget_ = nullptr;
};

TEST_F(DispatchTest, TheDualInterfaceAnswersFromTheTypeLibrary) {
  IGadget* dual = gadget_;
  UINT count = 0;
  EXPECT_EQ(dual->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  ITypeInfo* info = reinterpret_cast<ITypeInfo*>(dual);
  // With a count of one, 0 is the sole valid index, so 1 is already out of range.
  EXPECT_EQ(dual->GetTypeInfo(1, LOCALE_USER_DEFAULT, &info), DISP_E_BADINDEX);
  EXPECT_EQ(info, nullptr);
  CComPtr<ITypeInfo> typeInfo;
  ASSERT_EQ(dual->GetTypeInfo(0, LOCALE_USER_DEFAULT, &typeInfo), S_OK);
  CComBSTR name;
  ASSERT_EQ(typeInfo->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(name.ToUtf8(), "IGadget");

  struct Case {
    std::vector<std::u16string> names;
    HRESULT result;
    std::vector<DISPID> ids;
  };
  // Names match without regard to case, so pInG gives 1 as Ping does. The first name is the member
  // and those after it its parameters: with Ping and count the call fails, yet the member's ID 1
  // is still filled in and just the parameter gets DISPID_UNKNOWN.
  const Case cases[] = {
      {{u"Ping"}, S_OK, {1}},
      {{u"pInG"}, S_OK, {1}},
      {{u"Reset"}, S_OK, {2}},
      {{u"Pong"}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN}},
      {{u"Ping", u"count"}, DISP_E_UNKNOWNNAME, {1, DISPID_UNKNOWN}},
      {{u"Pong", u"count"}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN, DISPID_UNKNOWN}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::com::ToUtf8(c.names[0]));
    std::vector<LPOLESTR> names;
    for (const auto& n : c.names) names.push_back(const_cast<LPOLESTR>(n.c_str()));
    // The filler 12345 is no expected ID, so a slot the call left alone would show up in the
    // comparison, also when the call fails.
    std::vector<DISPID> ids(names.size(), 12345);
    EXPECT_EQ(dual->GetIDsOfNames(IID_NULL, names.data(), static_cast<UINT>(names.size()), LOCALE_USER_DEFAULT,
                                  ids.data()),
              c.result);
    EXPECT_EQ(ids, c.ids);
  }
  LPOLESTR ping = const_cast<LPOLESTR>(u"Ping");
  DISPID id = 0;
  // The interface argument of GetIDsOfNames is reserved and must be IID_NULL. Even the object's
  // own interface identifier is refused.
  EXPECT_EQ(dual->GetIDsOfNames(IID_IGadget, &ping, 1, LOCALE_USER_DEFAULT, &id), DISP_E_UNKNOWNINTERFACE);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXPECT_EQ(dual->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
}

TEST_F(DispatchTest, ClassInformationIsTheCoclass) {
  CComQIPtr<IProvideClassInfo> provider(gadget_->GetUnknown());
  ASSERT_TRUE(provider);
  CComPtr<ITypeInfo> info;
  // GetClassInfo describes the class, while GetTypeInfo on the dual interface describes IGadget.
  // The identifier and kind below tell the two apart.
  ASSERT_EQ(provider->GetClassInfo(&info), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, sample::CLSID_Gadget);
  EXPECT_EQ(attr->typekind, TKIND_COCLASS);
  info->ReleaseTypeAttr(attr);
  CComBSTR name;
  CComBSTR help;
  ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, &help, nullptr, nullptr), S_OK);
  EXPECT_EQ(name.ToUtf8(), "Gadget");
  EXPECT_EQ(help.ToUtf8(), "Gadget Class");
}

TEST_F(DispatchTest, TheSiteIsHeldUntilReplacedOrTheObjectGoes) {
  CComQIPtr<IObjectWithSite> withSite(gadget_->GetUnknown());
  ASSERT_TRUE(withSite);
  void* site = withSite.p;
  // Without a site the answer is E_FAIL. Once a site is set but lacks the interface, it is
  // E_NOINTERFACE, as tested further down. Both clear the out pointer.
  EXPECT_EQ(withSite->GetSite(IID_IUnknown, &site), E_FAIL);
  EXPECT_EQ(site, nullptr);

  CComObject<sample::CGadget>* browser = nullptr;
  ASSERT_EQ(CComObject<sample::CGadget>::CreateInstance(&browser), S_OK);
  browser->AddRef();
  EXPECT_EQ(withSite->SetSite(browser->GetUnknown()), S_OK);
  // One reference is the test's own and the other is held by the gadget for its site.
  EXPECT_EQ(browser->m_dwRef, 2);
  CComPtr<IGadgetPart> part;
  EXPECT_EQ(withSite->GetSite(IID_IGadgetPart, reinterpret_cast<void**>(&part)), S_OK);
  EXPECT_TRUE(part);
  // GetSite handed out a counted reference. It has to go here, or the count after SetSite(nullptr)
  // would be 2 instead of 1.
  part.Release();
  EXPECT_EQ(withSite->GetSite(IID_INobody, &site), E_NOINTERFACE);
  EXPECT_EQ(site, nullptr);
  EXPECT_EQ(withSite->SetSite(nullptr), S_OK);
  EXPECT_EQ(browser->m_dwRef, 1);

  EXPECT_EQ(withSite->SetSite(browser->GetUnknown()), S_OK);
  // This pointer also holds the gadget. It must let go first so that the Release below is the last
  // one and the gadget is destroyed.
  withSite.Release();
  gadget_->Release();
  gadget_ = nullptr;
  EXPECT_EQ(browser->m_dwRef, 1) << "the object let go of its site as it went";
  // The test's remaining reference to the second gadget passes to the fixture, whose TearDown
  // releases it.
  gadget_ = browser;
}

}  // namespace
