#include "database/config_file.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "database/file_names.h"
#include "database/littlebigdatabase.h"
#include "database/log_writer.h"
#include "platform/base/locked_rewrite.h"
#include "platform/ui/services/messagebox.h"
#include "testing/child_process.h"
#include "testing/test_environment.h"

namespace {

using testing_support::FileExists;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

// Expected log text is built from this one fixed time, so the comparisons hold only while the test
// environment's clock stands still at it.
constexpr char kStamp[] = "09/03/2026  07:05:03 :: ";
// The session time is hours and minutes run together as four digits: 0100 is one hour, and 9959
// would be 99 hours 59 minutes.
constexpr char kDefaultFile[] =
    "DisableMultiuser = 0\nDefaultUser = none\nSessionExpirationTime = 0100\nDisableMorvidex = 0\n"
    "DisableContext = 0\n";
constexpr char kReadAccess[] = "Error - Could not have read access to MorvidexQV.cfg. Using default settings..\n";
constexpr char kOverflow[] =
    "Error - An overflow occured while reading Morvidex QV configuration file. Using default settings..\n";
constexpr char kUnreadable[] = "Error - Could not read Morvidex settings from MorvidexQV.cfg...\n";
constexpr char kWarnMultiuser[] =
    "Warning - The \"Multiuser\" setting was not found in the configuration file. Using default setting..\n";
constexpr char kWarnDefaultUser[] =
    "Warning - The \"default user\" setting was not found in the configuration file. Using default setting..\n";
constexpr char kWarnSession[] =
    "Warning - The \"session expiration time\" setting was not found in the configuration file. Using default "
    "setting..\n";
constexpr char kWarnDisable[] =
    "Warning - The \"disable Morvidex\" setting was not found in the configuration file. Using default setting..\n";
constexpr char kWarnContext[] =
    "Warning - The \"disable context\" setting was not found in the configuration file. Using default setting..\n";
constexpr char kCorruptedText[] =
    "Morvidex configuration file seems corrupted. Please check your log file for details...";

HWND const kOwner = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x4711));

// Each message brings its own line feed, so the pieces join without separators. An empty list
// gives an empty string, which is how a case says that nothing was logged.
std::string Stamped(const std::vector<std::string>& messages) {
  std::string out;
  for (const auto& m : messages) out += kStamp + m;
  return out;
}

// The five default lines with the line of one key replaced (empty: left out).
std::string WithLine(const std::string& key, const std::string& line) {
  const std::pair<const char*, const char*> lines[] = {
      {"DisableMultiuser", "DisableMultiuser = 0\n"},
      {"DefaultUser", "DefaultUser = none\n"},
      {"SessionExpirationTime", "SessionExpirationTime = 0100\n"},
      {"DisableMorvidex", "DisableMorvidex = 0\n"},
      {"DisableContext", "DisableContext = 0\n"},
  };
  std::string out;
  // The replacement takes the old line's place and may itself hold several lines, as in the case
  // with two session times. A key that matches none of the five would give the default file
  // unchanged.
  for (const auto& [k, l] : lines) out += key == k ? line : std::string(l);
  return out;
}

class GlobalSettingsTest : public testing_support::SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    db_ = std::make_unique<CLittleBigDataBase>();
    db_->SetOwner(kOwner, nullptr);
  }
  void TearDown() override {
    db_.reset();
    SandboxTest::TearDown();
  }
  CLittleBigDataBase& db() { return *db_; }
  std::string ConfigPath() { return sandbox().DataFile(kConfigFileName); }
  std::string LogText() { return ReadFileBytes(sandbox().DataFile(kLogFileName)); }
  void ExpectCorruptedBox() {
    ASSERT_EQ(ui().Boxes().size(), 1u);
    const auto& box = ui().Boxes()[0];
    EXPECT_EQ(box.text, kCorruptedText);
    EXPECT_EQ(box.caption, "Morvidex Warning...");
    EXPECT_EQ(box.style, MB_ICONERROR);
    EXPECT_EQ(box.owner, kOwner);
  }

 private:
  std::unique_ptr<CLittleBigDataBase> db_;
};

TEST_F(GlobalSettingsTest, DefaultsOfTheRecord) {
  CGlobalSettingsInfo settings;
  settings.m_bDisableMultiuser = 1;
  // The login is filled to its last byte without a terminator. The check of that last byte below
  // then shows that SetDefaults clears the array's end and does not merely write "none" over its
  // start.
  std::memset(settings.m_szDefaultUser, 'x', sizeof settings.m_szDefaultUser);
  settings.m_nSessionExpirationTime = 5;
  settings.m_bDisableMorvidex = 1;
  settings.m_bDisableContext = 1;
  settings.SetDefaults();
  EXPECT_EQ(settings.m_bDisableMultiuser, 0);
  EXPECT_STREQ(settings.m_szDefaultUser, "none");
  EXPECT_EQ(settings.m_szDefaultUser[sizeof settings.m_szDefaultUser - 1], '\0');
  EXPECT_EQ(settings.m_nSessionExpirationTime, 100);
  EXPECT_EQ(settings.m_bDisableMorvidex, 0);
  EXPECT_EQ(settings.m_bDisableContext, 0);
}

TEST_F(GlobalSettingsTest, WriterProducesTheExactFile) {
  ASSERT_EQ(db().WriteGlobalSettings(CGlobalSettingsInfo()), S_OK);
  EXPECT_EQ(ReadFileBytes(ConfigPath()), kDefaultFile);

  CGlobalSettingsInfo settings;
  // Values the writer must normalise: 7 and 255 are nonzero and come out as 1, and a session of 15
  // minutes is raised to the minimum of 30, written with leading zeros as 0030.
  settings.m_bDisableMultiuser = 7;
  std::strcpy(settings.m_szDefaultUser, "alice");
  settings.m_nSessionExpirationTime = 15;
  settings.m_bDisableMorvidex = 1;
  settings.m_bDisableContext = 255;
  ASSERT_EQ(db().WriteGlobalSettings(settings), S_OK);
  EXPECT_EQ(ReadFileBytes(ConfigPath()),
            "DisableMultiuser = 1\nDefaultUser = alice\nSessionExpirationTime = 0030\nDisableMorvidex = 1\n"
            "DisableContext = 1\n");
  EXPECT_EQ(LogText(), "");
}

TEST_F(GlobalSettingsTest, WriterBoundsAnUnterminatedLogin) {
  CGlobalSettingsInfo settings;
  std::memset(settings.m_szDefaultUser, 'a', sizeof settings.m_szDefaultUser);
  ASSERT_EQ(db().WriteGlobalSettings(settings), S_OK);
  const std::string text = ReadFileBytes(ConfigPath());
  EXPECT_NE(text.find("DefaultUser = \"" + std::string(kFieldBufferSize, 'a') + "\"\n"), std::string::npos);
  CGlobalSettingsInfo read;
  ASSERT_EQ(db().ReadGlobalSettings(read), S_OK);
  EXPECT_EQ(std::string(read.m_szDefaultUser), std::string(kFieldBufferSize - 1, 'a'));
}

// Logins of up to 40 bytes with any character the new-user dialog takes
// (a proposed Windows account name may hold a TAB) come back as they were;
// those that read back unchanged before are written as they always were.
TEST_F(GlobalSettingsTest, EveryLoginIsReadBackAsTheDefaultUser) {
  const std::string l40(40, 'L');
  const std::string l39(39, 'L');
  std::string e20;
  for (int i = 0; i < 20; ++i) e20 += "\xC3\xA9";  // 20 times e acute, 40 bytes
  const struct Case {
    const char* name;
    std::string login;
    std::string written;  // the value on line 2
  } cases[] = {
      {"40 characters", l40, "\"" + l40 + "\""},
      {"a blank inside", "John Smith", "\"John Smith\""},
      {"a leading blank", " alice", "\" alice\""},
      {"a trailing blank", "alice ", "\"alice \""},
      {"blanks only", "  ", "\"  \""},
      {"an equals sign", "a=b", "\"a=3Db\""},
      {"what looks like an escape", "x =41", "\"x =3D41\""},
      {"quotes around a blank", "\"a b\"", "\"\"a b\"\""},
      {"a TAB", "a\tb", "\"a=09b\""},
      {"UTF-8 with a blank", "Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m", "\"Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m\""},
      {"40 bytes of UTF-8", e20, "\"" + e20 + "\""},
      {"39 characters", l39, l39},
      {"UTF-8", "zo\xC3\xAB", "zo\xC3\xAB"},
      {"quoted", "\"q\"", "\"q\""},
      {"a quote", "\"", "\""},
      {"two quotes", "\"\"", "\"\""},
      {"a hash and a backslash", "#a\\b", "#a\\b"},
      {"None", "None", "None"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LE(c.login.size(), 40u);
    ClearLogFile();
    CGlobalSettingsInfo settings;
    settings.m_bDisableMultiuser = 1;
    std::strcpy(settings.m_szDefaultUser, c.login.c_str());
    ASSERT_EQ(db().WriteGlobalSettings(settings), S_OK);
    EXPECT_EQ(ReadFileBytes(ConfigPath()),
              "DisableMultiuser = 1\nDefaultUser = " + c.written +
                  "\nSessionExpirationTime = 0100\nDisableMorvidex = 0\nDisableContext = 0\n");

    bool single = false;
    char login[kFieldBufferSize] = "untouched";
    EXPECT_EQ(db().GetDefaultUser(single, login), S_OK);
    EXPECT_TRUE(single);
    EXPECT_EQ(std::string(login), c.login);
    bool disabled = true;
    EXPECT_EQ(db().IsMorvidexDisabled(disabled), S_OK);
    EXPECT_FALSE(disabled);
    // A toggle rewrites the login as it read it.
    ASSERT_EQ(db().ToggleMorvidexDisabled(), S_OK);
    EXPECT_EQ(db().GetDefaultUser(single, login), S_OK);
    EXPECT_EQ(std::string(login), c.login);
    EXPECT_EQ(LogText(), "");
    EXPECT_TRUE(ui().Boxes().empty());
  }
}

// Files as the writer has always made them, with the CR LF of text mode or
// without: read as before and written back byte for byte.
TEST_F(GlobalSettingsTest, AFileOfTheEarlierWriterReadsAndIsWrittenBackUnchanged) {
  const std::vector<std::string> logins = {"alice", "none", "\"q\"", "\"\"", "#x", "zo\xC3\xAB", std::string(39, 'k')};
  for (const std::string& login : logins) {
    for (const std::string eol : {"\n", "\r\n"}) {
      SCOPED_TRACE(login + (eol.size() == 2 ? " CRLF" : " LF"));
      const std::string file = "DisableMultiuser = 1" + eol + "DefaultUser = " + login + eol +
                               "SessionExpirationTime = 0230" + eol + "DisableMorvidex = 0" + eol +
                               "DisableContext = 1" + eol;
      WriteFileBytes(ConfigPath(), file);
      CGlobalSettingsInfo settings;
      ASSERT_EQ(db().ReadGlobalSettings(settings), S_OK);
      EXPECT_EQ(std::string(settings.m_szDefaultUser), login);
      EXPECT_EQ(settings.m_nSessionExpirationTime, 230);
      ASSERT_EQ(db().WriteGlobalSettings(settings), S_OK);
      std::string lf = file;
      for (std::size_t at; (at = lf.find('\r')) != std::string::npos;) lf.erase(at, 1);
      EXPECT_EQ(ReadFileBytes(ConfigPath()), lf);
    }
  }
  EXPECT_EQ(LogText(), "");
  EXPECT_TRUE(ui().Boxes().empty());
}

TEST_F(GlobalSettingsTest, WriterFailureIsLogged) {
  std::filesystem::create_directory(ConfigPath());  // a directory cannot be opened for writing
  EXPECT_EQ(db().WriteGlobalSettings(CGlobalSettingsInfo()), E_FAIL);
  EXPECT_EQ(LogText(), Stamped({"Error - Could not have write access to MorvidexQV.cfg...\n"}));
}

// One row of the reader table: the file's bytes, then the result, the five settings, the unstamped
// log lines and whether the corruption box appears. The session is the stored number, so 230 means
// two hours thirty. The user is a borrowed pointer, so the string it comes from must outlive the
// row.
struct ReadCase {
  const char* name;
  std::string content;
  HRESULT result;
  int multiuser;
  const char* user;
  int session;
  int disable;
  int context;
  std::vector<std::string> log;
  bool corruptedBox;
};

TEST_F(GlobalSettingsTest, ReaderRules) {
  const std::string k39(39, 'k');
  const std::string k40(40, 'k');
  const std::string v39(39, 'v');
  const std::string v40(40, 'v');
  const std::string v41(41, 'v');
  const ReadCase cases[] = {
      {"defaults", kDefaultFile, S_OK, 0, "none", 100, 0, 0, {}, false},
      {"short session", WithLine("SessionExpirationTime", "SessionExpirationTime = 0015\n"), S_OK, 0, "none", 30, 0, 0,
       {}, false},
      {"long session", WithLine("SessionExpirationTime", "SessionExpirationTime = 9959\n"), S_OK, 0, "none", 9959, 0,
       0, {}, false},
      {"session not a number", WithLine("SessionExpirationTime", "SessionExpirationTime = soon\n"), S_OK, 0, "none",
       100, 0, 0, {}, false},
      {"session not a number keeps earlier line",
       WithLine("SessionExpirationTime", "SessionExpirationTime = 0200\nSessionExpirationTime = soon\n"), S_OK, 0,
       "none", 200, 0, 0, {}, false},
      {"session beyond int", WithLine("SessionExpirationTime", "SessionExpirationTime = 99999999999999999999\n"), S_OK,
       0, "none", 100, 0, 0, {}, false},
      {"negative session", WithLine("SessionExpirationTime", "SessionExpirationTime = -5\n"), S_OK, 0, "none", 30, 0,
       0, {}, false},
      {"disable 2", WithLine("DisableMorvidex", "DisableMorvidex = 2\n"), S_OK, 0, "none", 100, 0, 0, {}, false},
      {"disable word", WithLine("DisableMorvidex", "DisableMorvidex = yes\n"), S_OK, 0, "none", 100, 0, 0, {}, false},
      {"disable 1", WithLine("DisableMorvidex", "DisableMorvidex = 1\n"), S_OK, 0, "none", 100, 1, 0, {}, false},
      {"no blanks", WithLine("DisableMorvidex", "DisableMorvidex=1\n"), S_OK, 0, "none", 100, 1, 0, {}, false},
      {"blank inside key", WithLine("DisableMorvidex", " Disable Morvidex\t=\t1 \n"), S_OK, 0, "none", 100, 1, 0, {},
       false},
      {"number with trailing text", WithLine("DisableMorvidex", "DisableMorvidex = 1x\n"), S_OK, 0, "none", 100, 1, 0,
       {}, false},
      {"key is case-sensitive", WithLine("DisableMorvidex", "disablemorvidex = 1\n"), S_OK, 0, "none", 100, 0, 0,
       {kWarnDisable}, true},
      {"login with blank", WithLine("DefaultUser", "DefaultUser = John Smith\n"), S_OK, 0, "JohnSmith", 100, 0, 0, {},
       false},
      {"second equals restarts value", WithLine("DefaultUser", "DefaultUser = a=b\n"), S_OK, 0, "b", 100, 0, 0, {},
       false},
      {"quoted login", WithLine("DefaultUser", "DefaultUser = \"John Smith\"\n"), S_OK, 0, "John Smith", 100, 0, 0,
       {}, false},
      {"quoted login, no blanks around equals, CRLF", WithLine("DefaultUser", "DefaultUser=\" a=3Db \"\t\r\n"), S_OK,
       0, " a=b ", 100, 0, 0, {}, false},
      {"quoted login with blank in key", WithLine("DefaultUser", " Default User = \"a b\"\n"), S_OK, 0, "a b", 100, 0,
       0, {}, false},
      {"quoted login of 41", WithLine("DefaultUser", "DefaultUser = \"" + v39 + "\"\n"), S_OK, 0, v39.c_str(), 100,
       0, 0, {}, false},
      {"quotes without blank read as before", WithLine("DefaultUser", "DefaultUser = \"bob\"\n"), S_OK, 0, "\"bob\"",
       100, 0, 0, {}, false},
      {"quoted login with a broken escape reads as before", WithLine("DefaultUser", "DefaultUser = \"a =4 b\"\n"),
       S_OK, 0, "4b\"", 100, 0, 0, {}, false},
      {"quoted login with a NUL reads as before", WithLine("DefaultUser", "DefaultUser = \"a =00\"\n"), S_OK, 0,
       "00\"", 100, 0, 0, {}, false},
      {"quoted login with a bare control character reads as before",
       WithLine("DefaultUser", "DefaultUser = \"a\x01 b\"\n"), S_OK, 0, "\"a\x01" "b\"", 100, 0, 0, {}, false},
      {"quoted login with a bare NUL reads as before",
       WithLine("DefaultUser", std::string("DefaultUser = \"\0 ab\"\n", 21)), S_OK, 0, "\"", 100, 0, 0, {}, false},
      {"quoted login on a last line without LF is lost",
       "DisableMultiuser = 0\nSessionExpirationTime = 0100\nDisableMorvidex = 0\nDisableContext = 0\n"
       "DefaultUser = \"a b\"",
       S_OK, 0, "none", 100, 0, 0, {kWarnDefaultUser}, true},
      {"quoted login of 40 on a last line without LF overflows",
       "DisableMorvidex = 1\nDefaultUser = \"" + v40 + "\"", E_FAIL, 0, "none", 100, 0, 0, {kOverflow}, false},
      {"single user", WithLine("DisableMultiuser", "DisableMultiuser = 1\n"), S_OK, 1, "none", 100, 0, 0, {}, false},
      {"context", WithLine("DisableContext", "DisableContext = 1\n"), S_OK, 0, "none", 100, 0, 1, {}, false},
      {"value of 39", WithLine("DefaultUser", "DefaultUser = " + v39 + "\n"), S_OK, 0, v39.c_str(), 100, 0, 0, {},
       false},
      {"unknown key of 39", std::string(kDefaultFile) + k39 + " = 1\n", S_OK, 0, "none", 100, 0, 0, {}, false},
      {"value of 40 before LF", "DisableMorvidex = 1\n" + WithLine("DefaultUser", "DefaultUser = " + v40 + "\n"),
       E_FAIL, 0, "none", 100, 0, 0, {kOverflow}, false},
      {"value of 40 before equals", "DisableMorvidex = 1\nDefaultUser = " + v40 + "=x\n", E_FAIL, 0, "none", 100, 0, 0,
       {kOverflow}, false},
      {"key of 40 before equals", "DisableMorvidex = 1\n" + k40 + " = 1\n", E_FAIL, 0, "none", 100, 0, 0, {kOverflow},
       false},
      {"key of 40 before LF", "DisableMorvidex = 1\n" + k40 + "\n", E_FAIL, 0, "none", 100, 0, 0, {kOverflow}, false},
      {"value of 41 at end of file", "DisableMorvidex = 1\nDefaultUser = " + v41, E_FAIL, 0, "none", 100, 0, 0,
       {kOverflow}, false},
      {"last line without LF", "DisableMultiuser = 0\nDefaultUser = none\nSessionExpirationTime = 0100\n"
                               "DisableMorvidex = 0\nDisableContext = 1",
       S_OK, 0, "none", 100, 0, 0, {kWarnContext}, true},
      {"empty value", WithLine("DisableContext", "DisableContext = \n"), S_OK, 0, "none", 100, 0, 0, {kWarnContext},
       true},
      {"line without equals", WithLine("DisableContext", "DisableContext 1\n"), S_OK, 0, "none", 100, 0, 0,
       {kWarnContext}, true},
      {"empty key", WithLine("DisableContext", " = 1\n"), S_OK, 0, "none", 100, 0, 0, {kWarnContext}, true},
      {"CRLF", "DisableMultiuser = 1\r\nDefaultUser = bob\r\nSessionExpirationTime = 0230\r\nDisableMorvidex = 1\r\n"
               "DisableContext = 1\r\n",
       S_OK, 1, "bob", 230, 1, 1, {}, false},
      {"any order, other keys, later value wins",
       "DisableContext = 1\nFoo = bar\nDefaultUser = x\nDisableMorvidex = 1\nSessionExpirationTime = 0045\n"
       "DisableMultiuser = 1\nDefaultUser = y\n",
       S_OK, 1, "y", 45, 1, 1, {}, false},
      {"empty file", "", S_OK, 0, "none", 100, 0, 0,
       {kWarnMultiuser, kWarnDefaultUser, kWarnSession, kWarnDisable, kWarnContext}, true},
      {"only session", "SessionExpirationTime = 0300\n", S_OK, 0, "none", 300, 0, 0,
       {kWarnMultiuser, kWarnDefaultUser, kWarnDisable, kWarnContext}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(ConfigPath(), c.content);
    ClearLogFile();
    ui().ClearRecord();
    if (c.corruptedBox) ui().AnswerBox(IDOK);
    CGlobalSettingsInfo settings;
    settings.m_bDisableMorvidex = 1;  // whatever the record held before is replaced
    std::strcpy(settings.m_szDefaultUser, "stale");
    EXPECT_EQ(db().ReadGlobalSettings(settings), c.result);
    EXPECT_EQ(settings.m_bDisableMultiuser, c.multiuser);
    EXPECT_STREQ(settings.m_szDefaultUser, c.user);
    EXPECT_EQ(settings.m_nSessionExpirationTime, c.session);
    EXPECT_EQ(settings.m_bDisableMorvidex, c.disable);
    EXPECT_EQ(settings.m_bDisableContext, c.context);
    EXPECT_EQ(LogText(), Stamped(c.log));
    if (c.corruptedBox) {
      ExpectCorruptedBox();
    } else {
      EXPECT_TRUE(ui().Boxes().empty());
    }
  }
}

TEST_F(GlobalSettingsTest, ReaderFailsOnMissingOrUnreadableFile) {
  CGlobalSettingsInfo settings;
  settings.m_nSessionExpirationTime = 500;
  EXPECT_EQ(db().ReadGlobalSettings(settings), E_FAIL);
  EXPECT_EQ(settings.m_nSessionExpirationTime, 100);
  std::filesystem::create_directory(ConfigPath());  // opens, but cannot be read
  EXPECT_EQ(db().ReadGlobalSettings(settings), E_FAIL);
  EXPECT_EQ(LogText(), Stamped({kReadAccess, kReadAccess}));
  EXPECT_TRUE(ui().Boxes().empty());
}

TEST_F(GlobalSettingsTest, ShortSessionIsWrittenBackAsThirty) {
  WriteFileBytes(ConfigPath(), WithLine("SessionExpirationTime", "SessionExpirationTime = 0015\n"));
  CGlobalSettingsInfo settings;
  ASSERT_EQ(db().ReadGlobalSettings(settings), S_OK);
  ASSERT_EQ(db().WriteGlobalSettings(settings), S_OK);
  EXPECT_EQ(ReadFileBytes(ConfigPath()), WithLine("SessionExpirationTime", "SessionExpirationTime = 0030\n"));
}

TEST_F(GlobalSettingsTest, GettersReportTheFile) {
  WriteFileBytes(ConfigPath(), "DisableMultiuser = 1\nDefaultUser = carol\nSessionExpirationTime = 9959\n"
                               "DisableMorvidex = 1\nDisableContext = 1\n");
  bool disabled = false;
  EXPECT_EQ(db().IsMorvidexDisabled(disabled), S_OK);
  EXPECT_TRUE(disabled);
  int hours = 0, minutes = 0;
  // The stored number splits at the hundreds: 9959 / 100 is 99 hours, and the remainder is 59
  // minutes.
  EXPECT_EQ(db().GetSessionExpiration(hours, minutes), S_OK);
  EXPECT_EQ(hours, 99);
  EXPECT_EQ(minutes, 59);
  bool single = false;
  char login[kFieldBufferSize] = "untouched";
  EXPECT_EQ(db().GetDefaultUser(single, login), S_OK);
  EXPECT_TRUE(single);
  EXPECT_STREQ(login, "carol");
  bool context = false;
  EXPECT_EQ(db().IsContextMenuDisabled(context), S_OK);
  EXPECT_TRUE(context);

  // The file still names carol, but with DisableMultiuser at 0 the default user does not apply:
  // the flag turns false and the caller's login buffer is not written.
  WriteFileBytes(ConfigPath(), WithLine("DefaultUser", "DefaultUser = carol\n"));
  std::strcpy(login, "untouched");
  EXPECT_EQ(db().GetDefaultUser(single, login), S_OK);
  EXPECT_FALSE(single);
  EXPECT_STREQ(login, "untouched");
  EXPECT_EQ(db().IsMorvidexDisabled(disabled), S_OK);
  EXPECT_FALSE(disabled);
  EXPECT_EQ(LogText(), "");
}

TEST_F(GlobalSettingsTest, GettersReportTheirFailureOutputsWithoutAFile) {
  // The flags and times start at something other than the expected result, so a getter that left
  // them alone would be caught. Without a readable file the program counts as disabled and a
  // session lasts one hour, while the single-user and context flags come back false. The login is
  // the exception: it must stay as the caller had it.
  bool disabled = false;
  EXPECT_EQ(db().IsMorvidexDisabled(disabled), E_FAIL);
  EXPECT_TRUE(disabled);
  int hours = 7, minutes = 7;
  EXPECT_EQ(db().GetSessionExpiration(hours, minutes), E_FAIL);
  EXPECT_EQ(hours, 1);
  EXPECT_EQ(minutes, 0);
  bool single = true;
  char login[kFieldBufferSize] = "untouched";
  EXPECT_EQ(db().GetDefaultUser(single, login), E_FAIL);
  EXPECT_FALSE(single);
  EXPECT_STREQ(login, "untouched");
  bool context = true;
  EXPECT_EQ(db().IsContextMenuDisabled(context), E_FAIL);
  EXPECT_FALSE(context);
  EXPECT_EQ(LogText(), Stamped({kReadAccess, kUnreadable, kReadAccess, kUnreadable, kReadAccess, kUnreadable,
                                kReadAccess, kUnreadable}));
  EXPECT_TRUE(ui().Boxes().empty());
  EXPECT_FALSE(FileExists(ConfigPath()));
}

TEST_F(GlobalSettingsTest, OverflowMakesTheGettersFail) {
  // DisableMorvidex = 0 is read before the 40-character value overflows, yet the getter reports
  // disabled: the failure answer overrides what was already parsed.
  WriteFileBytes(ConfigPath(), "DisableMorvidex = 0\nDefaultUser = " + std::string(40, 'x') + "\n");
  bool disabled = false;
  EXPECT_EQ(db().IsMorvidexDisabled(disabled), E_FAIL);
  EXPECT_TRUE(disabled);
  EXPECT_EQ(LogText(), Stamped({kOverflow, kUnreadable}));
}

TEST_F(GlobalSettingsTest, GetterShowsTheCorruptedBoxAndGoesOn) {
  WriteFileBytes(ConfigPath(), WithLine("DisableMorvidex", ""));
  ui().AnswerBox(IDOK);
  bool disabled = true;
  EXPECT_EQ(db().IsMorvidexDisabled(disabled), S_OK);
  EXPECT_FALSE(disabled);
  ExpectCorruptedBox();
  EXPECT_EQ(LogText(), Stamped({kWarnDisable}));
}

TEST_F(GlobalSettingsTest, ToggleFlipsAndRewritesAllLines) {
  WriteFileBytes(ConfigPath(), kDefaultFile);
  // Flipping twice must give back the original bytes, which holds because the toggle writes all
  // five lines in the writer's order and format.
  ASSERT_EQ(db().ToggleMorvidexDisabled(), S_OK);
  EXPECT_EQ(ReadFileBytes(ConfigPath()), WithLine("DisableMorvidex", "DisableMorvidex = 1\n"));
  ASSERT_EQ(db().ToggleMorvidexDisabled(), S_OK);
  EXPECT_EQ(ReadFileBytes(ConfigPath()), kDefaultFile);

  // Missing keys come back with their defaults.
  WriteFileBytes(ConfigPath(), "DefaultUser = dave\n");
  // DisableMorvidex is among the keys left out, so its default of 0 is what gets flipped to 1, and
  // the user is still told about the gaps.
  ui().AnswerBox(IDOK);
  ASSERT_EQ(db().ToggleMorvidexDisabled(), S_OK);
  EXPECT_EQ(ReadFileBytes(ConfigPath()),
            "DisableMultiuser = 0\nDefaultUser = dave\nSessionExpirationTime = 0100\nDisableMorvidex = 1\n"
            "DisableContext = 0\n");
  ExpectCorruptedBox();
}

TEST_F(GlobalSettingsTest, ToggleDoesNotCreateAMissingFile) {
  // The toggle stops at the failed read. Going on with defaults would create a file that says
  // disabled where there was none.
  EXPECT_EQ(db().ToggleMorvidexDisabled(), E_FAIL);
  EXPECT_FALSE(FileExists(ConfigPath()));
  EXPECT_EQ(LogText(), Stamped({kReadAccess, kUnreadable}));
}

// A link that someone who may write to the data directory put in the
// file's place: it is a file that cannot be read or written.
TEST_F(GlobalSettingsTest, ALinkInTheFilesPlaceIsNeitherReadNorWritten) {
  const std::string target = sandbox().Root() + "/elsewhere.cfg";
  const std::string missing = sandbox().Root() + "/not-there.cfg";
  // The dangling link matters as much as the one to a real file: an ordinary open for writing
  // could create its target, which the check on the missing path below rules out.
  for (const std::string& pointsTo : {target, missing}) {
    SCOPED_TRACE(pointsTo);
    WriteFileBytes(target, WithLine("DisableMorvidex", "DisableMorvidex = 1\n"));
    std::filesystem::remove(ConfigPath());
    std::filesystem::create_symlink(pointsTo, ConfigPath());
    std::filesystem::remove(sandbox().DataFile(kLogFileName));

    CGlobalSettingsInfo settings;
    EXPECT_EQ(db().ReadGlobalSettings(settings), E_FAIL);
    EXPECT_EQ(settings.m_bDisableMorvidex, 0);
    bool disabled = false;
    EXPECT_EQ(db().IsMorvidexDisabled(disabled), E_FAIL);
    EXPECT_EQ(db().WriteGlobalSettings(CGlobalSettingsInfo()), E_FAIL);
    EXPECT_EQ(db().ToggleMorvidexDisabled(), E_FAIL);
    // One line comes from the plain read, two from the getter, one from the writer and two from
    // the toggle, which fails at its read and so logs no write error.
    EXPECT_EQ(LogText(), Stamped({kReadAccess, kReadAccess, kUnreadable,
                                  "Error - Could not have write access to MorvidexQV.cfg...\n", kReadAccess,
                                  kUnreadable}));
    EXPECT_TRUE(std::filesystem::is_symlink(ConfigPath()));
    EXPECT_EQ(ReadFileBytes(target), WithLine("DisableMorvidex", "DisableMorvidex = 1\n"));
    EXPECT_FALSE(FileExists(missing));
    EXPECT_TRUE(ui().Boxes().empty());
  }
}

// A reader that opened the file before a write goes on reading the old file
// whole: every write puts a new file in place and never empties the old one.
TEST_F(GlobalSettingsTest, WritesReplaceTheFileWhole) {
  CGlobalSettingsInfo other;
  std::strcpy(other.m_szDefaultUser, "erin");
  const std::string erin = WithLine("DefaultUser", "DefaultUser = erin\n");
  struct Case {
    const char* name;
    std::string before;
    std::function<HRESULT()> write;
    std::string after;
  } const cases[] = {
      {"write", kDefaultFile, [&] { return db().WriteGlobalSettings(other); }, erin},
      {"toggle", kDefaultFile, [&] { return db().ToggleMorvidexDisabled(); },
       WithLine("DisableMorvidex", "DisableMorvidex = 1\n")},
      {"toggle back", WithLine("DisableMorvidex", "DisableMorvidex = 1\n"),
       [&] { return db().ToggleMorvidexDisabled(); }, kDefaultFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(ConfigPath(), c.before);
    // The replacement is a new inode with a mode of its own, so 0640 is set here to check that the
    // old file's permissions are carried over.
    ASSERT_EQ(chmod(ConfigPath().c_str(), 0640), 0);
    // Holding the old file open keeps its inode in use, so the new file cannot be given the same
    // number and the comparison below is reliable.
    const int reader = open(ConfigPath().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    struct stat old{};
    ASSERT_EQ(fstat(reader, &old), 0);

    ASSERT_EQ(c.write(), S_OK);

    struct stat now{};
    ASSERT_EQ(stat(ConfigPath().c_str(), &now), 0);
    EXPECT_NE(now.st_ino, old.st_ino);
    EXPECT_EQ(now.st_mode & 0777, 0640u);
    // Each content used here is 108 bytes long, so one read into 200 takes the old file whole and
    // would also show bytes added behind it.
    std::string seen(200, '\0');
    const ssize_t n = pread(reader, seen.data(), seen.size(), 0);
    close(reader);
    ASSERT_GE(n, 0);
    seen.resize(static_cast<std::size_t>(n));
    EXPECT_EQ(seen, c.before);
    EXPECT_EQ(ReadFileBytes(ConfigPath()), c.after);
  }
  EXPECT_EQ(LogText(), "");
}

// Processes toggling at the same time lose no toggle, and a reader among
// them only ever finds one of the two whole files.
TEST_F(GlobalSettingsTest, TogglesOfSeveralProcessesAllCount) {
  // 3 times 17 is 51, an odd number, so a single lost toggle would leave 50 and the file would end
  // as it began.
  constexpr int kTogglers = 3;
  constexpr int kEach = 17;  // 51 toggles in all: switched off at the end
  constexpr int kReads = 400;
  const std::string on = kDefaultFile;
  const std::string off = WithLine("DisableMorvidex", "DisableMorvidex = 1\n");
  WriteFileBytes(ConfigPath(), on);
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  auto spawn = [&](const std::function<void()>& body) {
    return std::make_unique<testing_support::ChildProcess>([&, body] {
      // The child must drop its own copy of the write end. The read below returns 0 only once no
      // process holds that end, and a copy kept here would leave the child waiting on itself.
      close(gate[1]);
      char c;
      while (read(gate[0], &c, 1) < 0) {
      }
      body();
    });
  };
  std::vector<std::unique_ptr<testing_support::ChildProcess>> children;
  for (int p = 0; p < kTogglers; ++p) {
    children.push_back(spawn([&] {
      CLittleBigDataBase own;
      for (int i = 0; i < kEach; ++i) ASSERT_EQ(own.ToggleMorvidexDisabled(), S_OK);
    }));
  }
  children.push_back(spawn([&] {
    for (int i = 0; i < kReads; ++i) {
      const std::string text = ReadFileBytes(ConfigPath());
      ASSERT_TRUE(text == on || text == off) << "a reader found " << text.size() << " bytes";
    }
  }));
  close(gate[0]);
  close(gate[1]);  // opens the gate for all at once
  for (const auto& child : children) EXPECT_TRUE(child->Wait());
  EXPECT_EQ(ReadFileBytes(ConfigPath()), off);
  EXPECT_EQ(LogText(), "");
}

// Whether the process waits for a lock on the file with that inode.
bool WaitsForLock(pid_t pid, ino_t inode) {
  // The kernel lists a blocked request with an arrow in front, in the form 1: -> FLOCK ADVISORY
  // WRITE 1234 08:01:5678 0 EOF. The process ID is matched with blanks around it and the inode
  // between a colon and a blank, so 123 is not found inside 1234.
  std::ifstream locks("/proc/locks");
  const std::string who = " " + std::to_string(pid) + " ";
  const std::string what = ":" + std::to_string(inode) + " ";
  std::string line;
  while (std::getline(locks, line)) {
    if (line.find("->") != std::string::npos && line.find(who) != std::string::npos &&
        line.find(what) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// Another writer holds the lock when a toggle starts and switches the
// program off meanwhile: the toggle flips what that writer left, not what
// the file held before.
TEST_F(GlobalSettingsTest, ToggleFlipsTheFileAsItIsOnceItHasTheLock) {
  WriteFileBytes(ConfigPath(), kDefaultFile);
  struct stat dir{};
  // The lock is taken on the data directory and not on the configuration file, so the directory's
  // inode is the one to look for.
  ASSERT_EQ(stat(sandbox().DataDir().c_str(), &dir), 0);
  platform::LockedRewrite other;
  ASSERT_TRUE(other.Begin(ConfigPath()));
  testing_support::ChildProcess toggler([] {
    CLittleBigDataBase own;
    EXPECT_EQ(own.ToggleMorvidexDisabled(), S_OK);
  });
  const pid_t pid = toggler.Pid();
  ASSERT_GT(pid, 0);
  bool waiting = false;
  // The count bounds the wait: a toggle that never blocks makes the test fail instead of hang.
  for (int i = 0; i < 1000000 && !waiting; ++i) {
    waiting = WaitsForLock(pid, dir.st_ino);
    if (!waiting) sched_yield();
  }
  if (!waiting) toggler.Kill();
  EXPECT_TRUE(waiting);
  const std::string off = WithLine("DisableMorvidex", "DisableMorvidex = 1\n");
  // The setting goes from 0 to 1 here while the toggle waits, so the toggle must turn 1 back to 0
  // and end at the default text. Had it read before it got the lock, it would flip the old 0 and
  // leave the file at 1.
  std::fputs(off.c_str(), other.Stream());
  ASSERT_TRUE(other.Commit());
  if (waiting) {
    EXPECT_TRUE(toggler.Wait());
  }
  EXPECT_EQ(ReadFileBytes(ConfigPath()), kDefaultFile);
}

}  // namespace
