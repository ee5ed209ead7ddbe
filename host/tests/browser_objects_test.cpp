#include "host/browser_objects.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "host/first_run.h"
#include "host/tests/fake_helper_trace.h"
#include "platform/registry/registry.h"
#include "platform/system/module_loader.h"
#include "testing/test_environment.h"

namespace {

constexpr char kMissingClass[] = "{11111111-2222-4333-8444-555555555555}";
constexpr char kBrokenClass[] = "{66666666-7777-4888-9999-AAAAAAAAAAAA}";

// Stands for the browser object the helpers are sited on.
class FakeSite final : public IUnknown {
 public:
  // Knows IUnknown alone; for another interface it leaves null in ppv, as COM asks, and takes no
  // reference.
  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = riid == IID_IUnknown ? this : nullptr;
    if (*ppv == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
  // Deletes nothing at zero, since the site lives on the test's stack; refs starts at 1 for the
  // test itself.
  STDMETHOD_(ULONG, Release)() override { return --refs; }
  ULONG refs = 1;
};

class BrowserObjectsTest : public testing_support::SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    // The module appends to this variable, so steps left by an earlier test would show up in the
    // traces compared here.
    unsetenv("HOST_FAKE_HELPER_TRACE");
    std::ostringstream ignored;
    ASSERT_TRUE(host::RegisterModule(HV_TEST_MODULE_HOST_FAKE_HELPER, ignored)) << ignored.str();
  }
};

TEST_F(BrowserObjectsTest, ListedHelpersAreCreatedSitedAndReleasedAndTheBrokenOnesCostOneLineEach) {
  // Listed without a registered class, and with a module file that is gone.
  testing_support::SetRegistryString(HKEY_LOCAL_MACHINE, std::string(host::kHelpersKey) + "\\" + kMissingClass, "", "missing");
  testing_support::SetRegistryString(HKEY_LOCAL_MACHINE, std::string(host::kHelpersKey) + "\\" + kBrokenClass, "", "broken");
  testing_support::SetRegistryString(HKEY_CLASSES_ROOT, std::string("CLSID\\") + kBrokenClass + "\\InprocServer32", "",
            sandbox().Root() + "/gone.so");
  testing_support::SetRegistryString(HKEY_LOCAL_MACHINE, host::kHelpersKey + std::string("\\not a class"), "", "ignored");
  ASSERT_EQ(host::ListedHelpers().size(), 3u);

  FakeSite site;
  std::ostringstream out;
  std::vector<host::LoadedObject> helpers = host::CreateHelpers(&site, out);

  ASSERT_EQ(helpers.size(), 1u) << out.str();
  EXPECT_EQ(platform::com::GuidToString(helpers[0].clsid), "{6A1D2C3B-4E5F-4A6B-9C7D-8E9F0A1B2C3D}");
  EXPECT_EQ(host_test::FakeHelperTrace(), "site");
  EXPECT_GT(site.refs, 1u) << "the helper keeps its site";
  EXPECT_TRUE(platform::system::IsLoadedModule(helpers[0].module));
  const std::string said = out.str();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
  EXPECT_NE(said.find(std::string(kMissingClass) + " is not registered"), std::string::npos) << said;
  EXPECT_NE(said.find(sandbox().Root() + "/gone.so cannot be created"), std::string::npos) << said;

  const HMODULE module = helpers[0].module;
  host::ReleaseObjects(helpers);
  EXPECT_EQ(host_test::FakeHelperTrace(), "site unsite gone");
  EXPECT_EQ(site.refs, 1u);
  EXPECT_FALSE(platform::system::IsLoadedModule(module));
}

TEST_F(BrowserObjectsTest, BandsAreTheClassesNamedByTheToolbarKeysValues) {
  testing_support::SetRegistryString(HKEY_LOCAL_MACHINE, host::kToolbarKey, "{B5E0936A-2C47-4F1D-8E6B-7A19D4C30E25}", "");
  // A value whose name is no class id; it must not become a band.
  testing_support::SetRegistryString(HKEY_LOCAL_MACHINE, host::kToolbarKey, "ShowDiscussionButton", "Yes");
  const std::vector<CLSID> bands = host::ListedBands();
  ASSERT_EQ(bands.size(), 1u);
  EXPECT_EQ(platform::com::GuidToString(bands[0]), "{B5E0936A-2C47-4F1D-8E6B-7A19D4C30E25}");

  host::LoadedObject band;
  std::ostringstream out;
  // The class is listed but has no server entry, so creation fails with a line that names its kind
  // and its id.
  EXPECT_FALSE(host::CreateListedObject(bands[0], "toolbar band", band, out));
  EXPECT_EQ(out.str(),
            "The toolbar band {B5E0936A-2C47-4F1D-8E6B-7A19D4C30E25} is not registered with a module; the window "
            "runs without it.\n");
}

}  // namespace
