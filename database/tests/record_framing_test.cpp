#include "database/record_framing.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "database/global_user_entry.h"
#include "database/impexp_header.h"
#include "database/littlebigdatabase.h"
#include "database/table_file.h"
#include "database/tests/record_test_util.h"
#include "database/url_entry.h"
#include "testing/test_environment.h"

namespace {

using record_test::Frame;
using record_test::LastIndex;
using record_test::SetBytes;
using record_test::Slot;
using testing_support::Hex;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

// Closes the stream at the end of its scope. Loops below reuse one path for many cases and depend
// on the previous stream being closed before the file is written again.
struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Six fields of a user record, ciphertext bytes as the parser sees them.
const std::string kUserRecord = Frame({"12", "ab\tc", "", "ON", std::string("\n\0x", 3), "-1"});
// Offset of its first field: "2\t4\t0\t2\t3\t2\t".
constexpr int kUserFirstField = 12;

// Holds the database object whose parsers and writers are tested. It is created after the sandbox
// and released before it.
class RecordFramingTest : public testing_support::SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    db_ = std::make_unique<CLittleBigDataBase>();
  }
  void TearDown() override {
    db_.reset();
    SandboxTest::TearDown();
  }

  // Presets both results to -7, a value no case expects, so a parser path that forgets to set one
  // of them shows up. The return value is 0 even for damaged input; the outcome is in status
  // alone.
  void ParseUser(const std::string& buffer, unsigned int start, CGlobalUserEntry& entry, int& consumed, int& status) {
    consumed = -7;
    status = -7;
    EXPECT_EQ(0, db_->ParseGlobalUserEntry(buffer.data(), start, LastIndex(buffer), entry, consumed, status));
  }

  std::string Path(const char* name) { return sandbox().DataFile(name); }

  std::unique_ptr<CLittleBigDataBase> db_;
};

// White space and one sign may stand before the digits, and reading ends at the first other byte,
// so "-3x" gives -3. Both limits of int are accepted, while 2147483648, one above INT_MAX, is
// refused and not wrapped. A sign needs a digit right behind it, so "+ 1" fails.
TEST(RecordFramingDecimal, ReadsAsPercentD) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  } cases[] = {
      {"42", true, 42},
      {" \t\n\v\f\r7\t", true, 7},
      {"+5", true, 5},
      {"-3x", true, -3},
      {"007", true, 7},
      {"2147483647", true, INT_MAX},
      {"-2147483648", true, INT_MIN},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"99999999999999999999", false, 0},
      {"", false, 0},
      {"   ", false, 0},
      {"-", false, 0},
      {"+ 1", false, 0},
      {"x1", false, 0},
  };
  for (const auto& c : cases) {
    int value = 0;
    EXPECT_EQ(c.ok, record_framing::ReadDecimal(c.text, std::strlen(c.text), value)) << '"' << c.text << '"';
    // Only a successful read fixes the value; the test says nothing about it after a failure.
    if (c.ok) {
      EXPECT_EQ(c.value, value) << c.text;
    }
  }
}

// The size decides where reading stops, not a NUL: two bytes of "12345" give 12. This matters for
// buffers that are not NUL-terminated.
TEST(RecordFramingDecimal, StopsAtTheGivenSize) {
  int value = 0;
  ASSERT_TRUE(record_framing::ReadDecimal("12345", 2, value));
  EXPECT_EQ(12, value);
}

TEST_F(RecordFramingTest, ParserStatuses) {
  const std::string two = kUserRecord + kUserRecord;
  // 32 bytes: 12 of lengths, 13 of field content, six TABs and the LF.
  const int whole = static_cast<int>(kUserRecord.size());
  // On success consumed is the record plus any white space skipped before it, here 32, or 34 with
  // two such bytes. At the end of the data, or when the lengths are bad, it is 1. If the lengths
  // are good but the fields are cut short it is 13, one past the first field's offset. A buffer of
  // one single byte counts as the end, yet one stray byte behind a record is damage.
  struct Case {
    const char* name;
    std::string buffer;
    unsigned int start;
    int status;
    int consumed;
  } cases[] = {
      {"empty buffer", "", 0, PARSE_END, 1},
      {"white space only", " \t\r\n \n", 0, PARSE_END, 1},
      {"one byte, a digit", "5", 0, PARSE_END, 1},
      {"one byte, a letter", "x", 0, PARSE_END, 1},
      {"after the last record", kUserRecord, static_cast<unsigned int>(whole), PARSE_END, 1},
      {"trailing white space", kUserRecord + "\n\n", static_cast<unsigned int>(whole), PARSE_END, 1},
      {"first record", two, 0, PARSE_RECORD, whole},
      {"second record", two, static_cast<unsigned int>(whole), PARSE_RECORD, whole},
      {"leading white space", "\n " + kUserRecord, 0, PARSE_RECORD, whole + 2},
      {"cut before the LF", kUserRecord.substr(0, kUserRecord.size() - 1), 0, PARSE_MALFORMED, kUserFirstField + 1},
      {"cut inside a field", kUserRecord.substr(0, kUserFirstField + 5), 0, PARSE_MALFORMED, kUserFirstField + 1},
      {"cut inside the lengths", kUserRecord.substr(0, 6), 0, PARSE_MALFORMED, 1},
      {"one byte after a record", kUserRecord + "x", static_cast<unsigned int>(whole), PARSE_MALFORMED, 1},
      {"leading letter", "ab", 0, PARSE_MALFORMED, 1},
      {"letter among the lengths", "2\t4\tx\t2\t3\t2\t" + kUserRecord.substr(12), 0, PARSE_MALFORMED, 1},
      {"sign without digits", "-\t4\t0\t2\t3\t2\t" + kUserRecord.substr(12), 0, PARSE_MALFORMED, 1},
      {"negative length", "-2\t4\t0\t2\t3\t2\t" + kUserRecord.substr(12), 0, PARSE_MALFORMED, 1},
      {"length beyond the slot", "4500\t4\t0\t2\t3\t2\t" + kUserRecord.substr(12), 0, PARSE_MALFORMED, 1},
      {"overflowing digits", "99999999999\t4\t0\t2\t3\t2\t" + kUserRecord.substr(12), 0, PARSE_MALFORMED, 1},
      {"lengths that sum beyond int", "2147483647\t2147483647\t2\t2\t2\t2\t" + kUserRecord.substr(12), 0,
       PARSE_MALFORMED, 1},
      {"lengths without TABs", "2 4 0 2 3 2 xyz", 0, PARSE_MALFORMED, 1},
  };
  for (const auto& c : cases) {
    CGlobalUserEntry entry;
    int consumed = 0;
    int status = 0;
    ParseUser(c.buffer, c.start, entry, consumed, status);
    EXPECT_EQ(c.status, status) << c.name;
    EXPECT_EQ(c.consumed, consumed) << c.name;
  }
}

// The login contains a TAB and the profile a LF and a NUL, so this passes only if the stored
// lengths decide where a field ends.
TEST_F(RecordFramingTest, ParseDeliversFieldsByteForByte) {
  CGlobalUserEntry entry;
  // Set beforehand to show that parsing resets the mark.
  entry.SetFoundFlag(1);
  int consumed = 0;
  int status = 0;
  ParseUser(kUserRecord, 0, entry, consumed, status);
  ASSERT_EQ(PARSE_RECORD, status);
  EXPECT_EQ(0, entry.GetFoundFlag());
  EXPECT_EQ("12", Slot(entry.m_szUserId, entry.m_nUserIdLen));
  EXPECT_EQ("ab\tc", Slot(entry.m_szLogin, entry.m_nLoginLen));
  // An empty field still clears its slot.
  EXPECT_EQ(0, entry.m_nPasswordLen);
  EXPECT_EQ('\0', entry.m_szPassword[0]);
  EXPECT_EQ("ON", Slot(entry.m_szStatus, entry.m_nStatusLen));
  EXPECT_EQ(std::string("\n\0x", 3), Slot(entry.m_szProfile, entry.m_nProfileLen));
  EXPECT_EQ("-1", Slot(entry.m_szTimestamp, entry.m_nTimestampLen));
  // A cleared slot: zero bytes behind the ciphertext.
  EXPECT_EQ('\0', entry.m_szTimestamp[2]);
}

TEST_F(RecordFramingTest, ParserNeverReadsPastTheLastIndex) {
  // The buffer holds more bytes than the caller declares valid.
  const std::string bytes = kUserRecord + "ignored";
  CGlobalUserEntry entry;
  int consumed = 0;
  int status = 0;
  // The 32-byte record ends at index 31, and 30 is passed as the last valid one. The LF is there
  // in memory but outside the declared range, so the record counts as incomplete.
  db_->ParseGlobalUserEntry(bytes.data(), 0, static_cast<unsigned int>(kUserRecord.size() - 2), entry, consumed,
                            status);
  EXPECT_EQ(PARSE_MALFORMED, status);
  // A heap copy of exactly the valid bytes, so ASan sees any overread.
  for (std::size_t size = 1; size < kUserRecord.size(); ++size) {
    std::unique_ptr<char[]> exact(new char[size]);
    std::memcpy(exact.get(), kUserRecord.data(), size);
    db_->ParseGlobalUserEntry(exact.get(), 0, static_cast<unsigned int>(size - 1), entry, consumed, status);
    // The status differs with the length: a single byte reads as the end, longer pieces as
    // damaged. What must not happen is a full record.
    EXPECT_NE(PARSE_RECORD, status) << size;
  }
}

// The same limits as for enciphering, seen from the parsers: a length must leave one byte of its
// slot free. The limit belongs to the class and not to the field's name: an owner in a URL record
// stops at 39 bytes, while a user record elsewhere in these tests takes an id of 64.
TEST_F(RecordFramingTest, SlotLimitsBoundTheLengths) {
  const std::string big(4499, 'x');
  const std::string tooBig(4500, 'x');
  struct Case {
    const char* name;
    int kind;  // 0 user, 1 URL, 2 exchange URL, 3 header
    std::string record;
    int status;
  } cases[] = {
      {"user field of 4499", 0, Frame({"1", big, "p", "ON", "101", "-1"}), PARSE_RECORD},
      {"user field of 4500", 0, Frame({"1", tooBig, "p", "ON", "101", "-1"}), PARSE_MALFORMED},
      {"URL owner of 39", 1, Frame({std::string(39, 'i'), "u", "l", "p", "t"}), PARSE_RECORD},
      {"URL owner of 40", 1, Frame({std::string(40, 'i'), "u", "l", "p", "t"}), PARSE_MALFORMED},
      {"URL of 4499", 1, Frame({"1", big, "l", "p", "t"}), PARSE_RECORD},
      {"URL of 4500", 1, Frame({"1", tooBig, "l", "p", "t"}), PARSE_MALFORMED},
      {"URL field 5 of 79", 1, Frame({"1", "u", "l", "p", std::string(79, 't')}), PARSE_RECORD},
      {"URL field 5 of 80", 1, Frame({"1", "u", "l", "p", std::string(80, 't')}), PARSE_MALFORMED},
      {"exchange password of 4499", 2, Frame({"u", "l", big, "t"}), PARSE_RECORD},
      {"exchange field 5 of 80", 2, Frame({"u", "l", "p", std::string(80, 't')}), PARSE_MALFORMED},
      {"header password of 4499", 3, Frame({"v", "YES", big}), PARSE_RECORD},
      {"header password of 4500", 3, Frame({"v", "YES", tooBig}), PARSE_MALFORMED},
  };
  CGlobalUserEntry user;
  CUrlEntry url;
  CImpExpHeader header;
  for (const auto& c : cases) {
    int consumed = 0;
    int status = 0;
    const char* b = c.record.data();
    const unsigned int last = LastIndex(c.record);
    switch (c.kind) {
      case 0:
        db_->ParseGlobalUserEntry(b, 0, last, user, consumed, status);
        break;
      case 1:
        db_->ParseUrlEntry(b, 0, last, url, consumed, status);
        break;
      case 2:
        db_->ParseImportedUrlEntry(b, 0, last, url, consumed, status);
        break;
      default:
        EXPECT_EQ(0, header.Parse(b, 0, last, consumed, status));
        break;
    }
    EXPECT_EQ(c.status, status) << c.name;
    // A length over the limit is refused before any field is read, hence 1 byte consumed.
    EXPECT_EQ(c.status == PARSE_RECORD ? static_cast<int>(c.record.size()) : 1, consumed) << c.name;
  }
}

// The lengths take 12 bytes, the fields 2 + 19 + 5 + 8 + 16 = 50, their TABs 5 and the LF 1, which
// makes 68. Field 5 contains a TAB of its own, so the line shows one TAB more than there are
// separators.
TEST_F(RecordFramingTest, ExampleRecordOfSixtyEightBytes) {
  CUrlEntry entry;
  SetBytes(entry.m_szUserId, entry.m_nUserIdLen, "12");
  SetBytes(entry.m_szUrl, entry.m_nUrlLen, "http://example.com/");
  SetBytes(entry.m_szLogin, entry.m_nLoginLen, "login");
  SetBytes(entry.m_szPassword, entry.m_nPasswordLen, "password");
  SetBytes(entry.m_szTimestampNFlags, entry.m_nTimestampNFlagsLen, "09032026070503\t1");
  std::string text = "before";
  ASSERT_EQ(S_OK, db_->AppendUrlRecordText(nullptr, text, entry, APPEND_TABLE_RECORD, nullptr, 0, 0));
  // Skips the six bytes of "before", which the writer must leave in front of the new record.
  const std::string record = text.substr(6);
  EXPECT_EQ("before", text.substr(0, 6));
  ASSERT_EQ(68u, record.size());
  EXPECT_EQ("2\t19\t5\t8\t16\t", record.substr(0, 12));
  EXPECT_EQ("2\t19\t5\t8\t16\t12\thttp://example.com/\tlogin\tpassword\t09032026070503\t1\t\n", record);
}

// The password is never set and has length 0. Its place is kept by a 0 among the lengths and by
// two TABs in a row after "me"; without them the later fields would move up by one.
TEST_F(RecordFramingTest, ZeroLengthField) {
  CGlobalUserEntry entry;
  SetBytes(entry.m_szUserId, entry.m_nUserIdLen, "7");
  SetBytes(entry.m_szLogin, entry.m_nLoginLen, "me");
  SetBytes(entry.m_szStatus, entry.m_nStatusLen, "ON");
  SetBytes(entry.m_szProfile, entry.m_nProfileLen, "101");
  SetBytes(entry.m_szTimestamp, entry.m_nTimestampLen, "-1");
  const std::string path = Path("user.cdb");
  std::string text;
  {
    File out(std::fopen(path.c_str(), "wb"));
    ASSERT_EQ(S_OK, db_->WriteGlobalUserRecord(out.get(), text, entry));
  }
  EXPECT_EQ("1\t2\t0\t2\t3\t2\t7\tme\t\tON\t101\t-1\t\n", ReadFileBytes(path));

  CGlobalUserEntry back;
  int consumed = 0;
  int status = 0;
  ParseUser(text, 0, back, consumed, status);
  ASSERT_EQ(PARSE_RECORD, status);
  EXPECT_EQ(0, back.m_nPasswordLen);
  EXPECT_STREQ("", back.m_szPassword);
  EXPECT_EQ("ON", Slot(back.m_szStatus, back.m_nStatusLen));
}

TEST_F(RecordFramingTest, StreamReader) {
  const std::string two = kUserRecord + kUserRecord;
  // A file that ends within the fields is damaged, but one that ends within the lengths, or in
  // junk without a TAB, reads as the end. The buffer parser differs here: it calls cut lengths
  // malformed.
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<int> statuses;
  } cases[] = {
      {"empty file", "", {PARSE_END}},
      {"ends exactly after the last record", two, {PARSE_RECORD, PARSE_RECORD, PARSE_END}},
      {"cut inside a field", two.substr(0, kUserRecord.size() + kUserFirstField + 3), {PARSE_RECORD, PARSE_MALFORMED}},
      {"cut before the LF", kUserRecord.substr(0, kUserRecord.size() - 1), {PARSE_MALFORMED}},
      {"ends inside the lengths", kUserRecord + "2\t4\t0", {PARSE_RECORD, PARSE_END}},
      {"garbage without TABs at the end", kUserRecord + "junk", {PARSE_RECORD, PARSE_END}},
      {"letter among the lengths", "2\t4\tx\t2\t3\t2\t" + kUserRecord.substr(12), {PARSE_MALFORMED}},
      {"negative length", "-2\t4\t0\t2\t3\t2\t" + kUserRecord.substr(12), {PARSE_MALFORMED}},
      {"length beyond the slot", "4500\t4\t0\t2\t3\t2\t" + std::string(4600, 'x'), {PARSE_MALFORMED}},
      {"overflowing digits", "99999999999\t4\t0\t2\t3\t2\t" + kUserRecord.substr(12), {PARSE_MALFORMED}},
  };
  const std::string path = Path("stream.cdb");
  for (const auto& c : cases) {
    WriteFileBytes(path, c.bytes);
    File in(std::fopen(path.c_str(), "rb"));
    ASSERT_TRUE(in);
    std::vector<int> statuses;
    CGlobalUserEntry entry;
    // Five rounds are more than any case needs; the bound keeps a reader that never reports the
    // end from looping forever.
    for (int i = 0; i < 5; ++i) {
      int status = 0;
      EXPECT_EQ(0, db_->ReadGlobalUserEntry(in.get(), entry, status));
      statuses.push_back(status);
      // Reading stops at the first status that is no record, so that status closes the expected
      // list.
      if (status != PARSE_RECORD) break;
      EXPECT_EQ("ab\tc", Slot(entry.m_szLogin, entry.m_nLoginLen)) << c.name;
      EXPECT_EQ(std::string("\n\0x", 3), Slot(entry.m_szProfile, entry.m_nProfileLen)) << c.name;
    }
    EXPECT_EQ(c.statuses, statuses) << c.name;
  }
}

// Lengths as "%d" reads them, not only as the writer writes them: both
// readers take every such form, and the same way.
TEST_F(RecordFramingTest, LengthsInAnyDecimalFormReadAlike) {
  const std::string fields = kUserRecord.substr(kUserFirstField);
  const std::string path = Path("forms.cdb");
  // Leading zeros, a plus sign, "-0" and blanks around a number are accepted. "-0" reads as 0 and
  // is not refused as negative.
  for (const std::string lengths : {"2\t4\t0\t2\t3\t2\t", "02\t0004\t00\t2\t3\t2\t", "+2\t4\t-0\t2\t3\t2\t",
                                    " 2\t4\t0\t2\t3\t2\t", "2\t 4\t0\t2\t3 \t2\t", "2\t4\t0\t2\t3\t\r 2\t",
                                    "2\t4\t0\t2\t3\t0000000000002\t"}) {
    SCOPED_TRACE(Hex(lengths));
    const std::string bytes = lengths + fields + kUserRecord;
    auto entry = std::make_unique<CGlobalUserEntry>();
    int consumed = 0;
    int status = 0;
    ParseUser(bytes, 0, *entry, consumed, status);
    ASSERT_EQ(PARSE_RECORD, status) << "buffer";
    // The lengths differ in size from one form to the next, so consumed has to follow the bytes
    // really read and not the usual 12.
    EXPECT_EQ(static_cast<std::size_t>(consumed), lengths.size() + fields.size());
    EXPECT_EQ("ab\tc", Slot(entry->m_szLogin, entry->m_nLoginLen));
    EXPECT_EQ("-1", Slot(entry->m_szTimestamp, entry->m_nTimestampLen));

    WriteFileBytes(path, bytes);
    File in(std::fopen(path.c_str(), "rb"));
    ASSERT_TRUE(in);
    // The second record has the usual form. Reading it shows that the stream stood exactly behind
    // the first.
    for (int record = 0; record < 2; ++record) {
      db_->ReadGlobalUserEntry(in.get(), *entry, status);
      ASSERT_EQ(PARSE_RECORD, status) << "stream, record " << record;
      EXPECT_EQ("ab\tc", Slot(entry->m_szLogin, entry->m_nLoginLen));
      EXPECT_EQ("-1", Slot(entry->m_szTimestamp, entry->m_nTimestampLen));
    }
  }
}

TEST_F(RecordFramingTest, StreamReaderTakesLongFieldsWhole) {
  // Fields of every size around the stream's own buffer, so that fields
  // begin and end across its refills.
  std::string longest(4499, '\0');
  // Steps of 7 run through all 256 byte values before repeating, so a field shifted by a few bytes
  // cannot match. Separators occur among them: i = 1 gives 10, a LF, and i = 74 gives 521, which
  // is 9 modulo 256, a TAB.
  for (std::size_t i = 0; i < longest.size(); ++i) longest[i] = static_cast<char>(i * 7 + 3);
  const std::string record =
      Frame({longest.substr(0, 64), longest.substr(1, 65), longest.substr(2, 4095), "", longest, "\t\n"});
  const std::string path = Path("long.cdb");
  WriteFileBytes(path, record + record);
  File in(std::fopen(path.c_str(), "rb"));
  ASSERT_TRUE(in);
  for (int i = 0; i < 2; ++i) {
    auto entry = std::make_unique<CGlobalUserEntry>();
    int status = 0;
    db_->ReadGlobalUserEntry(in.get(), *entry, status);
    ASSERT_EQ(PARSE_RECORD, status) << i;
    EXPECT_EQ(longest.substr(0, 64), Slot(entry->m_szUserId, entry->m_nUserIdLen));
    EXPECT_EQ(longest.substr(1, 65), Slot(entry->m_szLogin, entry->m_nLoginLen));
    EXPECT_EQ(longest.substr(2, 4095), Slot(entry->m_szPassword, entry->m_nPasswordLen));
    EXPECT_EQ(longest, Slot(entry->m_szProfile, entry->m_nProfileLen));
    EXPECT_EQ("\t\n", Slot(entry->m_szTimestamp, entry->m_nTimestampLen));
  }

  // Cut one byte short inside each field in turn: the record is damaged.
  const std::size_t firstField = record.find(longest.substr(0, 64));
  // Each value leaves out the last byte of a field. The second field starts 65 bytes after the
  // first and has 65 bytes, so 64 of them remain. The record ends with the profile, a TAB, the
  // two-byte timestamp, a TAB and a LF: cutting 6 bytes takes the profile's last byte, cutting 3
  // the timestamp's.
  const std::size_t ends[] = {firstField + 63, firstField + 64 + 1 + 64, record.size() - 6, record.size() - 3};
  for (const std::size_t end : ends) {
    WriteFileBytes(path, record.substr(0, end));
    File cut(std::fopen(path.c_str(), "rb"));
    ASSERT_TRUE(cut);
    auto entry = std::make_unique<CGlobalUserEntry>();
    int status = 0;
    db_->ReadGlobalUserEntry(cut.get(), *entry, status);
    EXPECT_EQ(PARSE_MALFORMED, status) << "cut at " << end;
  }
}

// The user table is read both ways; a record must mean the same to both. A
// TAB before or among the lengths would shift the fields by one TAB.
TEST_F(RecordFramingTest, BothReadersAgreeOnWhatStandsBeforeARecord) {
  const std::string path = Path("agree.cdb");
  // Splitting the record lets a case alter the lengths: substr(2) drops the first "2" and its TAB,
  // and the case puts its own version in front.
  const std::string lengths = kUserRecord.substr(0, kUserFirstField);
  const std::string fields = kUserRecord.substr(kUserFirstField);
  // Blanks, CR and LF may stand before a record, a TAB may not, even when a LF follows it.
  // ReadDecimal itself would skip a TAB as white space, so both readers have to refuse it on their
  // own account.
  struct Case {
    const char* name;
    std::string before;  // between the first record and the second
    std::string second;
    int status;          // of the second record
  } cases[] = {
      {"nothing", "", kUserRecord, PARSE_RECORD},
      {"LF", "\n", kUserRecord, PARSE_RECORD},
      {"blanks and CR LF", "  \r\n", kUserRecord, PARSE_RECORD},
      {"TAB", "\t", kUserRecord, PARSE_MALFORMED},
      {"blank, TAB", " \t", kUserRecord, PARSE_MALFORMED},
      {"TAB, LF", "\t\n", kUserRecord, PARSE_MALFORMED},
      {"LF, TAB, LF", "\n\t\n", kUserRecord, PARSE_MALFORMED},
      {"two TABs between two lengths", "", "2\t\t" + lengths.substr(2) + fields, PARSE_MALFORMED},
      {"blank before a length's TAB", "", "2 \t" + lengths.substr(2) + fields, PARSE_RECORD},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = kUserRecord + c.before + c.second;
    CGlobalUserEntry entry;
    int consumed = 0;
    int status = 0;
    ParseUser(bytes, 0, entry, consumed, status);
    ASSERT_EQ(PARSE_RECORD, status);
    // consumed is passed as the start and also receives the result. That works because the start
    // is copied before ParseUser overwrites the variable.
    ParseUser(bytes, static_cast<unsigned int>(consumed), entry, consumed, status);
    EXPECT_EQ(c.status, status) << "buffer";
    if (status == PARSE_RECORD) {
      EXPECT_EQ("ab\tc", Slot(entry.m_szLogin, entry.m_nLoginLen));
    }

    WriteFileBytes(path, bytes);
    File in(std::fopen(path.c_str(), "rb"));
    ASSERT_TRUE(in);
    db_->ReadGlobalUserEntry(in.get(), entry, status);
    ASSERT_EQ(PARSE_RECORD, status);
    db_->ReadGlobalUserEntry(in.get(), entry, status);
    EXPECT_EQ(c.status, status) << "stream";
    if (status == PARSE_RECORD) {
      EXPECT_EQ("ab\tc", Slot(entry.m_szLogin, entry.m_nLoginLen));
    }
  }
}

// The user table takes only the writer's TABs and LF behind its fields, in
// the buffer and in the stream alike; the URL table and the exchange file
// take any byte there (a file that went through CR LF still imports).
TEST_F(RecordFramingTest, OnlyTheUserTableChecksTheBytesBehindTheFields) {
  const std::string path = Path("separators.cdb");
  const std::string url = Frame({"1", "u", "l", "p", "t"});
  struct Case {
    const char* name;
    std::size_t at;  // in kUserRecord; the same offset in the URL record
    char byte;
  } cases[] = {
      {"behind the first field", kUserFirstField + 2, 'x'},
      {"behind the fourth field", kUserFirstField + 2 + 1 + 4 + 1 + 0 + 1 + 2, '\n'},
      {"in place of the LF", kUserRecord.size() - 1, '\r'},
      {"in place of the last TAB", kUserRecord.size() - 2, '\n'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string user = kUserRecord;
    ASSERT_EQ(user[c.at], c.at + 1 == user.size() ? '\n' : '\t');
    user[c.at] = c.byte;
    CGlobalUserEntry entry;
    int consumed = 0;
    int status = 0;
    ParseUser(user + kUserRecord, 0, entry, consumed, status);
    EXPECT_EQ(PARSE_MALFORMED, status) << "buffer";
    WriteFileBytes(path, user + kUserRecord);
    File in(std::fopen(path.c_str(), "rb"));
    ASSERT_TRUE(in);
    db_->ReadGlobalUserEntry(in.get(), entry, status);
    EXPECT_EQ(PARSE_MALFORMED, status) << "stream";
  }
  // "1\t1\t1\t1\t1\t" and the first field, "1": its TAB stands at 11.
  std::string lenient = url;
  ASSERT_EQ(lenient[11], '\t');
  lenient[11] = 'x';
  lenient[url.size() - 1] = '\r';
  CUrlEntry entry;
  int consumed = 0;
  int status = 0;
  db_->ParseUrlEntry(lenient.data(), 0, LastIndex(lenient), entry, consumed, status);
  EXPECT_EQ(PARSE_RECORD, status);
  EXPECT_EQ(static_cast<int>(lenient.size()), consumed);
}

// A failed read must come back as damage. Reported as the end, it would make an unreadable table
// look like one that was read completely.
TEST_F(RecordFramingTest, StreamReadErrorIsNotTheEnd) {
  // A stream opened for writing only cannot be read.
  const std::string path = Path("writeonly.cdb");
  WriteFileBytes(path, kUserRecord);
  File f(std::fopen(path.c_str(), "ab"));
  ASSERT_TRUE(f);
  CGlobalUserEntry entry;
  int status = 0;
  db_->ReadGlobalUserEntry(f.get(), entry, status);
  EXPECT_EQ(PARSE_MALFORMED, status);
}

// Adds a URL entry whose fields contain separator bytes, and a helper that makes one append call
// on an empty file.
class AppendModesTest : public RecordFramingTest {
 protected:
  void SetUp() override {
    RecordFramingTest::SetUp();
    entry_ = std::make_unique<CUrlEntry>();
    Fill();
  }
  void TearDown() override {
    // Released before the base class ends the sandbox, the reverse of SetUp.
    entry_.reset();
    RecordFramingTest::TearDown();
  }

  // Sets all five fields with their lengths. A test that spoils a length can call it again to get
  // a valid entry.
  void Fill() {
    SetBytes(entry_->m_szUserId, entry_->m_nUserIdLen, "\x86\x09");
    SetBytes(entry_->m_szUrl, entry_->m_nUrlLen, std::string("u\0", 2));
    SetBytes(entry_->m_szLogin, entry_->m_nLoginLen, "l\n");
    SetBytes(entry_->m_szPassword, entry_->m_nPasswordLen, "pw");
    SetBytes(entry_->m_szTimestampNFlags, entry_->m_nTimestampNFlagsLen, "t\t1");
  }

  // Runs one call against a fresh file; returns the file's content.
  std::string Run(int mode, BYTE flush, std::string& text, HRESULT& hr, const char* first = nullptr, int firstLen = 0) {
    const std::string path = Path("append.cdb");
    File out(std::fopen(path.c_str(), "wb"));
    hr = db_->AppendUrlRecordText(out.get(), text, *entry_, mode, first, firstLen, flush);
    // Closes the stream so that buffered bytes are in the file before it is read.
    out.reset();
    return ReadFileBytes(path);
  }

  // Built inside the sandbox: its cipher object reads the installation.
  std::unique_ptr<CUrlEntry> entry_;
};

// In table mode flush 1 appends the record and then writes the whole string. In the exchange and
// rekeyed modes flush 1 appends nothing and only writes what has been gathered, so those records
// are collected with flush 0 and written by one final call. An unknown mode returns S_OK and
// touches neither string nor file.
TEST_F(AppendModesTest, WhatEachModeAppendsAndWrites) {
  const std::string prior = "prior\t\n";
  const std::string table = Frame({"\x86\x09", std::string("u\0", 2), "l\n", "pw", "t\t1"});
  const std::string exchange = Frame({std::string("u\0", 2), "l\n", "pw", "t\t1"});
  const std::string rekeyed = Frame({std::string("\x86\x00\x01", 3), std::string("u\0", 2), "l\n", "pw", "t\t1"});
  struct Case {
    const char* name;
    int mode;
    BYTE flush;
    std::string text;
    std::string file;
  } cases[] = {
      {"table, no flush", APPEND_TABLE_RECORD, 0, prior + table, ""},
      {"table, flush", APPEND_TABLE_RECORD, 1, prior + table, prior + table},
      {"exchange, no flush", APPEND_EXCHANGE_RECORD, 0, prior + exchange, ""},
      {"exchange, flush writes the string unchanged", APPEND_EXCHANGE_RECORD, 1, prior, prior},
      {"rekeyed, no flush", APPEND_REKEYED_RECORD, 0, prior + rekeyed, ""},
      {"rekeyed, flush writes the string unchanged", APPEND_REKEYED_RECORD, 1, prior, prior},
      {"unknown mode", 2, 1, prior, ""},
  };
  for (const auto& c : cases) {
    std::string text = prior;
    HRESULT hr = E_UNEXPECTED;
    // The owner bytes are passed in each case, but only the rekeyed record may show them. They
    // contain a zero byte, so their length of 3 has to be used.
    const std::string file = Run(c.mode, c.flush, text, hr, "\x86\x00\x01", 3);
    EXPECT_EQ(S_OK, hr) << c.name;
    EXPECT_EQ(Hex(c.text), Hex(text)) << c.name;
    EXPECT_EQ(Hex(c.file), Hex(file)) << c.name;
  }
}

TEST_F(AppendModesTest, ExchangeRecordParsesWithoutOwner) {
  std::string text;
  HRESULT hr = E_UNEXPECTED;
  Run(APPEND_EXCHANGE_RECORD, 0, text, hr);
  ASSERT_EQ(S_OK, hr);
  CUrlEntry back;
  int consumed = 0;
  int status = 0;
  db_->ParseImportedUrlEntry(text.data(), 0, LastIndex(text), back, consumed, status);
  ASSERT_EQ(PARSE_RECORD, status);
  EXPECT_EQ(static_cast<int>(text.size()), consumed);
  // The record has no owner, so the parser leaves that slot empty with length 0 and puts the first
  // field into the URL.
  EXPECT_EQ(0, back.m_nUserIdLen);
  EXPECT_EQ('\0', back.m_szUserId[0]);
  EXPECT_EQ(std::string("u\0", 2), Slot(back.m_szUrl, back.m_nUrlLen));
  EXPECT_EQ("l\n", Slot(back.m_szLogin, back.m_nLoginLen));
  EXPECT_EQ("pw", Slot(back.m_szPassword, back.m_nPasswordLen));
  EXPECT_EQ("t\t1", Slot(back.m_szTimestampNFlags, back.m_nTimestampNFlagsLen));
}

// A writer has to check lengths before it copies, since they say how many bytes to take from a
// slot. The rekeyed cases leave the entry valid and spoil only the length of the owner passed in.
TEST_F(AppendModesTest, LengthsOutsideTheirSlotsAreRefused) {
  struct Case {
    const char* name;
    int mode;
    // Names the length to spoil; null for the cases that concern the passed owner.
    std::int32_t CUrlEntry::*length;
    std::int32_t value;
    int firstLen;
  } cases[] = {
      {"URL of 4500", APPEND_TABLE_RECORD, &CUrlEntry::m_nUrlLen, 4500, 0},
      {"negative login", APPEND_TABLE_RECORD, &CUrlEntry::m_nLoginLen, -1, 0},
      {"owner of 40", APPEND_TABLE_RECORD, &CUrlEntry::m_nUserIdLen, 40, 0},
      {"field 5 of 80", APPEND_EXCHANGE_RECORD, &CUrlEntry::m_nTimestampNFlagsLen, 80, 0},
      {"given owner of 40", APPEND_REKEYED_RECORD, nullptr, 0, 40},
      {"negative given owner", APPEND_REKEYED_RECORD, nullptr, 0, -1},
  };
  const std::string owner(40, 'o');
  for (const auto& c : cases) {
    // Restores the length changed by the previous case, so that each case has a single bad value.
    Fill();
    if (c.length) entry_.get()->*c.length = c.value;
    std::string text = "kept";
    HRESULT hr = S_OK;
    const std::string file = Run(c.mode, 0, text, hr, owner.c_str(), c.firstLen);
    EXPECT_EQ(E_FAIL, hr) << c.name;
    // On failure the string keeps its former content and gets no part of a record.
    // CImpExpHeader::Serialize behaves differently and empties its string.
    EXPECT_EQ("kept", text) << c.name;
    EXPECT_EQ("", file) << c.name;
  }
}

// Streams opened for reading stand in for a write that fails. The writers have to return E_FAIL
// and not just leave the file unchanged.
TEST_F(RecordFramingTest, WritersReportAFailedStream) {
  const std::string path = Path("readonly.cdb");
  WriteFileBytes(path, "");
  CGlobalUserEntry user;
  CUrlEntry url;
  {
    File in(std::fopen(path.c_str(), "rb"));
    std::string text;
    EXPECT_EQ(E_FAIL, db_->WriteGlobalUserRecord(in.get(), text, user));
  }
  {
    File in(std::fopen(path.c_str(), "rb"));
    std::string text;
    EXPECT_EQ(E_FAIL, db_->AppendUrlRecordText(in.get(), text, url, APPEND_TABLE_RECORD, nullptr, 0, 1));
  }
  {
    File in(std::fopen(path.c_str(), "rb"));
    // Flushing in this mode writes the string as it is, so it must not be empty; otherwise there
    // would be nothing to write and nothing to fail.
    std::string text = "x";
    EXPECT_EQ(E_FAIL, db_->AppendUrlRecordText(in.get(), text, url, APPEND_EXCHANGE_RECORD, nullptr, 0, 1));
  }
  std::string text;
  // The user record writer needs a stream, unlike AppendUrlRecordText, which accepts null while
  // flush is 0.
  EXPECT_EQ(E_FAIL, db_->WriteGlobalUserRecord(nullptr, text, user));
}

}  // namespace

namespace {

// A parser of two-field records of either framing, for table texts.
RecordParser TwoFieldParser(record_framing::Framing framing) {
  return [framing](const char* buffer, unsigned int start, unsigned int last, int& consumed, int& status) {
    static constexpr std::size_t kSizes[2] = {16, 16};
    record_framing::FieldSpan fields[2];
    record_framing::FrameRecord(buffer, start, last, kSizes, 2, fields, consumed, status, framing);
  };
}

}  // namespace

// The splice rereads only what changed; whatever the stray bytes around the
// records, it must judge and write each change as the full rewrite does.
TEST(TableSpliceTest, ReadsBackAndWritesAsTheFullChange) {
  const std::string tables[] = {
      "",
      "1\t1\ta\tb\t\n",
      "1\t1\ta\tb\t\n2\t1\tcc\td\t\n1\t2\te\tff\t\n",
      "  1\t1\ta\tb\t\n \r\n2\t1\tcc\td\t\n  ",
      "1\t1\ta\tb\t\n\t1\t1\tx\ty\t\n2\t1\tcc\td\t\n",
      "1\t1\ta\tb\t\n\t\t",
      "1\t1\ta\tb\t\n2\t1\tcc\td\t\n9\t9\tcut",
      "1\t1\ta\tb\t\n2\t1\tcc\td\t\n   ",
      "1\t1\ta\tb\r\n2\t1\tcc\td\r\n",
      "1\t1\ta\tb\t\n \t",
      " ",
      "1\t1\ta\tb\t\n1",
  };
  const std::string appends[] = {"", "1\t1\tn\tm\t\n", "3\t0\tnew\t\t\n"};
  for (const auto framing : {record_framing::Framing::kLenient, record_framing::Framing::kStrict}) {
    const RecordParser parse = TwoFieldParser(framing);
    for (const std::string& table : tables) {
      // Each record of the table in turn is cut, or none (-1).
      int records = 0;
      {
        TableText count(table, parse);
        while (count.Read() == TableText::Next::kRecord) ++records;
      }
      for (int cut = -1; cut < records; ++cut) {
        for (const std::string& appended : appends) {
          SCOPED_TRACE(::testing::Message() << "table \"" << table << "\" cut " << cut << " append \"" << appended
                                            << "\" strict " << (framing == record_framing::Framing::kStrict));
          TableChange change(table, parse);
          TableSplice splice(table, parse);
          for (int i = 0; i <= cut; ++i) ASSERT_EQ(splice.Read(), TableText::Next::kRecord);
          if (cut >= 0) {
            change.Cut(splice.RecordBegin(), splice.RecordSize());
            splice.CutLast();
          }
          splice.ReadToEnd();
          if (!appended.empty()) {
            change.Text() += appended;
            change.TakeAppended();
            splice.Appended() += appended;
          }
          EXPECT_EQ(splice.ReadsBack(), change.ReadsBack());
          std::FILE* out = std::tmpfile();
          ASSERT_NE(out, nullptr);
          EXPECT_TRUE(splice.Write(out));
          std::rewind(out);
          std::string written;
          for (int c; (c = std::fgetc(out)) != EOF;) written += static_cast<char>(c);
          std::fclose(out);
          EXPECT_EQ(written, change.Text());
        }
      }
    }
  }
}

// The inline fast path must frame whatever it takes exactly as FrameRecord
// frames it with either framing, from any position, and take the writer's
// own records (else the fast path would never be the one that frames).
TEST(FrameWriterFormTest, FramesWhatItTakesAsFrameRecord) {
  static constexpr std::size_t kSizes[3] = {16, 20000, 8};
  const std::string big(1234, 'u');
  const std::string longer(12345, 'v');
  struct Case {
    std::string text;
    bool taken;  // at position 0
  };
  const Case cases[] = {
      {"1\t2\t3\ta\tbb\tccc\t\n", true},
      {"0\t0\t0\t\t\t\t\n1\t1\t1\tx\ty\tz\t\n", true},
      {"1\t1234\t0\ta\t" + big + "\t\t\n", true},
      {"01\t02\t3\ta\tbb\tccc\t\n", true},
      {"1\t12345\t0\ta\t" + longer + "\t\t\n", false},
      {"00001\t2\t3\ta\tbb\tccc\t\n", false},
      {"1\t2\t8\ta\tbb\tcccccccc\t\n", false},
      {"1\t2\t3\ta\tbb\tccc\r\n", false},
      {"1\t2\t3\ta\tbbXccc\t\n", false},
      {"1\t2\t3\ta\tbb\tccc\t", false},
      {" 1\t2\t3\ta\tbb\tccc\t\n", false},
      {"1 \t2\t3\ta\tbb\tccc\t\n", false},
      {"1\t2\t3\ta\tbb\tc", false},
      {"1\t2\t3\t", false},
  };
  for (const Case& c : cases) {
    const std::string& text = c.text;
    const auto last = static_cast<unsigned int>(text.size()) - 1u;
    for (unsigned int start = 0; start <= text.size(); ++start) {
      SCOPED_TRACE(::testing::Message() << "case of " << text.size() << " bytes from " << start << ": \""
                                        << text.substr(0, 40) << "\"");
      record_framing::FieldSpan fast[3] = {};
      int fastConsumed = 0;
      const bool taken = record_framing::FrameWriterForm(text.data(), start, last + 1u, kSizes, fast, fastConsumed);
      if (start == 0) {
        EXPECT_EQ(taken, c.taken);
      }
      if (!taken) continue;
      for (const auto framing : {record_framing::Framing::kLenient, record_framing::Framing::kStrict}) {
        record_framing::FieldSpan fields[3] = {};
        int consumed = 0;
        int status = 0;
        record_framing::FrameRecord(text.data(), start, last, kSizes, 3, fields, consumed, status, framing);
        ASSERT_EQ(status, PARSE_RECORD);
        EXPECT_EQ(consumed, fastConsumed);
        for (int i = 0; i < 3; ++i) {
          EXPECT_EQ(fields[i].data, fast[i].data) << i;
          EXPECT_EQ(fields[i].length, fast[i].length) << i;
        }
      }
    }
  }
}
