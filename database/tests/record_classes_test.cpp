/*
 * Checks how URL entries, user entries and the import/export header are enciphered, framed into
 * records, parsed and deciphered again. The usual path starts with a plain entry filled by
 * SetText; EncryptInto fills a second entry, a writer appends it to a string or file, a parser
 * fills a third, and DecryptInto yields the entry that is compared with the start. Other tests
 * leave out the framing and check slot sizes, the update rules of a user entry and injected cipher
 * failures. The fixture owns the database object, which lives only while the sandbox of its base
 * class does.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "database/data_codec.h"
#include "database/global_user_entry.h"
#include "database/impexp_header.h"
#include "database/littlebigdatabase.h"
#include "database/tests/record_test_util.h"
#include "database/url_entry.h"
#include "platform/crypt/wincrypt.h"
#include "testing/test_environment.h"

namespace {

using record_test::Frame;
using record_test::LastIndex;
using record_test::SetText;
using record_test::Slot;
using testing_support::Hex;
using testing_support::ReadFileBytes;

// Under the default passphrase these two-byte texts encipher to bytes that
// a separator-based reader would trip over.
const std::string kTabText = "hA";  // 86 09
// The three texts differ only in their second letter, and so do their ciphertexts. Enciphering
// keeps the length, so the lengths expected in records can be counted on the plain texts.
const std::string kNulText = "hH";  // 86 00
const std::string kLfText = "hB";   // 86 0a
// 16 bytes: a 14-digit timestamp, a TAB and one flag digit. The TAB is part of the field, not the
// end of it.
const std::string kFieldFive = "09032026070503\t1";

// Closes the stream when a File leaves its scope. Tests that write and then read the same path
// rely on that scope ending first, because buffered bytes may reach the file only on closing.
struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Gives each test a new database object inside a new sandbox, plus helpers that run the cipher
// apart from the entry classes.
class RecordClassesTest : public testing_support::SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    db_ = std::make_unique<CLittleBigDataBase>();
  }
  // Undoes SetUp in reverse order: db_ was created inside the sandbox, so it goes before the base
  // class tears the sandbox down.
  void TearDown() override {
    db_.reset();
    SandboxTest::TearDown();
  }

  // Enciphers one text with a codec of its own, so the result does not depend on earlier calls.
  // The string is built from the returned length because ciphertext can hold a zero byte: "hH"
  // gives 86 00, which would be cut to one byte as a C string.
  static std::string Encipher(const std::string& text) {
    CDataCodec codec;
    char out[kFieldBufferSize] = {};
    DWORD len = 0;
    EXPECT_TRUE(codec.Encrypt(text.c_str(), reinterpret_cast<BYTE*>(out), &len));
    return std::string(out, len);
  }
  // Takes the length separately for the same reason. The result is returned as a C string from a
  // zeroed buffer, so this suits texts without a NUL only.
  static std::string Decipher(const char* bytes, int len) {
    CDataCodec codec;
    char out[kFieldBufferSize] = {};
    EXPECT_TRUE(codec.Decrypt(reinterpret_cast<const BYTE*>(bytes), out, static_cast<DWORD>(len)));
    return out;
  }

  // Sets known values in the six fields of a user entry. The update tests compare against these,
  // so a change here needs a matching change in their expected timestamps, logins and passwords.
  static void FillUser(CGlobalUserEntry& user, const std::string& profile) {
    user.Clear();
    SetText(user.m_szUserId, "17");
    SetText(user.m_szLogin, "me");
    SetText(user.m_szPassword, "old");
    SetText(user.m_szStatus, "ON");
    SetText(user.m_szProfile, profile);
    SetText(user.m_szTimestamp, "01012026101010");
  }

  std::string Path(const char* name) { return sandbox().DataFile(name); }

  std::unique_ptr<CLittleBigDataBase> db_;
};

// Pins the bytes the other tests depend on. If the default passphrase or the cipher changed, the
// round trips could still pass without a separator byte in any field; this test would show it.
TEST_F(RecordClassesTest, SeparatorBytesInCiphertext) {
  EXPECT_EQ("86 09", Hex(Encipher(kTabText)));
  EXPECT_EQ("86 00", Hex(Encipher(kNulText)));
  EXPECT_EQ("86 0a", Hex(Encipher(kLfText)));
}

// Sends a TAB, a NUL and a LF as ciphertext bytes through the writer and the parser, which works
// only if fields are cut by their stored lengths and not by searching for separators.
TEST_F(RecordClassesTest, UrlRecordRoundTripThroughTheTableFile) {
  CUrlEntry plain;
  SetText(plain.m_szUserId, kTabText);
  SetText(plain.m_szUrl, kNulText);
  SetText(plain.m_szLogin, kLfText);
  SetText(plain.m_szPassword, kTabText + kNulText);
  SetText(plain.m_szTimestampNFlags, kFieldFive);
  CUrlEntry enc;
  enc.SetFoundFlag(1);
  ASSERT_EQ(S_OK, plain.EncryptInto(enc));
  // The entry was marked as found before the call; EncryptInto resets the mark in its target.
  EXPECT_EQ(0, enc.GetFoundFlag());
  EXPECT_EQ("86 00", Hex(Slot(enc.m_szUrl, enc.m_nUrlLen)));

  const std::string path = Path("morvidexLP.cdb");
  std::string text;
  {
    File out(std::fopen(path.c_str(), "wb"));
    // With flush 1 the record is appended to text and text is written to the stream. text keeps
    // its content, so the next call, with flush 0 and no stream, puts a second record behind the
    // first in memory only.
    ASSERT_EQ(S_OK, db_->AppendUrlRecordText(out.get(), text, enc, APPEND_TABLE_RECORD, nullptr, 0, 1));
    // A second record behind the first.
    ASSERT_EQ(S_OK, db_->AppendUrlRecordText(nullptr, text, enc, APPEND_TABLE_RECORD, nullptr, 0, 0));
  }
  const std::string file = ReadFileBytes(path);
  // The lengths take 11 bytes and the first three fields with their TABs take 9, together 20. The
  // explicit 20 is needed because the literal contains a zero byte.
  EXPECT_EQ(Hex(std::string("2\t2\t2\t4\t16\t\x86\x09\t\x86\x00\t\x86\x0a\t", 20)), Hex(file.substr(0, 20)));

  unsigned int pos = 0;
  for (int i = 0; i < 2; ++i) {
    CUrlEntry parsed;
    CUrlEntry back;
    int consumed = 0;
    int status = 0;
    db_->ParseUrlEntry(text.data(), pos, LastIndex(text), parsed, consumed, status);
    ASSERT_EQ(PARSE_RECORD, status);
    // consumed covers one whole record, so adding it moves pos to the start of the next. After two
    // rounds pos has to equal the size of text.
    pos += static_cast<unsigned int>(consumed);
    ASSERT_EQ(S_OK, parsed.DecryptInto(back));
    EXPECT_EQ(kTabText, back.m_szUserId);
    EXPECT_EQ(kNulText, back.m_szUrl);
    EXPECT_EQ(kLfText, back.m_szLogin);
    EXPECT_EQ(kTabText + kNulText, back.m_szPassword);
    EXPECT_EQ(kFieldFive, back.m_szTimestampNFlags);
    EXPECT_STREQ("09032026070503", back.m_szTimestamp);
    EXPECT_STREQ("1", back.m_szFlags);
    // Lengths describe ciphertext. A deciphered entry holds NUL-terminated texts and its length is
    // 0.
    EXPECT_EQ(0, back.m_nUrlLen);
  }
  EXPECT_EQ(text.size(), pos);
}

// Writes one user record and reads it back through both readers, the one for streams and the one
// for buffers, expecting the same six texts.
TEST_F(RecordClassesTest, UserRecordRoundTripThroughStreamAndBuffer) {
  CGlobalUserEntry plain;
  SetText(plain.m_szUserId, kTabText);
  SetText(plain.m_szLogin, kNulText);
  SetText(plain.m_szPassword, kLfText);
  SetText(plain.m_szStatus, "ON");
  SetText(plain.m_szProfile, "101");
  SetText(plain.m_szTimestamp, "-1");
  CGlobalUserEntry enc;
  ASSERT_EQ(S_OK, plain.EncryptInto(enc));

  const std::string path = Path("morvidexGP.cdb");
  std::string text;
  {
    File out(std::fopen(path.c_str(), "wb"));
    ASSERT_EQ(S_OK, db_->WriteGlobalUserRecord(out.get(), text, enc));
  }
  ASSERT_EQ(text, ReadFileBytes(path));

  // The ASSERT inside leaves only this lambda, not the test, so the code after a failed check
  // still runs.
  const auto check = [&](const CGlobalUserEntry& parsed) {
    CGlobalUserEntry back;
    ASSERT_EQ(S_OK, parsed.DecryptInto(back));
    EXPECT_EQ(kTabText, back.m_szUserId);
    EXPECT_EQ(kNulText, back.m_szLogin);
    EXPECT_EQ(kLfText, back.m_szPassword);
    EXPECT_STREQ("ON", back.m_szStatus);
    EXPECT_STREQ("101", back.m_szProfile);
    EXPECT_STREQ("-1", back.m_szTimestamp);
  };
  {
    File in(std::fopen(path.c_str(), "rb"));
    CGlobalUserEntry parsed;
    int status = 0;
    db_->ReadGlobalUserEntry(in.get(), parsed, status);
    ASSERT_EQ(PARSE_RECORD, status);
    check(parsed);
    // The first read must have taken the closing LF too, so that this one finds nothing but the
    // end of the file.
    db_->ReadGlobalUserEntry(in.get(), parsed, status);
    EXPECT_EQ(PARSE_END, status);
  }
  CGlobalUserEntry parsed;
  int consumed = 0;
  int status = 0;
  db_->ParseGlobalUserEntry(text.data(), 0, LastIndex(text), parsed, consumed, status);
  ASSERT_EQ(PARSE_RECORD, status);
  EXPECT_EQ(static_cast<int>(text.size()), consumed);
  check(parsed);
}

// Field 5 is split at white space into a timestamp and flags. Leading blanks are skipped, a
// missing part becomes empty and a third word is ignored. Each part holds at most 39 characters:
// two such parts and a TAB make 79, the longest field 5. With 40 the call fails; a timestamp
// already split off stays, as "-1" does in the last case.
TEST_F(RecordClassesTest, DecryptIntoSplitsFieldFive) {
  const std::string token39(39, '7');
  const std::string token40(40, '7');
  struct Case {
    std::string field;
    HRESULT hr;
    const char* timestamp;
    const char* flags;
  } cases[] = {
      {kFieldFive, S_OK, "09032026070503", "1"},
      {"-1\t0", S_OK, "-1", "0"},
      {"", S_OK, "", ""},
      {" \t ", S_OK, "", ""},
      {"-1", S_OK, "-1", ""},
      {"  -1 \t\t 3 extra", S_OK, "-1", "3"},
      {token39 + "\t" + token39, S_OK, token39.c_str(), token39.c_str()},
      {token40 + "\t1", E_FAIL, "", ""},
      {"-1\t" + token40, E_FAIL, "-1", ""},
  };
  CUrlEntry plain;
  CUrlEntry enc;
  // Shared by the cases on purpose: the case after the two 39-character parts expects empty texts,
  // so DecryptInto has to clear what the previous case left here, even when it fails.
  CUrlEntry back;
  for (const auto& c : cases) {
    plain.Clear();
    SetText(plain.m_szTimestampNFlags, c.field);
    ASSERT_EQ(S_OK, plain.EncryptInto(enc)) << c.field;
    EXPECT_EQ(c.hr, enc.DecryptInto(back)) << c.field;
    EXPECT_STREQ(c.timestamp, back.m_szTimestamp) << c.field;
    EXPECT_STREQ(c.flags, back.m_szFlags) << c.field;
  }
}

// An exchange record carries four fields and no owner. The matching parser is
// ParseImportedUrlEntry, and the owner "17" of the source must not come back.
TEST_F(RecordClassesTest, ExchangeRecordDecryptsToAnEmptyOwner) {
  CUrlEntry plain;
  SetText(plain.m_szUserId, "17");
  SetText(plain.m_szUrl, "http://example.com/");
  SetText(plain.m_szLogin, "me");
  SetText(plain.m_szPassword, "pw");
  SetText(plain.m_szTimestampNFlags, kFieldFive);
  CUrlEntry enc;
  ASSERT_EQ(S_OK, plain.EncryptInto(enc));
  std::string text;
  ASSERT_EQ(S_OK, db_->AppendUrlRecordText(nullptr, text, enc, APPEND_EXCHANGE_RECORD, nullptr, 0, 0));

  CUrlEntry parsed;
  CUrlEntry back;
  int consumed = 0;
  int status = 0;
  db_->ParseImportedUrlEntry(text.data(), 0, LastIndex(text), parsed, consumed, status);
  ASSERT_EQ(PARSE_RECORD, status);
  ASSERT_EQ(S_OK, parsed.DecryptInto(back));
  EXPECT_STREQ("", back.m_szUserId);
  EXPECT_STREQ("http://example.com/", back.m_szUrl);
  EXPECT_STREQ("me", back.m_szLogin);
  EXPECT_STREQ("pw", back.m_szPassword);
  EXPECT_STREQ("09032026070503", back.m_szTimestamp);
  EXPECT_STREQ("1", back.m_szFlags);
}

// The owner in the entry, "17", is replaced in the written record by the one passed in. That
// argument is ciphertext, so it is enciphered first and passed with its length.
TEST_F(RecordClassesTest, RekeyedRecordTakesTheGivenOwner) {
  CUrlEntry plain;
  SetText(plain.m_szUserId, "17");
  SetText(plain.m_szUrl, "u");
  SetText(plain.m_szTimestampNFlags, kFieldFive);
  CUrlEntry enc;
  ASSERT_EQ(S_OK, plain.EncryptInto(enc));
  const std::string owner = Encipher("42");
  std::string text;
  ASSERT_EQ(S_OK, db_->AppendUrlRecordText(nullptr, text, enc, APPEND_REKEYED_RECORD, owner.data(),
                                           static_cast<int>(owner.size()), 0));
  CUrlEntry parsed;
  CUrlEntry back;
  int consumed = 0;
  int status = 0;
  db_->ParseUrlEntry(text.data(), 0, LastIndex(text), parsed, consumed, status);
  ASSERT_EQ(PARSE_RECORD, status);
  ASSERT_EQ(S_OK, parsed.DecryptInto(back));
  EXPECT_STREQ("42", back.m_szUserId);
  EXPECT_STREQ("u", back.m_szUrl);
}

// A text needs one byte of its slot for the NUL. The 40-byte owner slot carries 39 characters, a
// 4500-byte slot 4499 and the 80-byte slot of field 5 carries 79; one more character leaves no NUL
// and EncryptInto returns E_FAIL.
TEST_F(RecordClassesTest, EncipheringChecksThatTextsFitTheirSlots) {
  CUrlEntry url;
  CUrlEntry urlOut;
  struct UrlCase {
    const char* name;
    // Points into url above, which is cleared and refilled for each case.
    char* slot;
    std::size_t length;
    HRESULT hr;
  } urlCases[] = {
      {"owner of 39", url.m_szUserId, 39, S_OK},
      {"owner without NUL", url.m_szUserId, 40, E_FAIL},
      {"URL of 4499", url.m_szUrl, 4499, S_OK},
      {"URL without NUL", url.m_szUrl, 4500, E_FAIL},
      {"password without NUL", url.m_szPassword, 4500, E_FAIL},
      {"field 5 of 79", url.m_szTimestampNFlags, 79, S_OK},
      {"field 5 without NUL", url.m_szTimestampNFlags, 80, E_FAIL},
  };
  for (const auto& c : urlCases) {
    url.Clear();
    std::memset(c.slot, 'x', c.length);
    EXPECT_EQ(c.hr, url.EncryptInto(urlOut)) << c.name;
  }
  // Deciphering checks the lengths against the target's slots.
  url.Clear();
  SetText(url.m_szUrl, std::string(4499, 'u'));
  ASSERT_EQ(S_OK, url.EncryptInto(urlOut));
  EXPECT_EQ(4499, urlOut.m_nUrlLen);
  CUrlEntry back;
  EXPECT_EQ(S_OK, urlOut.DecryptInto(back));
  EXPECT_EQ(std::string(4499, 'u'), back.m_szUrl);
  urlOut.m_nUrlLen = 4500;
  EXPECT_EQ(E_FAIL, urlOut.DecryptInto(back));
  // The URL length goes back to a valid value, so that the owner length alone causes the next two
  // failures.
  urlOut.m_nUrlLen = 0;
  urlOut.m_nUserIdLen = 40;
  EXPECT_EQ(E_FAIL, urlOut.DecryptInto(back));
  urlOut.m_nUserIdLen = -1;
  EXPECT_EQ(E_FAIL, urlOut.DecryptInto(back));

  CGlobalUserEntry user;
  CGlobalUserEntry userOut;
  SetText(user.m_szProfile, std::string(4499, 'p'));
  ASSERT_EQ(S_OK, user.EncryptInto(userOut));
  EXPECT_EQ(4499, userOut.m_nProfileLen);
  CGlobalUserEntry userBack;
  EXPECT_EQ(S_OK, userOut.DecryptInto(userBack));
  EXPECT_EQ(std::string(4499, 'p'), userBack.m_szProfile);
  std::memset(user.m_szProfile, 'p', sizeof user.m_szProfile);
  EXPECT_EQ(E_FAIL, user.EncryptInto(userOut));
  userOut.m_nLoginLen = 4500;
  EXPECT_EQ(E_FAIL, userOut.DecryptInto(userBack));
}

// Profiles are decimal numbers read as bits: here 2 means never-expires and 1 means auto-submit.
// From 103 to 101 the 2 is lost, so the timestamp becomes "-1" in the target and in the source
// entry, whatever timestamp was passed. From 100 to 101 the 1 is gained, so the logon flag becomes
// 0. Text that is no number counts as 0.
TEST_F(RecordClassesTest, EncryptUpdatedIntoRules) {
  struct Case {
    const char* name;
    const char* ownProfile;
    const char* profile;
    const char* timestamp;
    const char* timestampWritten;
    const char* ownTimestampAfter;
    int logonFlagAfter;
  } cases[] = {
      {"dropping never-expires ends the session", "103", "101", "09032026070503", "-1", "-1", 7},
      {"dropping it without a timestamp", "102", "0", nullptr, "-1", "-1", 7},
      {"an unreadable profile counts as 0", "102", "junk", "09032026070503", "-1", "-1", 7},
      {"keeping never-expires", "103", "103", "09032026070503", "09032026070503", "01012026101010", 7},
      {"no profile, a timestamp", "103", nullptr, "09032026070503", "09032026070503", "01012026101010", 7},
      {"no profile, no timestamp", "103", nullptr, nullptr, "01012026101010", "01012026101010", 7},
      {"setting never-expires", "101", "103", nullptr, "01012026101010", "01012026101010", 7},
      {"newly setting auto-submit", "100", "101", "09032026070503", "09032026070503", "01012026101010", 0},
      {"auto-submit from an unreadable profile", "junk", "3", nullptr, "01012026101010", "01012026101010", 0},
      {"auto-submit kept", "101", "101", nullptr, "01012026101010", "01012026101010", 7},
      {"auto-submit dropped", "101", "100", nullptr, "01012026101010", "01012026101010", 7},
  };
  for (const auto& c : cases) {
    CGlobalUserEntry user;
    FillUser(user, c.ownProfile);
    CGlobalUserEntry target;
    // 7 is a marker: if it is still there afterwards, the call left the flag alone.
    int logonFlag = 7;
    ASSERT_EQ(S_OK, user.EncryptUpdatedInto(target, "23", nullptr, nullptr, c.profile, c.timestamp, &logonFlag))
        << c.name;
    CGlobalUserEntry back;
    ASSERT_EQ(S_OK, target.DecryptInto(back)) << c.name;
    EXPECT_STREQ("23", back.m_szUserId) << c.name;
    EXPECT_STREQ("me", back.m_szLogin) << c.name;
    EXPECT_STREQ("old", back.m_szPassword) << c.name;
    EXPECT_STREQ("ON", back.m_szStatus) << c.name;
    // A null argument keeps the entry's own text; password and status are null in these cases and
    // stay "old" and "ON".
    EXPECT_STREQ(c.profile ? c.profile : c.ownProfile, back.m_szProfile) << c.name;
    EXPECT_STREQ(c.timestampWritten, back.m_szTimestamp) << c.name;
    // A timestamp passed by the caller goes to the target alone. The source entry changes only in
    // the cases that drop never-expires.
    EXPECT_STREQ(c.ownTimestampAfter, user.m_szTimestamp) << c.name;
    EXPECT_EQ(c.logonFlagAfter, logonFlag) << c.name;
  }
}

TEST_F(RecordClassesTest, EncryptUpdatedIntoReplacesGivenTexts) {
  CGlobalUserEntry user;
  FillUser(user, "101");
  CGlobalUserEntry target;
  ASSERT_EQ(S_OK, user.EncryptUpdatedInto(target, "23", "new", "OFF", "100", nullptr, nullptr));
  CGlobalUserEntry back;
  ASSERT_EQ(S_OK, target.DecryptInto(back));
  EXPECT_STREQ("new", back.m_szPassword);
  EXPECT_STREQ("OFF", back.m_szStatus);
  EXPECT_STREQ("100", back.m_szProfile);
  // The new password is written to the target; the source entry keeps its own.
  EXPECT_STREQ("old", user.m_szPassword);
}

// Both ways to fail are covered: a password of 4500 characters, one too many for its slot, and a
// cipher error with texts that do fit.
TEST_F(RecordClassesTest, EncryptUpdatedIntoFailsInsteadOfWritingAPartRecord) {
  CGlobalUserEntry user;
  FillUser(user, "101");
  CGlobalUserEntry target;
  const std::string tooLong(4500, 'p');
  EXPECT_EQ(E_FAIL, user.EncryptUpdatedInto(target, "23", tooLong.c_str(), nullptr, nullptr, nullptr, nullptr));
  platform::crypt::FailStep(platform::crypt::Step::Encrypt, NTE_FAIL, 1);
  EXPECT_EQ(E_FAIL, user.EncryptUpdatedInto(target, "23", nullptr, nullptr, nullptr, nullptr, nullptr));
}

// First enciphers both entries without a fault, then arms one failure before each call that is
// expected to fail.
TEST_F(RecordClassesTest, CipherFailuresGiveEFail) {
  CUrlEntry plainUrl;
  SetText(plainUrl.m_szUrl, "u");
  CUrlEntry encUrl;
  CUrlEntry backUrl;
  CGlobalUserEntry plainUser;
  SetText(plainUser.m_szLogin, "me");
  CGlobalUserEntry encUser;
  CGlobalUserEntry backUser;
  ASSERT_EQ(S_OK, plainUrl.EncryptInto(encUrl));
  ASSERT_EQ(S_OK, plainUser.EncryptInto(encUser));

  using platform::crypt::FailStep;
  using platform::crypt::Step;
  FailStep(Step::Encrypt, NTE_FAIL, 1);
  EXPECT_EQ(E_FAIL, plainUrl.EncryptInto(encUrl));
  FailStep(Step::Encrypt, NTE_FAIL, 1);
  EXPECT_EQ(E_FAIL, plainUser.EncryptInto(encUser));
  // Succeeds without any reset, so an armed failure is used up by the call it hits. It also renews
  // the ciphertext, so that the failures below come from the decrypt step and not from a
  // half-filled entry.
  ASSERT_EQ(S_OK, plainUrl.EncryptInto(encUrl));
  ASSERT_EQ(S_OK, plainUser.EncryptInto(encUser));
  FailStep(Step::Decrypt, NTE_FAIL, 1);
  EXPECT_EQ(E_FAIL, encUrl.DecryptInto(backUrl));
  FailStep(Step::Decrypt, NTE_FAIL, 1);
  EXPECT_EQ(E_FAIL, encUser.DecryptInto(backUser));
}

TEST_F(RecordClassesTest, CopyFromAndSetUserId) {
  CGlobalUserEntry user;
  FillUser(user, "101");
  user.SetFoundFlag(1);
  // Six digits replace the shorter "17", and index 6 must hold the NUL.
  user.SetUserId(100000);
  EXPECT_STREQ("100000", user.m_szUserId);
  EXPECT_EQ('\0', user.m_szUserId[6]);

  CGlobalUserEntry copy;
  // Longer than "old" on purpose. Index 3 is the NUL of the copied text; index 4 held the c of
  // "much" and must be zero too, so the copy leaves no rest of the former password.
  SetText(copy.m_szPassword, "a much longer former password");
  copy.CopyFrom(user);
  EXPECT_EQ(1, copy.GetFoundFlag());
  EXPECT_STREQ("100000", copy.m_szUserId);
  EXPECT_STREQ("me", copy.m_szLogin);
  EXPECT_STREQ("old", copy.m_szPassword);
  EXPECT_EQ('\0', copy.m_szPassword[4]);
  EXPECT_STREQ("101", copy.m_szProfile);
  EXPECT_STREQ("01012026101010", copy.m_szTimestamp);

  // A source slot without NUL is cut so that the copy keeps one.
  std::memset(user.m_szLogin, 'l', sizeof user.m_szLogin);
  copy.CopyFrom(user);
  EXPECT_EQ(std::string(kFieldBufferSize - 1, 'l'), copy.m_szLogin);
}

// Takes the header through SetEncrypted, Serialize and Parse, for both values of the flag. The
// password field is filled in either case.
TEST_F(RecordClassesTest, HeaderSerializeAndParse) {
  struct Case {
    const char* flag;
    const char* password;
  } cases[] = {{"YES", "secret"}, {"NO", "filler"}};
  for (const auto& c : cases) {
    CDataCodec TryToCodec;
    CImpExpHeader header;
    ASSERT_EQ(S_OK, header.SetEncrypted(TryToCodec, "1.9.0.0", c.flag, c.password));
    EXPECT_EQ(Decipher(header.m_szExistPassEnc, header.m_nExistPassLen), c.flag);
    // Serialize replaces the string, unlike AppendUrlRecordText, which adds to it.
    std::string text = "replaced";
    ASSERT_EQ(S_OK, header.Serialize(text));
    EXPECT_EQ(Hex(Frame({Encipher("1.9.0.0"), Encipher(c.flag), Encipher(c.password)})), Hex(text)) << c.flag;

    CImpExpHeader parsed;
    int consumed = 0;
    int status = 0;
    EXPECT_EQ(0, parsed.Parse(text.data(), 0, LastIndex(text), consumed, status));
    ASSERT_EQ(PARSE_RECORD, status);
    EXPECT_EQ(static_cast<int>(text.size()), consumed);
    EXPECT_EQ(header.m_nVerLen, parsed.m_nVerLen);
    EXPECT_EQ(header.m_nExistPassLen, parsed.m_nExistPassLen);
    EXPECT_EQ(header.m_nPasswdLen, parsed.m_nPasswdLen);
    // Compares whole slots, not just the ciphertext, so the bytes behind it have to match as well.
    EXPECT_EQ(0, std::memcmp(header.m_szVerEnc, parsed.m_szVerEnc, sizeof header.m_szVerEnc));
    EXPECT_EQ(0, std::memcmp(header.m_szExistPassEnc, parsed.m_szExistPassEnc, sizeof header.m_szExistPassEnc));
    EXPECT_EQ(0, std::memcmp(header.m_szPasswdEnc, parsed.m_szPasswdEnc, sizeof header.m_szPasswdEnc));
  }
}

// SetEncrypted refuses an empty version or password, a null flag and a text of 4500 characters;
// 4499 still fits.
TEST_F(RecordClassesTest, HeaderRefusesWhatItCannotCarry) {
  CDataCodec TryToCodec;
  CImpExpHeader header;
  const std::string tooLong(4500, 'v');
  EXPECT_EQ(E_FAIL, header.SetEncrypted(TryToCodec, "", "NO", "filler"));
  EXPECT_EQ(E_FAIL, header.SetEncrypted(TryToCodec, "1.9.0.0", "NO", ""));
  EXPECT_EQ(E_FAIL, header.SetEncrypted(TryToCodec, "1.9.0.0", nullptr, "filler"));
  EXPECT_EQ(E_FAIL, header.SetEncrypted(TryToCodec, tooLong.c_str(), "NO", "filler"));
  ASSERT_EQ(S_OK, header.SetEncrypted(TryToCodec, std::string(4499, 'v').c_str(), "NO", "filler"));

  // A length changed after SetEncrypted is caught by Serialize, which then empties the string, so
  // no former content can be taken for a header.
  header.m_nPasswdLen = 4500;
  std::string text = "former";
  EXPECT_EQ(E_FAIL, header.Serialize(text));
  EXPECT_EQ("", text);
}

}  // namespace
