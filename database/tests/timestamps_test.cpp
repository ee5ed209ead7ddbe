/*
 * Checks the fourteen-digit timestamps, the dotted version texts and the numbers made from them,
 * the rule for which file versions are accepted, and the stored module handle. The fixture builds
 * a new CLittleBigDataBase for each test once the sandbox is up, and the tests reach it through
 * db(). Expected stamps rest on the sandbox clock, which reads 9 March 2026, 07:05:03 until a test
 * sets it. The module version and module handle are set through free functions, so the tests that
 * change them set them back before they end.
 */
#include "database/timestamps.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "database/littlebigdatabase.h"
#include "database/module_instance.h"
#include "platform/system/version.h"
#include "testing/test_environment.h"

namespace {

// Held by pointer so that the database is built after the sandbox's SetUp and destroyed before its
// TearDown; a plain member would be constructed before SetUp had run.
class TimestampsTest : public testing_support::SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    db_ = std::make_unique<CLittleBigDataBase>();
  }
  void TearDown() override {
    db_.reset();
    SandboxTest::TearDown();
  }
  CLittleBigDataBase& db() { return *db_; }

 private:
  std::unique_ptr<CLittleBigDataBase> db_;
};

TEST_F(TimestampsTest, TimestampTextRoundTrip) {
  // Fourteen digits, day first, and the terminating zero.
  char text[15];
  MakeTimestampText(text, sizeof text);
  EXPECT_STREQ(text, "09032026070503");

  COleDateTime when;
  EXPECT_EQ(db().ParseTimestampToDateTime(text, when), 0);
  EXPECT_EQ(when.GetStatus(), COleDateTime::valid);
  EXPECT_EQ(when, COleDateTime(2026, 3, 9, 7, 5, 3));

  // Day 31 cannot be a month and 23:59:58 has three different parts, so two swapped fields would
  // show.
  sandbox().clock().SetLocal(1999, 12, 31, 23, 59, 58);
  MakeTimestampText(text, sizeof text);
  EXPECT_STREQ(text, "31121999235958");
}

TEST_F(TimestampsTest, TimestampTextIsBoundedByItsBuffer) {
  // Eight bytes leave room for seven characters and the zero: 09032026070503 is cut to 0903202 and
  // still terminated.
  char text[8] = "xxxxxxx";
  MakeTimestampText(text, sizeof text);
  EXPECT_STREQ(text, "0903202");
}

TEST_F(TimestampsTest, TimestampsThatAreNoTime) {
  const char* texts[] = {
      "-1",
      "",
      "0903202607050",   // one character short
      "09032026",        // date only
      "32032026070503",  // day 32
      "31042026070503",  // 31 April
      "09132026070503",  // month 13
      "09030099070503",  // year 99
      "09032026240503",  // hour 24
      "09032026076003",  // minute 60
      "ab032026070503",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    // Starts from a valid time, so the invalid status afterwards must come from the parser.
    COleDateTime when(2026, 1, 1, 0, 0, 0);
    EXPECT_EQ(db().ParseTimestampToDateTime(text, when), 1);
    EXPECT_EQ(when.GetStatus(), COleDateTime::invalid);
  }
  COleDateTime when;
  EXPECT_EQ(db().ParseTimestampToDateTime(nullptr, when), 1);
}

TEST_F(TimestampsTest, CharactersAfterTheFourteenthAreIgnored) {
  COleDateTime when;
  // A record keeps its timestamp and flags in one field with a TAB between them, so the parser has
  // to take that field as it stands.
  EXPECT_EQ(db().ParseTimestampToDateTime("01012000000000\tflags", when), 0);
  EXPECT_EQ(when, COleDateTime(2000, 1, 1, 0, 0, 0));
}

TEST(VersionNumberTest, Texts) {
  struct Case {
    const char* text;
    HRESULT result;
    int number;  // the preset 4242 stays on failure
  };
  const Case cases[] = {
      {"1.9.0.0", S_OK, 109000},
      {"1.7.5.0", S_OK, 107050},
      {"0.9.0.0", S_OK, 9000},
      {"9999.9999.9999.9999", S_OK, 9999 * 100000 + 9999 * 1000 + 9999 * 10 + 9999},
      {"1.2.3.4.5", S_OK, 102035},
      {"VERSIONNOTFOUND", S_OK, -100},
      {"INVALIDVERSION", S_OK, -200},
      {"1.9.0.", E_FAIL, 4242},
      {"", E_FAIL, 4242},
      {"1.9", E_FAIL, 4242},
      {"1.9.0", E_FAIL, 4242},
      {"1..0.0", E_FAIL, 4242},
      {".9.0.0", E_FAIL, 4242},
      {"1.x.0.0", E_FAIL, 4242},
      {"1.9.0.0a", E_FAIL, 4242},
      {"-1.9.0.0", E_FAIL, 4242},
      {"12345.0.0.0", E_FAIL, 4242},
      {"1.9.0.12345", E_FAIL, 4242},
      {"1.2.3.44444.5", E_FAIL, 4242},
      {"versionnotfound", E_FAIL, 4242},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    int number = 4242;
    EXPECT_EQ(ParseVersionNumber(c.text, number), c.result);
    EXPECT_EQ(number, c.number);
  }
  int number = 4242;
  EXPECT_EQ(ParseVersionNumber(nullptr, number), E_FAIL);
  EXPECT_EQ(number, 4242);
}

TEST_F(TimestampsTest, VersionCompatibility) {
  struct Case {
    int own;
    int file;
    bool compatible;
  };
  // Not a plain ordering: 109000 takes files of 9000 and 100000 but not of 101000. The numbers
  // -100 and -200 are what ParseVersionNumber returns for its two marker words.
  const Case cases[] = {
      {109000, 107050, true}, {109000, 101000, false}, {109000, 9000, true},  {109000, 100000, true},
      {109000, 109000, true}, {110000, 110000, true},  {110000, 109000, true}, {110000, 107010, false},
      {109000, -100, false},  {109000, -200, false},   {109000, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.own) + " " + std::to_string(c.file));
    // Preset to the wrong answer, so a call that left it alone would fail the test.
    bool compatible = !c.compatible;
    EXPECT_EQ(db().CheckVersionCompatible(c.own, c.file, compatible), S_OK);
    EXPECT_EQ(compatible, c.compatible);
  }
}

TEST_F(TimestampsTest, ModuleFileVersion) {
  ASSERT_EQ(ModuleInstance(), nullptr);
  CString version("untouched");
  EXPECT_TRUE(db().GetModuleFileVersion(version));
  EXPECT_EQ(version, "1.9.0.0");
  int number = 0;
  EXPECT_EQ(ParseVersionNumber(version, number), S_OK);
  EXPECT_EQ(number, 109000);

  platform::system::SetModuleFileVersion(std::string("2.0.1.3"));
  EXPECT_TRUE(db().GetModuleFileVersion(version));
  EXPECT_EQ(version, "2.0.1.3");

  // With no version to be had, the call returns false and must leave the caller's string alone.
  platform::system::SetModuleFileVersion(std::nullopt);
  version = "untouched";
  EXPECT_FALSE(db().GetModuleFileVersion(version));
  EXPECT_EQ(version, "untouched");
  platform::system::SetModuleFileVersion(std::string("1.9.0.0"));
}

TEST(ModuleInstanceTest, SetAndReset) {
  HINSTANCE const fake = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0x1000));
  SetModuleInstance(fake);
  EXPECT_EQ(ModuleInstance(), fake);
  // ModuleFileVersion asserts a null handle at its start, so a handle left behind here could break
  // it in another test order.
  SetModuleInstance(nullptr);
  EXPECT_EQ(ModuleInstance(), nullptr);
}

}  // namespace
