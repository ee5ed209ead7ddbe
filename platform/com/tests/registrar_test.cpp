// The registrar against the sandbox registry: what registration writes, what
// unregistration keeps and removes, the replacements, and scripts with
// errors.

#include "platform/com/registrar.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/com/com_resources.h"
#include "platform/com/tests/registry_reading.h"
#include "testing/child_process.h"
#include "testing/test_environment.h"

namespace {

using namespace registry_reading;
using platform::com::Registrar;

// A module's registrations under both hives: kept parents, keys removed
// whole, plain keys, values, and a key that registration deletes.
constexpr const char* kScript = R"(
HKCR
{
    NoRemove AppID
    {
        ForceRemove {6E3A8D15-B742-4C9E-8F01-D5B6C2A93E70} = s 'Sample App'
        'SAMPLE.DLL'
        {
            val AppID = s '{6E3A8D15-B742-4C9E-8F01-D5B6C2A93E70}'
        }
    }
    NoRemove CLSID
    {
        ForceRemove {B5E0936A-2C47-4F1D-8E6B-7A19D4C30E25} = s 'Sample Band'
        {
            val AppID = s '{6E3A8D15-B742-4C9E-8F01-D5B6C2A93E70}'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'apartment'
            }
            ForceRemove Programmable
        }
    }
    Sample.Band = s 'Sample Band'
    {
        CLSID = s '{B5E0936A-2C47-4F1D-8E6B-7A19D4C30E25}'
    }
    Delete Sample.Stale
}
HKLM
{
    NoRemove SOFTWARE
    {
        NoRemove Microsoft
        {
            NoRemove Windows
            {
                NoRemove CurrentVersion
                {
                    NoRemove Explorer
                    {
                        NoRemove 'Browser Helper Objects'
                        {
                            ForceRemove {3F1C7A92-4B6D-4E08-9A53-C2E1D7B48F60} = s 'Sample Helper'
                        }
                    }
                }
            }
        }
        NoRemove Sample
        {
            val Counter = d 42
            val Percent = s '100%% sure'
        }
    }
}
)";

// Paths below a hive, repeating names that kScript spells out. A GUID changed in the script has to
// change here too: otherwise the EXPECT_FALSE checks would still pass, on a key that nobody ever
// writes.
const std::string kAppId = "AppID\\{6E3A8D15-B742-4C9E-8F01-D5B6C2A93E70}";
const std::string kBand = "CLSID\\{B5E0936A-2C47-4F1D-8E6B-7A19D4C30E25}";
const std::string kHelpers = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects";
// Built from kHelpers, so it stays below it: objects at namespace scope in one file are
// initialized in the order of their definitions.
const std::string kHelper = kHelpers + "\\{3F1C7A92-4B6D-4E08-9A53-C2E1D7B48F60}";
// A path with a blank and a quote, as a module's may have.
const std::string kModule = "/opt/Sample Apps/it's/libSAMPLE.so";

// Gives each test a Registrar of its own, so a replacement added by one test is unknown to the
// next and %PROGID%, for one, can be tested as missing.
class RegistrarTest : public testing_support::SandboxTest {
 protected:
  void SetUp() override {
    // The override hides the base's SetUp from the test framework, so it has to be called by hand,
    // before anything the test does to the registry.
    SandboxTest::SetUp();
    // Added as "Module" and written as %MODULE% in the script; the two match because names ignore
    // case.
    registrar.AddReplacement("Module", kModule);
  }
  Registrar registrar;
};

TEST_F(RegistrarTest, RegistrationWritesEveryKeyAndValueInBothHives) {
  // Puts a subkey under the key marked Delete. Without it the later check on Sample.Stale would
  // pass on a key that never existed, and would not show that Delete takes a whole subtree.
  SetString(HKEY_CLASSES_ROOT, "Sample.Stale\\Old", "", "left from before");
  ASSERT_EQ(registrar.RegisterScript(kScript), S_OK) << registrar.LastError();
  EXPECT_EQ(registrar.LastError(), "");

  EXPECT_EQ(String(HKEY_CLASSES_ROOT, kAppId), "Sample App");
  EXPECT_EQ(String(HKEY_CLASSES_ROOT, "AppID\\SAMPLE.DLL", "AppID"), "{6E3A8D15-B742-4C9E-8F01-D5B6C2A93E70}");
  EXPECT_EQ(String(HKEY_CLASSES_ROOT, kBand), "Sample Band");
  // The module path holds a quote, yet it arrives unchanged inside s '%MODULE%': the quote of a
  // replacement does not end the quoted text around it.
  EXPECT_EQ(String(HKEY_CLASSES_ROOT, kBand + "\\InprocServer32"), kModule);
  EXPECT_EQ(String(HKEY_CLASSES_ROOT, kBand + "\\InprocServer32", "ThreadingModel"), "apartment");
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, kBand + "\\Programmable"));
  // Programmable stands in the script without "= s", so not even its default value is set;
  // ValueNames would list that one as "".
  EXPECT_EQ(ValueNames(HKEY_CLASSES_ROOT, kBand + "\\Programmable"), std::vector<std::string>{})
      << "a key without a value has none";
  EXPECT_EQ(String(HKEY_CLASSES_ROOT, "Sample.Band\\CLSID"), "{B5E0936A-2C47-4F1D-8E6B-7A19D4C30E25}");
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "Sample.Stale")) << "Delete removes it with what is below";

  EXPECT_EQ(String(HKEY_LOCAL_MACHINE, kHelper), "Sample Helper");
  EXPECT_EQ(Number(HKEY_LOCAL_MACHINE, "SOFTWARE\\Sample", "Counter"), 42u);
  // A doubled percent sign in the script stands for one, so '100%% sure' needs no replacement and
  // is stored as "100% sure".
  EXPECT_EQ(String(HKEY_LOCAL_MACHINE, "SOFTWARE\\Sample", "Percent"), "100% sure");

  // Again: the same content, and a key removed whole starts afresh.
  SetString(HKEY_CLASSES_ROOT, kBand + "\\Stale", "", "not the script's");
  ASSERT_EQ(registrar.RegisterScript(kScript), S_OK) << registrar.LastError();
  // The band's key is marked ForceRemove, which also acts on registration: the old key goes with
  // its subkeys before the new one is written, so Stale does not survive the second run.
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kBand + "\\Stale"));
  EXPECT_EQ(String(HKEY_CLASSES_ROOT, kBand + "\\InprocServer32"), kModule);
}

TEST_F(RegistrarTest, UnregistrationKeepsKeptKeysAndRemovesTheRestWhole) {
  // What was there before, beside the module's keys.
  SetString(HKEY_CLASSES_ROOT, "CLSID\\{00000000-1111-2222-3333-444444444444}", "", "another class");
  // A neighbour under a NoRemove parent in each hive. Both must outlive the unregistration, which
  // a removal of the whole parent would break.
  SetString(HKEY_LOCAL_MACHINE, kHelpers + "\\{99999999-1111-2222-3333-444444444444}", "", "another helper");
  ASSERT_EQ(registrar.RegisterScript(kScript), S_OK) << registrar.LastError();
  // Added later by someone else: below a key removed whole, and in a plain key.
  SetString(HKEY_CLASSES_ROOT, kBand + "\\Implemented Categories", "", "");
  // Sample.Band is marked neither NoRemove nor ForceRemove, so this one foreign value decides
  // whether the key stays.
  SetString(HKEY_CLASSES_ROOT, "Sample.Band", "Note", "someone else's");

  ASSERT_EQ(registrar.UnregisterScript(kScript), S_OK) << registrar.LastError();
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kAppId));
  // A plain key: its only value, AppID, is listed in the script, so nothing is left in it and it
  // goes although nothing marks it for removal.
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "AppID\\SAMPLE.DLL"));
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "AppID")) << "kept";
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kBand)) << "removed whole, with what was added below it";
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "CLSID"));
  EXPECT_EQ(String(HKEY_CLASSES_ROOT, "CLSID\\{00000000-1111-2222-3333-444444444444}"), "another class");
  // A plain key goes only when nothing of anyone else's is left in it.
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "Sample.Band"));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "Sample.Band\\CLSID"));
  // The default value 'Sample Band' came from the script and is gone, while Note stays. An exact
  // comparison of the list shows both at once.
  EXPECT_EQ(ValueNames(HKEY_CLASSES_ROOT, "Sample.Band"), std::vector<std::string>{"Note"});

  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kHelper));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kHelpers));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kHelpers + "\\{99999999-1111-2222-3333-444444444444}"));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Sample"));
  EXPECT_EQ(ValueNames(HKEY_LOCAL_MACHINE, "SOFTWARE\\Sample"), std::vector<std::string>{})
      << "the values the script lists go even from a kept key";

  // Removing what is not there succeeds.
  EXPECT_EQ(registrar.UnregisterScript(kScript), S_OK) << registrar.LastError();
}

// The counterpart of the test before: without the foreign Note, Sample.Band is empty once its
// default value and its CLSID subkey are gone, so the key itself is removed.
TEST_F(RegistrarTest, APlainKeyWithNothingElseInItGoes) {
  ASSERT_EQ(registrar.RegisterScript(kScript), S_OK) << registrar.LastError();
  ASSERT_EQ(registrar.UnregisterScript(kScript), S_OK) << registrar.LastError();
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "Sample.Band"));
}

// Unregistering walks through the same kept parents that registration creates when they are
// missing. Here it has to pass over them, or removing a module would leave empty keys behind.
TEST_F(RegistrarTest, UnregisteringOnAnEmptyRegistryCreatesNothing) {
  ASSERT_EQ(registrar.UnregisterScript(kScript), S_OK) << registrar.LastError();
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "AppID"));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft"));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Sample"));
}

// In these scripts a valid key, Good, comes before the fault wherever the script gets that far.
// That Good is missing afterwards shows that a late error leaves no half of a registration behind.
TEST_F(RegistrarTest, AScriptWithAnErrorWritesNothing) {
  struct Case {
    const char* script;
    const char* error;
  };
  const Case cases[] = {
      {"HKCR\n{\n  Good = s 'x'\n}\nHKCU\n{\n}\n", "line 5: unknown hive 'HKCU' (HKCR or HKLM)"},
      {"HKCR\n{\n  Good = s 'x'\n  Bad = s '%NOSUCH%'\n}\n", "line 4: no replacement for %NOSUCH%"},
      {"HKCR\n{\n  Good = s 'x'\n  Bad = s '50% off'\n}\n", "line 4: a '%' without its closing '%'"},
      {"HKCR\n{\n  Good = s 'x'\n  Bad = s 'open\n}\n", "line 4: a quoted text without its closing quote"},
      {"HKCR\n{\n  Good = s 'x'\n", "line 3: '}' expected at the end"},
      {"HKCR\n{\n  Good = s 'x'\n  'A\\B' = s 'y'\n}\n", "line 4: key name 'A\\B' holds a backslash; write nested keys"},
      {"HKCR\n{\n  Good = s 'x'\n  Bad = b '00'\n}\n", "line 4: unknown value type 'b' (s or d)"},
      {"HKCR\n{\n  Good = s 'x'\n  Bad = d 4294967296\n}\n", "line 4: '4294967296' is not a number of 32 bits"},
      {"HKCR\n{\n  Good = s 'x'\n  Delete Bad = s 'y'\n}\n", "line 4: a key marked Delete takes no value"},
      {"HKCR\n{\n  Good = s 'x'\n  val Bad = s 'y'\n}\n", "line 4: a value outside a key"},
      {"HKCR\n{\n  Good = s 'x'\n  Bad =\n}\n", "line 5: unknown value type '}' (s or d)"},
      {"HKCR Good", "line 1: '{' expected, found 'Good'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(registrar.RegisterScript(c.script), E_FAIL);
    EXPECT_EQ(registrar.LastError(), c.error);
    // The same text is also available without the Registrar object. Both are compared before
    // UnregisterScript runs, so they speak of the registration.
    EXPECT_EQ(platform::com::LastRegistrationError(), c.error);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "Good"));
    // Unregistration rejects the same scripts, so a faulty one cannot remove keys either.
    EXPECT_EQ(registrar.UnregisterScript(c.script), E_FAIL);
  }
}

TEST_F(RegistrarTest, ReplacementsAreWholeTokensAndNamesIgnoreCase) {
  // The quotes and the brace would end the text or the block if replacements were put into the
  // script before it is split into tokens. Here they must stay part of the value.
  registrar.AddReplacement("FriendlyName", "A 'quoted' } name");
  // An empty replacement still counts as one: %AppID% becomes an empty text and is not reported as
  // missing.
  registrar.AddReplacement("APPID", "");
  ASSERT_EQ(registrar.RegisterScript("HKCR { %PROGID% = s '%friendlyname%' { val AppID = s '%AppID%' } }"), E_FAIL);
  EXPECT_EQ(registrar.LastError(), "line 1: no replacement for %PROGID%");
  // Only the missing name is added and the same script then succeeds, so a failed run leaves the
  // registrar and its other replacements usable.
  registrar.AddReplacement("PROGID", "Sample Thing.1");
  ASSERT_EQ(registrar.RegisterScript("HKCR { %PROGID% = s '%friendlyname%' { val AppID = s '%AppID%' } }"), S_OK)
      << registrar.LastError();
  EXPECT_EQ(String(HKEY_CLASSES_ROOT, "Sample Thing.1"), "A 'quoted' } name");
  // String gives nullopt for a missing value, so "" proves that the empty value was really
  // written.
  EXPECT_EQ(String(HKEY_CLASSES_ROOT, "Sample Thing.1", "AppID"), "");
}

TEST_F(RegistrarTest, RegistryResourcesBelongToTheirModule) {
  // Just a number made into a handle; no module is loaded there. It serves as the owner under
  // which a resource is filed.
  HMODULE other = reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x7100));
  platform::com::RegisterRegistryResource(4101, "HKCR { Mine = s 'program' }");
  platform::com::RegisterRegistryResource(other, 4102, "HKCR { Theirs = s 'other module' }");

  ASSERT_EQ(registrar.RegisterResource(nullptr, 4101), S_OK) << registrar.LastError();
  EXPECT_EQ(String(HKEY_CLASSES_ROOT, "Mine"), "program");
  // Another handle of the program finds the program's.
  HMODULE programHandle = reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x7200));
  // No resources were registered for 0x7200, so the lookup falls back to the program's. The handle
  // 0x7100 has 4102 of its own, so below it gets no such fallback for 4101.
  EXPECT_EQ(registrar.UnregisterResource(programHandle, 4101), S_OK);
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "Mine"));

  EXPECT_EQ(registrar.RegisterResource(other, 4101), HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND))
      << "a module with resources of its own finds only those";
  EXPECT_EQ(registrar.LastError(), "the module has no registry script 4101");
  // The separation holds the other way too: the program does not see a script filed under another
  // module's handle.
  EXPECT_EQ(registrar.RegisterResource(nullptr, 4102), HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND));
  ASSERT_EQ(registrar.RegisterResource(other, 4102), S_OK);
  EXPECT_EQ(String(HKEY_CLASSES_ROOT, "Theirs"), "other module");
}

// Several processes run the same registration again and again, each also
// keeping keys of its own, while others read a class key that exists before
// and after every run. A run deletes that key and writes it again; no other
// process may ever see it gone or half written, through a new handle or one
// held open the whole time, and no process's own writes may be lost.
TEST_F(RegistrarTest, RegistrationsInSeveralProcessesAreEachOneChange) {
  constexpr const char* kRacing = R"(
HKCR
{
    NoRemove CLSID
    {
        ForceRemove {B5E0936A-2C47-4F1D-8E6B-7A19D4C30E25} = s 'Sample Band'
        {
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'apartment'
            }
            ForceRemove Programmable
        }
    }
}
HKLM
{
    NoRemove Software
    {
        NoRemove Race
        {
            'writer %WRITER%'
            {
                val Round = d %ROUND%
            }
        }
    }
}
)";
  constexpr int kWriters = 4;
  constexpr int kRounds = 20;
  constexpr int kReaders = 2;
  registrar.AddReplacement("WRITER", "0");
  registrar.AddReplacement("ROUND", "0");
  ASSERT_EQ(registrar.RegisterScript(kRacing), S_OK) << registrar.LastError();
  const std::string stop = sandbox().Root() + "/writers-done";
  const std::string server = kBand + "\\InprocServer32";

  std::vector<std::unique_ptr<testing_support::ChildProcess>> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.push_back(std::make_unique<testing_support::ChildProcess>([&] {
      HKEY held = nullptr;
      ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, server.c_str(), 0, KEY_READ, &held), ERROR_SUCCESS);
      int misses = 0;
      LONG heldFailure = ERROR_SUCCESS;
      int reads = 0;
      // At least a few reads, then on until every writer has finished.
      for (; reads < 50 || !testing_support::FileExists(stop); ++reads) {
        if (String(HKEY_CLASSES_ROOT, server) != kModule ||
            String(HKEY_CLASSES_ROOT, server, "ThreadingModel") != "apartment" ||
            !KeyExists(HKEY_CLASSES_ROOT, kBand + "\\Programmable")) {
          ++misses;
        }
        DWORD type = 0;
        DWORD size = 0;
        const LONG rc = RegQueryValueExA(held, "", nullptr, &type, nullptr, &size);
        if (rc != ERROR_SUCCESS && heldFailure == ERROR_SUCCESS) heldFailure = rc;
      }
      RegCloseKey(held);
      EXPECT_EQ(misses, 0) << "of " << reads << " reads";
      EXPECT_EQ(heldFailure, ERROR_SUCCESS) << "through the handle held open";
    }));
  }
  std::vector<std::unique_ptr<testing_support::ChildProcess>> writers;
  for (int w = 1; w <= kWriters; ++w) {
    writers.push_back(std::make_unique<testing_support::ChildProcess>([&, w] {
      const std::string own = "Software\\Race\\own " + std::to_string(w);
      for (int round = 1; round <= kRounds; ++round) {
        Registrar mine;
        mine.AddReplacement("Module", kModule);
        mine.AddReplacement("WRITER", std::to_string(w));
        mine.AddReplacement("ROUND", std::to_string(round));
        ASSERT_EQ(mine.RegisterScript(kRacing), S_OK) << mine.LastError();
        // A plain change of its own between the runs, outside any script.
        testing_support::SetRegistryString(HKEY_LOCAL_MACHINE, own, "r" + std::to_string(round), "x");
      }
    }));
  }
  for (auto& writer : writers) EXPECT_TRUE(writer->Wait());
  testing_support::WriteFileBytes(stop, "");
  for (auto& reader : readers) EXPECT_TRUE(reader->Wait());

  EXPECT_EQ(String(HKEY_CLASSES_ROOT, server), kModule);
  for (int w = 0; w <= kWriters; ++w) {
    EXPECT_EQ(Number(HKEY_LOCAL_MACHINE, "Software\\Race\\writer " + std::to_string(w), "Round"),
              w == 0 ? 0u : static_cast<DWORD>(kRounds))
        << w;
    if (w == 0) continue;
    EXPECT_EQ(ValueNames(HKEY_LOCAL_MACHINE, "Software\\Race\\own " + std::to_string(w)).size(),
              static_cast<std::size_t>(kRounds))
        << w;
  }
}

}  // namespace
