#include "database/littlebigdatabase.h"
#include "database/registry_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/ui/services/messagebox.h"
#include "testing/test_environment.h"

namespace {

constexpr char kEntryText[] = "Could not read entry from Registry !!";
constexpr char kRegistryText[] = "Could not read from Registry !!";
constexpr char kPrivilegesText[] = "This Windows user does not have enough privileges to run Morvidex!";

HWND const kOwner = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x2A2A));

// Stores the bytes exactly as given under the given type, so a case can use a wrong type or leave
// out the terminating NUL. The size therefore has to include the NUL when one is wanted.
void SetRawDBasePath(DWORD type, const void* data, DWORD size) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, ProgramRegistryKey().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, kDBasePathValue, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
  RegCloseKey(key);
}

class LittleBigDataBaseTest : public testing_support::SandboxTest {
 protected:
  // The file names are expected directly behind the directory with no separator added:
  // "/srv/no-final-slash" gives "/srv/no-final-slashmorvidexLP.cdb". An empty directory must give
  // empty paths, not bare file names.
  static void ExpectPaths(const CLittleBigDataBase& db, const std::string& dir) {
    EXPECT_EQ(std::string(db.m_szDbDirectory), dir);
    EXPECT_EQ(std::string(db.m_szUrlDbPath), dir.empty() ? "" : dir + "morvidexLP.cdb");
    EXPECT_EQ(std::string(db.m_szGlobalDbPath), dir.empty() ? "" : dir + "morvidexGP.cdb");
    EXPECT_EQ(std::string(db.m_szConfigPath), dir.empty() ? "" : dir + "MorvidexQV.cfg");
  }
  // Compares the boxes in the order they were shown. The owners list needs one entry for each
  // text, since it is indexed by the same counter.
  void ExpectBoxes(const std::vector<std::string>& texts, const std::vector<HWND>& owners) {
    ASSERT_EQ(ui().Boxes().size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const auto& box = ui().Boxes()[i];
      EXPECT_EQ(box.text, texts[i]);
      EXPECT_EQ(box.caption, "Morvidex Error...");
      EXPECT_EQ(box.style, MB_ICONERROR);
      EXPECT_EQ(box.owner, owners[i]);
    }
  }
};

TEST_F(LittleBigDataBaseTest, ConstructionReadsTheDataDirectory) {
  CLittleBigDataBase db;
  ExpectPaths(db, sandbox().DataDir());
  EXPECT_STREQ(db.m_szUrlDbFileName, "morvidexLP.cdb");
  EXPECT_STREQ(db.m_szGlobalDbFileName, "morvidexGP.cdb");
  EXPECT_EQ(db.m_hWndOwner, nullptr);
  EXPECT_EQ(db.m_pLogonFlag, nullptr);
  EXPECT_EQ(db.m_tsSessionTimeout, COleDateTimeSpan(0, 1, 0, 0));
  EXPECT_TRUE(ui().Boxes().empty());
  EXPECT_EQ(ProgramRegistryKey(), "Software\\Solvane\\Draventis");
}

TEST_F(LittleBigDataBaseTest, ValuesAreTakenAsTheyStand) {
  // With a buffer of 360 bytes this is 357 letters and two slashes, which leaves exactly one byte
  // for the NUL.
  const std::string longest = "/" + std::string(kNameBufferSize - 3, 'd') + "/";  // 359 characters
  const std::string values[] = {"C:\\Data\\", "/srv/no-final-slash", longest};
  for (const auto& value : values) {
    SCOPED_TRACE(value);
    sandbox().SetDBasePath(value);
    CLittleBigDataBase db;
    ExpectPaths(db, value);
  }
  EXPECT_TRUE(ui().Boxes().empty());
}

TEST_F(LittleBigDataBaseTest, ExpandableStringIsNotExpanded) {
  const std::string value = "$HOME/data/";
  SetRawDBasePath(REG_EXPAND_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1));
  CLittleBigDataBase db;
  ExpectPaths(db, value);
}

TEST_F(LittleBigDataBaseTest, UnusableValuesLeaveThePathsEmptyWithoutABox) {
  // One character more than the longest value that fits, because the NUL no longer has room.
  const std::string tooLong(kNameBufferSize, 'x');
  const DWORD number = 42;
  const char unterminated[] = {'/', 't', 'm', 'p', '/'};
  struct Case {
    const char* name;
    DWORD type;
    const void* data;
    DWORD size;
  };
  const Case cases[] = {
      {"360 characters", REG_SZ, tooLong.c_str(), static_cast<DWORD>(tooLong.size() + 1)},
      {"DWORD", REG_DWORD, &number, sizeof number},
      {"binary", REG_BINARY, "/tmp/", 6},
      {"not NUL-terminated", REG_SZ, unterminated, sizeof unterminated},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An object that already holds good paths shows that an unusable value clears them; a fresh
    // object could be empty for other reasons.
    CLittleBigDataBase db;  // built from the good value first
    SetRawDBasePath(c.type, c.data, c.size);
    EXPECT_EQ(db.ReadDbPathsFromRegistry(), S_OK);
    ExpectPaths(db, "");
    EXPECT_EQ(db.Initialize(), S_OK);
    ExpectPaths(db, "");
    // Restores the good value, which the next round's constructor depends on.
    sandbox().InstallProgramKey();
  }
  EXPECT_TRUE(ui().Boxes().empty());
}

TEST_F(LittleBigDataBaseTest, MissingValueShowsEntryAndPrivilegesBoxes) {
  sandbox().DeleteProgramValue(kDBasePathValue);
  ui().AnswerBox(IDOK);
  ui().AnswerBox(IDOK);
  CLittleBigDataBase db;
  ExpectPaths(db, "");
  ExpectBoxes({kEntryText, kPrivilegesText}, {nullptr, nullptr});

  ui().ClearRecord();
  // One answer is enough here: a direct read shows only the entry box, while construction and
  // Initialize add the privileges box.
  ui().AnswerBox(IDOK);
  db.SetOwner(kOwner, nullptr);
  EXPECT_EQ(db.ReadDbPathsFromRegistry(), E_FAIL);
  ExpectBoxes({kEntryText}, {kOwner});
}

TEST_F(LittleBigDataBaseTest, MissingKeyShowsRegistryAndPrivilegesBoxes) {
  // Built while the key still exists, so construction shows no box and only the later calls are
  // recorded.
  CLittleBigDataBase db;
  sandbox().DeleteProgramKey();
  db.SetOwner(kOwner, nullptr);
  ui().AnswerBox(IDOK);
  EXPECT_EQ(db.ReadDbPathsFromRegistry(), E_FAIL);
  ExpectPaths(db, "");
  ExpectBoxes({kRegistryText}, {kOwner});

  // Initialize drops the owner before it reads, so neither box has one.
  ui().ClearRecord();
  ui().AnswerBox(IDOK);
  ui().AnswerBox(IDOK);
  EXPECT_EQ(db.Initialize(), E_FAIL);
  ExpectBoxes({kRegistryText, kPrivilegesText}, {nullptr, nullptr});
}

TEST_F(LittleBigDataBaseTest, InitializeResetsOwnerAndSpanButKeepsTheFlag) {
  CLittleBigDataBase db;
  int flag = 1;
  db.SetOwner(kOwner, &flag);
  EXPECT_EQ(db.m_hWndOwner, kOwner);
  EXPECT_EQ(db.m_pLogonFlag, &flag);
  // Five and a half hours differs from the one hour set at construction, so the reset by
  // Initialize becomes visible.
  db.m_tsSessionTimeout = COleDateTimeSpan(0, 5, 30, 0);

  const std::string moved = sandbox().Root() + "/elsewhere/";
  sandbox().SetDBasePath(moved);
  ExpectPaths(db, sandbox().DataDir());  // nothing re-reads the registry on its own
  EXPECT_EQ(db.Initialize(), S_OK);
  ExpectPaths(db, moved);
  EXPECT_EQ(db.m_hWndOwner, nullptr);
  EXPECT_EQ(db.m_pLogonFlag, &flag);
  EXPECT_EQ(db.m_tsSessionTimeout, COleDateTimeSpan(0, 1, 0, 0));
}

}  // namespace
