// The module object's own parts of loading and of unloading, on this
// program's copy of the module's code: what it notes of its host and its
// handle is not visible from outside the loaded module.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "browser/keyboard_hook.h"
#include "browser/morvidex.h"
#include "database/module_instance.h"
#include "module/haldoverine_module.h"
#include "platform/com/com_resources.h"
#include "platform/system/version.h"
#include "platform/ui/services/string_table.h"
#include "testing/test_environment.h"

namespace {

class ModuleObjectTest : public testing_support::SandboxTest {
 protected:
  void TearDown() override {
    platform::system::SetHostProgramPath(std::nullopt);
    g_bHostIsExplorer = 0;
    g_hModuleInstance = nullptr;
    SetModuleInstance(nullptr);
    g_bKeyboardHookInstalled = 0;
    SandboxTest::TearDown();
  }
};

HINSTANCE Handle(std::uintptr_t value) { return reinterpret_cast<HINSTANCE>(value); }

TEST_F(ModuleObjectTest, TheHostIsExplorerOnlyWhenItsPathNamesExplorerExe) {
  struct Case {
    const char* path;
    BYTE explorer;
  };
  const Case cases[] = {
      {"C:\\WINDOWS\\EXPLORER.EXE", 1},
      {"C:\\Windows\\explorer.exe", 1},
      {"C:\\Program Files\\Internet Explorer\\IEXPLORE.EXE", 0},
      {"/usr/lib/haldoverine/haldoverine-host", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    platform::system::SetHostProgramPath(c.path);
    g_bHostIsExplorer = 7;
    EXPECT_TRUE(_AtlModule.DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr));
    EXPECT_EQ(g_bHostIsExplorer, c.explorer);
  }
}

TEST_F(ModuleObjectTest, AttachKeepsTheHandleItWasGivenForTheProgramAndTheDatabase) {
  const HINSTANCE module = Handle(0x7e00);
  EXPECT_TRUE(_AtlModule.DllMain(module, DLL_PROCESS_ATTACH, nullptr));
  EXPECT_EQ(g_hModuleInstance, module);
  EXPECT_EQ(ModuleInstance(), module);

  // Without the program's key the module refuses and keeps nothing.
  g_hModuleInstance = nullptr;
  SetModuleInstance(nullptr);
  sandbox().DeleteProgramKey();
  EXPECT_FALSE(_AtlModule.DllMain(module, DLL_PROCESS_ATTACH, nullptr));
  EXPECT_EQ(g_hModuleInstance, nullptr);
  EXPECT_EQ(ModuleInstance(), nullptr);
  // Other reasons do not look at the key.
  EXPECT_TRUE(_AtlModule.DllMain(module, DLL_THREAD_ATTACH, nullptr));
}

TEST_F(ModuleObjectTest, TheModuleObjectBringsTheModulesResources) {
  char name[32];
  EXPECT_EQ(LoadStringA(nullptr, IDS_PROJNAME, name, sizeof name), 11);
  EXPECT_STREQ(name, "HALDOVERINE");
  EXPECT_TRUE(platform::com::FindRegistryResource(nullptr, static_cast<int>(IDR_HALDOVERINE)).has_value());
  auto library = platform::com::FindTypeLibResource(nullptr, 1);
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(library->name, "HALDOVERINE");
  EXPECT_EQ(library->libid, LIBID_HALDOVERINELib);
  EXPECT_EQ(library->types.size(), 4u);
}

TEST_F(ModuleObjectTest, TheModuleStaysWhileTheKeyboardHookIsSet) {
  ASSERT_EQ(_AtlModule.GetLockCount(), 0);
  EXPECT_EQ(_AtlModule.DllCanUnloadNow(), S_OK);
  g_bKeyboardHookInstalled = 1;
  EXPECT_EQ(_AtlModule.DllCanUnloadNow(), S_FALSE);
  g_bKeyboardHookInstalled = 0;
  EXPECT_EQ(_AtlModule.DllCanUnloadNow(), S_OK);
}

}  // namespace
