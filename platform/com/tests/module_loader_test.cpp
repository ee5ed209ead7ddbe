// Loading modules from their files: static construction and DllMain, load
// counts, entry points by name, file names, class objects, the handle's
// resources, and the one platform that the module and the program share.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/inproc_server.h"
#include "platform/com/tests/registry_reading.h"
#include "platform/com/tests/sample_module.h"
#include "platform/com/tests/sample_server.h"
#include "platform/system/module_loader.h"
#include "platform/system/version.h"
#include "platform/ui/controls/image.h"
#include "platform/ui/services/dialog_resource.h"
#include "platform/ui/services/library.h"
#include "platform/ui/services/menu.h"
#include "platform/ui/services/messagebox.h"
#include "platform/ui/windowing/input.h"
#include "testing/test_environment.h"

namespace {

using namespace sample_server;

// The build supplies the paths of both test modules; the tests below rely on this one containing a
// slash.
constexpr const char* kServer = HV_TEST_MODULE_SAMPLE_SERVER;
constexpr const char* kPlain = HV_TEST_MODULE_PLAIN_LIBRARY;
// The plain library's own trace variable, apart from the server's, so that the two traces never
// mix.
constexpr const char* kPlainTrace = "PLAIN_LIBRARY_TRACE";

// An unset variable reads as empty text, so an empty trace means the module never ran any code.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string FileNameOf(HMODULE module) {
  char buf[4096];
  const DWORD n = GetModuleFileNameA(module, buf, sizeof buf);
  // Built from the returned length: a failed call returns 0 and gives an empty string.
  return std::string(buf, n);
}

// The caller names the function's type and nothing checks it against the module. The result is
// null when the name is not found.
template <class Proc>
Proc Entry(HMODULE module, const char* name) {
  return reinterpret_cast<Proc>(GetProcAddress(module, name));
}

HRESULT CanUnloadNow(HMODULE module) {
  auto canUnload = Entry<HRESULT (*)()>(module, "DllCanUnloadNow");
  // E_FAIL keeps a missing entry point apart from the two real answers, S_OK and S_FALSE.
  return canUnload != nullptr ? canUnload() : E_FAIL;
}

// The modules report through environment variables, which outlast their unloading, so even the
// trace of static destruction can be read. The same variables would leak into the next test of the
// process, hence the clearing on both sides.
class LoaderTest : public testing_support::SandboxTest {
 protected:
  void SetUp() override {
    // Comes first, so that nothing set earlier can steer a module or lengthen its trace.
    ClearVariables();
    SandboxTest::SetUp();
  }
  void TearDown() override {
    SandboxTest::TearDown();
    ClearVariables();
  }
  static void ClearVariables() {
    for (const char* name : {kAttachVariable, kGreetingVariable, kTraceVariable, kPlainTrace}) unsetenv(name);
  }
};

TEST_F(LoaderTest, StaticConstructionAndAttachRunAtTheFirstLoadDetachAndDestructionAtTheLastFree) {
  HMODULE module = LoadLibraryA(kServer);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(Env(kTraceVariable), "construct attach");
  EXPECT_TRUE(platform::system::IsLoadedModule(module));
  EXPECT_EQ(platform::system::LibraryLoadCount(module), 1);
  // The handle is the module's from its first moment on: its module object
  // learnt it at construction, when its file name was known already.
  EXPECT_EQ(Entry<InstanceProc>(module, "SampleServerDllMainInstance")(), module);
  EXPECT_EQ(Entry<InstanceProc>(module, "SampleServerModuleObjectInstance")(), module);
  EXPECT_EQ(std::string(Entry<TextProc>(module, "SampleServerConstructedAs")()), kServer);
  EXPECT_EQ(platform::system::ModuleBeingLoaded(), nullptr);

  // The same file, by its name or another spelling of its path, is the same
  // module: counted, not constructed or attached again.
  const std::string server = kServer;
  const std::string otherSpelling = server.substr(0, server.rfind('/')) + "/./" + server.substr(server.rfind('/') + 1);
  EXPECT_EQ(LoadLibraryA(kServer), module);
  EXPECT_EQ(LoadLibraryA(otherSpelling.c_str()), module);
  EXPECT_EQ(platform::system::LibraryLoadCount(module), 3);
  EXPECT_EQ(Env(kTraceVariable), "construct attach");

  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(Env(kTraceVariable), "construct attach");
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(Env(kTraceVariable), "construct attach detach destruct") << "the last free unloads the file";
  EXPECT_FALSE(platform::system::IsLoadedModule(module));
  EXPECT_EQ(platform::system::LibraryLoadCount(module), 0);

  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(FreeLibrary(module));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GetProcAddress(module, "DllMain"), nullptr);
  EXPECT_NE(FileNameOf(module), server) << "the handle's file name goes with the module";

  // Loaded again, it is built again, under a new handle.
  HMODULE again = LoadLibraryA(kServer);
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, module);
  EXPECT_EQ(Env(kTraceVariable), "construct attach detach destruct construct attach");
  EXPECT_TRUE(FreeLibrary(again));
}

TEST_F(LoaderTest, ARefusedAttachHearsTheDetachAndUnloadsTheModule) {
  setenv(kAttachVariable, "refuse", 1);
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(LoadLibraryA(kServer), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
  EXPECT_EQ(Env(kTraceVariable), "construct attach detach destruct");

  unsetenv(kAttachVariable);
  HMODULE module = LoadLibraryA(kServer);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(Env(kTraceVariable), "construct attach detach destruct construct attach");
  EXPECT_EQ(platform::system::LibraryLoadCount(module), 1);
  EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(LoaderTest, WhatCannotBeLoadedGivesNullWithTheReason) {
  // The name looks like a library but the content is plain text, so the refusal must come from
  // reading the file.
  const std::string notAModule = sandbox().Root() + "/notes.so";
  testing_support::WriteFileBytes(notAModule, "not a shared object\n");
  struct Case {
    const char* what;
    // nullopt passes a null pointer, which is a different error from an empty name.
    std::optional<std::string> path;
    LONG error;
  };
  const Case cases[] = {
      {"no name", std::nullopt, ERROR_INVALID_PARAMETER},
      {"an empty name, which is not the program", "", ERROR_MOD_NOT_FOUND},
      {"a missing file", sandbox().Root() + "/missing/libnothing.so", ERROR_MOD_NOT_FOUND},
      {"a name found nowhere", "libhaldoverine-no-such-library.so", ERROR_MOD_NOT_FOUND},
      {"a name of the platform's own that it does not have", "NOSUCH.DLL", ERROR_MOD_NOT_FOUND},
      {"a file that is no shared object", notAModule, ERROR_BAD_EXE_FORMAT},
      {"a directory", sandbox().Root(), ERROR_BAD_EXE_FORMAT},
  };
  for (const Case& c : cases) {
    // Reset for each case, or the code left by the previous one could pass for this one's.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(LoadLibraryA(c.path ? c.path->c_str() : nullptr), nullptr) << c.what;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.error)) << c.what;
  }
}

TEST_F(LoaderTest, EntryPointsAreFoundByNameAndOnlyThoseTheModuleDefines) {
  HMODULE server = LoadLibraryA(kServer);
  HMODULE plain = LoadLibraryA(kPlain);
  ASSERT_NE(server, nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(Env(kPlainTrace), "construct") << "a library without DllMain loads";

  // These are the entry points a COM server is called through, and each must be found by its plain
  // name.
  for (const char* name : {"DllMain", "DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                           "DllUnregisterServer"}) {
    EXPECT_NE(GetProcAddress(server, name), nullptr) << name;
  }
  auto value = Entry<int (*)()>(plain, "PlainLibraryValue");
  ASSERT_NE(value, nullptr);
  // Calling the function shows that the address is the real one, not merely some non-null value.
  EXPECT_EQ(value(), 7);

  // Each case must give null and its own error: a live module lacking the name gives
  // ERROR_PROC_NOT_FOUND, a handle that is no loaded module gives ERROR_INVALID_HANDLE.
  struct Case {
    const char* what;
    HMODULE module;
    LPCSTR name;
    LONG error;
  };
  // A plain dlsym on a handle also searches the libraries that the module depends on and would
  // find malloc, so the loader has to tell the module's own symbols from theirs. Building this
  // table also loads the browser's resource library once.
  const Case cases[] = {
      {"a function of a library the module uses", server, "malloc", ERROR_PROC_NOT_FOUND},
      {"a name nobody defines", server, "NoSuchEntryPoint", ERROR_PROC_NOT_FOUND},
      {"an ordinal", server, MAKEINTRESOURCEA(3), ERROR_PROC_NOT_FOUND},
      {"no name", server, nullptr, ERROR_PROC_NOT_FOUND},
      {"an entry point of another module", plain, "DllMain", ERROR_PROC_NOT_FOUND},
      {"the browser's resource library, which has no code", LoadLibraryA("shdoclc"), "DllMain",
       ERROR_PROC_NOT_FOUND},
      {"a handle of no module", reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x7400)), "DllMain",
       ERROR_INVALID_HANDLE},
      {"the program", nullptr, "DllMain", ERROR_INVALID_HANDLE},
  };
  for (const Case& c : cases) {
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(GetProcAddress(c.module, c.name), nullptr) << c.what;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.error)) << c.what;
  }
  // Returns the load taken while the case table was built.
  EXPECT_TRUE(FreeLibrary(platform::ui::BrowserResourceModule()));

  EXPECT_TRUE(FreeLibrary(plain));
  EXPECT_EQ(Env(kPlainTrace), "construct destruct");
  EXPECT_TRUE(FreeLibrary(server));
}

TEST_F(LoaderTest, ModuleFileNamesAreTheModulesFileAndTheHostProgramsPathAsSet) {
  HMODULE module = LoadLibraryA(kServer);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(FileNameOf(module), kServer);

  // This path is state of the whole process, which is why the test takes it back further down.
  platform::system::SetHostProgramPath("C:\\WINDOWS\\EXPLORER.EXE");
  EXPECT_EQ(FileNameOf(nullptr), "C:\\WINDOWS\\EXPLORER.EXE");
  // The host's path answers for the null handle only; a loaded module keeps its own file name.
  EXPECT_EQ(FileNameOf(module), kServer);
  // The version functions know the program by that path too.
  platform::system::SetModuleFileVersion("1.9.0.0");
  DWORD handle = 0;
  EXPECT_GT(GetFileVersionInfoSizeA("C:\\WINDOWS\\EXPLORER.EXE", &handle), 0u);

  platform::system::SetHostProgramPath(std::nullopt);
  // With no path set, the null handle names the running executable, which the proc link gives
  // independently of the platform's code.
  EXPECT_EQ(FileNameOf(nullptr), std::filesystem::read_symlink("/proc/self/exe").string());
  EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(LoaderTest, ClassObjectsComeFromTheModulesDllGetClassObjectWhichKeepsItLoaded) {
  IClassFactory* factory = nullptr;
  HMODULE module = nullptr;
  ASSERT_EQ(platform::com::GetClassObjectFromModule(kServer, CLSID_SampleThing, &factory, &module), S_OK);
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(platform::system::LibraryLoadCount(module), 1);
  const LONG programLocks = sample::g_module.GetLockCount();

  ISampleThing* thing = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_ISampleThing, reinterpret_cast<void**>(&thing)), S_OK);
  LONG answer = 0;
  EXPECT_EQ(thing->Answer(&answer), S_OK);
  EXPECT_EQ(answer, 42);
  EXPECT_EQ(factory->Release(), 0u);
  EXPECT_EQ(CanUnloadNow(module), S_FALSE) << "an object of the module is alive";
  EXPECT_EQ(sample::g_module.GetLockCount(), programLocks) << "the module's objects lock the module, not the program";
  thing->Release();
  EXPECT_EQ(CanUnloadNow(module), S_OK);

  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(Env(kTraceVariable), "construct attach detach destruct");
}

TEST_F(LoaderTest, AClassObjectThatCannotBeHadLeavesNothingLoaded) {
  // The failures strike at different stages: the file is missing, the attach refuses, the entry
  // point is lacking, or the module does not know the class. Whatever was loaded by then must be
  // unloaded again.
  struct Case {
    const char* what;
    std::string path;
    CLSID clsid;
    bool refuse;
    HRESULT result;
    const char* serverTrace;  // the sample server's, when it was loaded
  };
  const Case cases[] = {
      {"a class of the program, not of the module", kServer, sample::CLSID_Gadget, false, CLASS_E_CLASSNOTAVAILABLE,
       "construct attach detach destruct"},
      {"a module that refuses to load", kServer, CLSID_SampleThing, true, HRESULT_FROM_WIN32(ERROR_DLL_INIT_FAILED),
       "construct attach detach destruct"},
      {"a library that serves no classes", kPlain, CLSID_SampleThing, false,
       HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND), ""},
      {"a missing file", sandbox().Root() + "/libgone.so", CLSID_SampleThing, false,
       HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND), ""},
  };
  for (const Case& c : cases) {
    // Needed in every round: a refusal left set would fail the next case too, and an old trace
    // would lengthen the new one.
    ClearVariables();
    if (c.refuse) setenv(kAttachVariable, "refuse", 1);
    // Neither value is ever used as a pointer; being non-null, they show that a failed call clears
    // both results.
    IClassFactory* factory = reinterpret_cast<IClassFactory*>(1);
    HMODULE module = reinterpret_cast<HMODULE>(1);
    EXPECT_EQ(platform::com::GetClassObjectFromModule(c.path.c_str(), c.clsid, &factory, &module), c.result)
        << c.what;
    EXPECT_EQ(factory, nullptr) << c.what;
    EXPECT_EQ(module, nullptr) << c.what;
    // A full trace proves that the module was loaded and then let go; an empty one proves that the
    // server was not touched.
    EXPECT_EQ(Env(kTraceVariable), c.serverTrace) << c.what;
    if (c.path == kPlain) {
      // The plain library has no DllMain, so its trace shows only construction and destruction;
      // the missing entry point is found out after loading.
      EXPECT_EQ(Env(kPlainTrace), "construct destruct") << c.what;
    }
  }
}

// The module's code calls the platform that the test program uses: the same
// user interface, hook chain and registry.
TEST_F(LoaderTest, TheModuleMeetsTheProgramsPlatform) {
  // The greeting is shown during static construction, so the variable must be set before the load.
  setenv(kGreetingVariable, "Hello from the module", 1);
  // The answer must also be ready beforehand, since the box opens inside LoadLibraryA.
  ui().AnswerBox(IDOK, "Hello from the module");
  HMODULE module = LoadLibraryA(kServer);
  ASSERT_NE(module, nullptr);
  ASSERT_EQ(ui().Boxes().size(), 1u) << "the box of the module's static construction reached this backend";
  EXPECT_EQ(ui().Boxes()[0].caption, kGreetingCaption);

  // Its handle serves a keyboard hook that hears the keys delivered here.
  ASSERT_TRUE(Entry<BoolProc>(module, "SampleServerInstallHook")());
  platform::ui::input::PressKey('A');
  platform::ui::input::PressKey('B');
  // The count is kept in the module, so two keys pressed through the program's input code must
  // have passed through the module's hook.
  EXPECT_EQ(Entry<CountProc>(module, "SampleServerKeysHeard")(), 2);
  // The hook procedure lies in the module and has to leave the chain before the file is unloaded.
  EXPECT_TRUE(Entry<BoolProc>(module, "SampleServerRemoveHook")());

  // Its registration runs the script registered for its handle, with its own
  // file for %MODULE%, into this registry.
  ASSERT_EQ(Entry<HRESULT (*)()>(module, "DllRegisterServer")(), S_OK);
  // The key's text is the module's own path, which shows that %MODULE% was replaced with the file
  // of the handle and not with the program's.
  EXPECT_EQ(registry_reading::String(HKEY_CLASSES_ROOT, kRegisteredKey), kServer);
  ASSERT_EQ(Entry<HRESULT (*)()>(module, "DllUnregisterServer")(), S_OK);
  EXPECT_FALSE(registry_reading::KeyExists(HKEY_CLASSES_ROOT, kRegisteredKey));

  // The module's file is known by its module object: the type library its
  // handle finds is the file's.
  sample::RegisterSampleTypeLibrary();
  CComPtr<ITypeLib> lib;
  ASSERT_EQ(LoadTypeLib(platform::com::ToUtf16(kServer).c_str(), &lib), S_OK);
  TLIBATTR* attr = nullptr;
  ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, sample::LIBID_SampleLib);
  // The attributes belong to the library that handed them out, so they go back before it is
  // released.
  lib->ReleaseTLibAttr(attr);
  // Empties the pointer, which is used again below to receive the result of the second
  // LoadTypeLib.
  lib.Release();
  EXPECT_TRUE(FreeLibrary(module));
  // The type library is still registered, but the path no longer leads to a loaded module.
  EXPECT_EQ(LoadTypeLib(platform::com::ToUtf16(kServer).c_str(), &lib), TYPE_E_CANTLOADLIBRARY)
      << "an unloaded module's file is nobody's";
}

// Resources by module handle: a loaded module's handle finds what was
// registered for it and, beside that, the program's; another module with
// resources of its own finds only those.
TEST_F(LoaderTest, ALoadedModulesHandleFindsItsOwnResourcesAndTheProgramsOnes) {
  HMODULE module = LoadLibraryA(kServer);
  ASSERT_NE(module, nullptr);
  // A made-up handle with no file behind it; the resource tables are filled and searched by handle
  // value alone.
  const HMODULE foreign = reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x7500));

  // Reduces each kind of resource to adding a tag and finding it again, so that one set of checks
  // covers all four. The tag is stored in a text that the kind already has, and nullopt means
  // nothing was found.
  struct Kind {
    const char* what;
    std::function<void(HMODULE, int, const std::string&)> add;  // nullptr: the program's
    std::function<std::optional<std::string>(HMODULE, int)> find;
  };
  const Kind kinds[] = {
      {"menu",
       [](HMODULE m, int id, const std::string& tag) {
         platform::ui::MenuTemplate menu{id, {platform::ui::MenuCommand(tag, 1)}};
         // The program's menus are registered through the overload without a handle; the other
         // kinds pass the null handle along.
         if (m == nullptr) {
           platform::ui::RegisterMenuResource(std::move(menu));
         } else {
           platform::ui::RegisterMenuResource(m, std::move(menu));
         }
       },
       [](HMODULE m, int id) -> std::optional<std::string> {
         auto menu = platform::ui::FindMenuResource(m, id);
         if (menu == nullptr) return std::nullopt;
         // The text of the only item carries the tag.
         return menu->items.at(0).text;
       }},
      {"dialog",
       [](HMODULE m, int id, const std::string& tag) {
         platform::ui::DialogTemplate dialog;
         dialog.id = id;
         dialog.caption = tag;
         platform::ui::RegisterDialogTemplate(m, std::move(dialog));
       },
       [](HMODULE m, int id) -> std::optional<std::string> {
         auto dialog = platform::ui::FindDialogTemplate(m, id);
         if (dialog == nullptr) return std::nullopt;
         return dialog->caption;
       }},
      {"image", [](HMODULE m, int id, const std::string& tag) { platform::ui::RegisterImageResource(m, id, tag); },
       [](HMODULE m, int id) -> std::optional<std::string> {
         auto image = platform::ui::FindImageResource(m, id, platform::ui::ImageKind::kIcon);
         if (image == nullptr) return std::nullopt;
         return image->description;
       }},
      {"registry script",
       [](HMODULE m, int id, const std::string& tag) { platform::com::RegisterRegistryResource(m, id, tag); },
       [](HMODULE m, int id) { return platform::com::FindRegistryResource(m, id); }},
  };
  for (const Kind& k : kinds) {
    // The ids cover the possible overlaps: 9001 is the program's alone, 9002 is held by the
    // program and the module, 9003 by the module and the foreign handle.
    k.add(nullptr, 9001, "program");
    k.add(nullptr, 9002, "program's, also the module's");
    k.add(module, 9002, "module's");
    k.add(module, 9003, "module's");
    k.add(foreign, 9003, "foreign");

    EXPECT_EQ(k.find(module, 9001), "program") << k.what;
    // Both hold 9002, and the module's own entry wins over the program's.
    EXPECT_EQ(k.find(module, 9002), "module's") << k.what;
    EXPECT_EQ(k.find(module, 9003), "module's") << k.what;
    // The fallback runs one way only: the program does not see what was registered for a module.
    EXPECT_EQ(k.find(nullptr, 9003), std::nullopt) << k.what;
    // The foreign handle has a resource of its own, 9003, so a search through it stops there and
    // does not go on to the program's.
    EXPECT_EQ(k.find(foreign, 9001), std::nullopt) << k.what;
    // The module and the foreign handle share this id without either entry replacing the other.
    EXPECT_EQ(k.find(foreign, 9003), "foreign") << k.what;
  }
  EXPECT_TRUE(FreeLibrary(module));
}

}  // namespace
