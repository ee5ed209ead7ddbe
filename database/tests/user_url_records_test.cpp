// The reader of one user's URL records that the stored-forms dialog, the
// favorites manager and the favorites menu list: what it reads, where it
// stops, and that it shows no box.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "database/tests/url_test_util.h"
#include "database/url_flags.h"
#include "database/user_url_records.h"

namespace {

using namespace url_test;

std::vector<std::string> Urls(const std::vector<UserUrlRecord>& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r.url + "#" + std::to_string(r.flags));
  return out;
}

class UserUrlRecordsTest : public UrlTableFixture {
 protected:
  UserUrlsStatus Read(const char* userId, const UserUrlQuery& query = {}) {
    read_.clear();
    return ReadUserUrlRecords(db(), userId, read_, query);
  }
  std::vector<std::string> Read() const { return Urls(read_); }

 private:
  std::vector<UserUrlRecord> read_;
};

TEST_F(UserUrlRecordsTest, TheUsersRecordsInTableOrderFilteredAndLimited) {
  Seed({Rec("7", "http://a.example/", "l", "p", "1"), Rec("8", "http://b.example/", "l", "p", "1"),
        Rec("7", "http://c.example/", "l", "p", "0"), Rec("7", "http://d.example/", "l", "p", "x"),
        Rec("7", "http://e.example/", "l", "p", "3"), Rec("7", "http://f.example/", "l", "p", "0")});
  struct Case {
    const char* name;
    UserUrlQuery query;
    UserUrlsStatus status;
    std::vector<std::string> urls;
  };
  const Case cases[] = {
      {"all", {}, UserUrlsStatus::kOk,
       {"http://a.example/#1", "http://c.example/#0", "http://d.example/#0", "http://e.example/#3",
        "http://f.example/#0"}},
      {"favorites", {.requiredFlags = URL_FLAG_FAVORITE}, UserUrlsStatus::kOk,
       {"http://a.example/#1", "http://e.example/#3"}},
      // The limit counts the wanted records only: a favorite after it stops
      // the reading, a record that is not one does not.
      {"limit met by a wanted record", {.limit = 2}, UserUrlsStatus::kLimitReached,
       {"http://a.example/#1", "http://c.example/#0"}},
      {"limit met exactly", {.requiredFlags = URL_FLAG_FAVORITE, .limit = 2}, UserUrlsStatus::kOk,
       {"http://a.example/#1", "http://e.example/#3"}},
      {"limit of favorites", {.requiredFlags = URL_FLAG_FAVORITE, .limit = 1}, UserUrlsStatus::kLimitReached,
       {"http://a.example/#1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Read("7", c.query), c.status);
    EXPECT_EQ(Read(), c.urls);
  }
  EXPECT_EQ(Read("9"), UserUrlsStatus::kOk);
  EXPECT_TRUE(Read().empty());
  ExpectBoxes({});
}

TEST_F(UserUrlRecordsTest, DamageAndUndecipherableRecordsStopTheReadingAfterWhatWasRead) {
  const std::string mine = Sealed(Rec("7", "http://a.example/"));
  // Another user's record that does not decipher (flags too long for their
  // token) stops the reading as well.
  const std::string theirs = Sealed(Rec("8", "http://b.example/", "l", "p", std::string(45, '1')));
  const std::string tail = Sealed(Rec("7", "http://c.example/"));
  struct Case {
    const char* name;
    std::string table;
    UserUrlsStatus status;
  };
  const Case cases[] = {
      {"damaged", mine + kCutRecord, UserUrlsStatus::kDamaged},
      {"undecipherable", mine + theirs + tail, UserUrlsStatus::kUndecipherable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(TablePath(), c.table);
    EXPECT_EQ(Read("7"), c.status);
    EXPECT_EQ(Read(), std::vector<std::string>{"http://a.example/#0"});
  }
  std::filesystem::remove(TablePath());
  EXPECT_EQ(Read("7"), UserUrlsStatus::kNoTable);
  EXPECT_TRUE(Read().empty());
  ExpectBoxes({});
}

}  // namespace
