#pragma once
// URL records for the tests of the URL table and of what reads it,
// enciphered and read back with the record class alone, the boxes the table
// shows, and a sandbox with a database object owned by kOwner.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "database/global_user_entry.h"
#include "database/littlebigdatabase.h"
#include "database/url_entry.h"
#include "platform/ui/services/messagebox.h"
#include "testing/box_checks.h"
#include "testing/sandbox.h"
#include "testing/system/records.h"
#include "testing/test_environment.h"

namespace url_test {

using record_test::Frame;
using record_test::SetText;
using record_test::Slot;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

using testing_support::kOwner;

inline constexpr char kOldStamp[] = "01012020101010";
using testing_support::kNow;

// A URL record as plain texts.
struct Plain {
  std::string userId, url, login, password, timestamp, flags;
  bool operator==(const Plain& o) const {
    return std::tie(userId, url, login, password, timestamp, flags) ==
           std::tie(o.userId, o.url, o.login, o.password, o.timestamp, o.flags);
  }
};

inline void PrintTo(const Plain& p, std::ostream* os) {
  *os << "{" << p.userId << ", " << p.url << ", " << p.login << ", " << p.password.substr(0, 20) << ", "
      << p.timestamp << ", " << p.flags << "}";
}

using testing_support::Box;

const Box kUpdateQuestion{"A related record already exists in the Morvidex database. Update ?", "Morvidex Question...",
                          MB_YESNO | MB_ICONQUESTION};
const Box kAppendQuestion{
    "Morvidex has found no pertinent record in its database.\nShould Morvidex append this log on info to its "
    "database ?",
    "Morvidex Question...", MB_YESNO | MB_ICONQUESTION};
const Box kUpdated{"Morvidex Database was updated successfully...", "Morvidex Information...", MB_ICONINFORMATION};
const Box kNotFound{"No pertinent record found in Morvidex database...", "Morvidex Information...",
                    MB_ICONINFORMATION};
const Box kSearchDamaged{
    "Error while Morvidex was searching for a Url record...Database may belong to an older Morvidex version or is "
    "corrupt!",
    "Morvidex Error...", MB_ICONERROR};
const Box kRemoveDamaged{
    "Error while Morvidex was searching its url tables...Database may belong to an older Morvidex version or is "
    "corrupt!",
    "Morvidex Error...", MB_ICONERROR};
const Box kClearQuestion{"Would you like to clear the Morvidex url tables and start over ?", "Morvidex Question...",
                         MB_YESNO | MB_ICONQUESTION};
const Box kDecodeError{"Error while Morvidex was decoding data from local database!", "Morvidex Error...",
                       MB_ICONERROR};

inline Plain Rec(const std::string& userId, const std::string& url, const std::string& login = "login",
          const std::string& password = "secret", const std::string& flags = "0",
          const std::string& timestamp = kOldStamp) {
  return {userId, url, login, password, timestamp, flags};
}

// A framed, enciphered record, built with the record class alone.
inline std::string Sealed(const Plain& p) {
  CUrlEntry plain;
  CUrlEntry sealed;
  SetText(plain.m_szUserId, p.userId);
  SetText(plain.m_szUrl, p.url);
  SetText(plain.m_szLogin, p.login);
  SetText(plain.m_szPassword, p.password);
  SetText(plain.m_szTimestampNFlags, p.timestamp + "\t" + p.flags);
  EXPECT_EQ(plain.EncryptInto(sealed), S_OK);
  return Frame({Slot(sealed.m_szUserId, sealed.m_nUserIdLen), Slot(sealed.m_szUrl, sealed.m_nUrlLen),
                Slot(sealed.m_szLogin, sealed.m_nLoginLen), Slot(sealed.m_szPassword, sealed.m_nPasswordLen),
                Slot(sealed.m_szTimestampNFlags, sealed.m_nTimestampNFlagsLen)});
}

inline std::string Table(const std::vector<Plain>& records) {
  std::string out;
  for (const auto& r : records) out += Sealed(r);
  return out;
}

// A fraction of a record: its lengths promise more than follows.
const std::string kCutRecord = "2\t19\t5\t8\t16\tab\t";

inline CGlobalUserEntry User(const std::string& userId, int profile) {
  CGlobalUserEntry user;
  SetText(user.m_szUserId, userId);
  SetText(user.m_szProfile, std::to_string(profile));
  return user;
}

// Every record of a URL table's text, deciphered with the program's own
// parser; a damaged table fails the test.
inline std::vector<Plain> DecodeTable(CLittleBigDataBase& db, const std::string& text) {
  std::vector<Plain> out;
  CUrlEntry scratch;
  CUrlEntry plain;
  unsigned int position = 0;
  for (;;) {
    int consumed = 0;
    int status = 0;
    db.ParseUrlEntry(text.data(), position, record_test::LastIndex(text), scratch, consumed, status);
    if (status == PARSE_END) return out;
    if (status != PARSE_RECORD) {
      ADD_FAILURE() << "damaged table at " << position;
      return out;
    }
    EXPECT_EQ(scratch.DecryptInto(plain), S_OK);
    out.push_back({plain.m_szUserId, plain.m_szUrl, plain.m_szLogin, plain.m_szPassword, plain.m_szTimestamp,
                   plain.m_szFlags});
    position += static_cast<unsigned int>(consumed);
  }
}

class UrlTableFixture : public testing_support::SandboxTest {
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
  std::string TablePath() const { return db_->m_szUrlDbPath; }
  std::string TableBytes() const { return ReadFileBytes(TablePath()); }
  void Seed(const std::vector<Plain>& records) { WriteFileBytes(TablePath(), Table(records)); }
  std::string Log() { return ReadFileBytes(sandbox().DataFile("MorvidexLog.txt")); }

  // Every record of the file, deciphered; a damaged file fails the test.
  std::vector<Plain> Records() { return DecodeTable(db(), TableBytes()); }

  void ExpectBoxes(const std::vector<Box>& expected) { testing_support::ExpectBoxes(ui(), expected, kOwner); }

  // Looks up url for a user with the given profile; "" when not found.
  std::string FoundUrl(const std::string& userId, int profile, const std::string& url, int quiet = 1,
                       int* smart = nullptr) {
    CUrlEntry entry;
    EXPECT_EQ(db().FindUrlRecord(User(userId, profile), url.c_str(), entry, quiet, smart), S_OK);
    return entry.GetFoundFlag() ? std::string(entry.m_szUrl) : std::string();
  }

 private:
  std::unique_ptr<CLittleBigDataBase> db_;
};

}  // namespace url_test
