// Cutting one record out of a table text leaves the records around it as
// they were, also when white space stands before the record.

#include <gtest/gtest.h>

#include <string>

#include "database/data_codec.h"
#include "database/tests/record_test_util.h"
#include "testing/system/user_table.h"

namespace {

using user_test::Encipher;
using user_test::NewUser;
using user_test::RecordBytes;

// The same record with its first two lengths separated by a blank instead of
// a TAB, so that one TAB placed before it is the one the parser counts.
std::string WithLeadingTab(const std::string& record) {
  std::string out = record;
  out[out.find('\t')] = ' ';
  return "\t" + out;
}

std::string UrlRecord(CDataCodec& codec, const std::string& userId, const std::string& url) {
  return record_test::Frame({Encipher(codec, userId), Encipher(codec, url), Encipher(codec, "login"),
                             Encipher(codec, "password"), Encipher(codec, "09032026070503\t0")});
}

class RecordRemovalTest : public user_test::UserTableFixture {};

TEST_F(RecordRemovalTest, UserRecordKeepsItsNeighboursWhateverStandsBeforeIt) {
  CDataCodec codec;
  const std::string ann = RecordBytes(codec, NewUser("5", "ann", "a"));
  const std::string bob = RecordBytes(codec, NewUser("6", "bob", "b"));
  const std::string cy = RecordBytes(codec, NewUser("7", "cy", "c"));
  struct Case {
    const char* name;
    std::string before;  // what stands before bob
    std::string left;    // what of it stays behind
  } cases[] = {
      {"nothing", "", ""},
      {"a line break", "\n", "\n"},
      {"blanks", "  ", "  "},
      // The TAB is where the parser began counting bob's fields; left
      // behind, it would move cy's.
      {"a TAB", "\t", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bobBytes = c.before == "\t" ? WithLeadingTab(bob) : c.before + bob;
    std::string text = ann + bobBytes + cy;
    EXPECT_EQ(db().RemoveGlobalUserRecord(text, "6"), S_OK);
    EXPECT_EQ(text, ann + c.left + cy);
    EXPECT_EQ(user_test::DecodeTable(text),
              (std::vector<user_test::User>{NewUser("5", "ann", "a"), NewUser("7", "cy", "c")}));
  }
  EXPECT_TRUE(ui().Boxes().empty());
}

TEST_F(RecordRemovalTest, UrlRecordAfterATabKeepsTheNextRecord) {
  CDataCodec codec;
  const std::string first = UrlRecord(codec, "7", "http://a.example/");
  const std::string second = UrlRecord(codec, "7", "http://b.example/");
  const std::string third = UrlRecord(codec, "7", "http://c.example/");
  std::string text = first + WithLeadingTab(second) + third;
  EXPECT_EQ(db().RemoveUrlRecord(text, "7", "http://b.example/"), S_OK);
  EXPECT_EQ(text, first + third);
  EXPECT_TRUE(ui().Boxes().empty());
}

}  // namespace
