#include "platform/registry/registry.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/file_time_clock.h"
#include "platform/base/files.h"
#include "testing/test_environment.h"
#include "testing/unsafe_files.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

// Joins the two halves of a FILETIME into one count of 100 ns steps since 1601. The high half is
// widened before the shift, as shifting a 32-bit value by 32 would be undefined.
std::uint64_t Ticks(const FILETIME& ft) {
  return (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// The time in the same ticks that keys carry. Tests compare it for equality with last-write times,
// so the clock must not move between a write and the check.
std::uint64_t Now() {
  FILETIME ft{};
  GetSystemTimeAsFileTime(&ft);
  return Ticks(ft);
}

// Gives a test its own registry directory and closes the handles that Create and Open have
// collected.
class RegistryTest : public ::testing::Test {
 protected:
  RegistryTest() : sandbox_(false) {}
  // Runs while sandbox_ still exists, since members are destroyed after the destructor's body. A
  // failed Create or Open has stored a null handle, which RegCloseKey answers with
  // ERROR_INVALID_HANDLE, so the list needs no filtering.
  ~RegistryTest() override {
    for (HKEY key : open_) RegCloseKey(key);
  }

  // Names the file in the sandbox's directory, whatever directory the registry uses at the moment.
  // After SetDirectory or ReloadFromCopy a test has to build the path from Directory() to see the
  // file in use.
  std::string HivePath(HKEY hive = HKEY_LOCAL_MACHINE) const {
    return sandbox_.RegistryDir() + "/" + platform::registry::HiveFileName(hive);
  }

  // Creates the path with its missing parents and returns a handle that the fixture closes. A
  // failure is recorded but does not stop the test, which then goes on with a null handle.
  HKEY Create(const char* path, HKEY hive = HKEY_LOCAL_MACHINE) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(hive, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
    open_.push_back(key);
    return key;
  }

  // Opens an existing key, for reading unless the caller asks for more, so a test that goes on to
  // write must pass KEY_ALL_ACCESS or another write right. The fixture closes the handle.
  HKEY Open(const char* path, REGSAM sam = KEY_READ, HKEY hive = HKEY_LOCAL_MACHINE) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(hive, path, 0, sam, &key), ERROR_SUCCESS) << path;
    open_.push_back(key);
    return key;
  }

  // Passes the bytes as they stand and adds no NUL, so tests can store strings without a
  // terminator and numbers of the wrong length.
  static LONG Set(HKEY key, const char* name, DWORD type, const std::string& bytes) {
    return RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                          static_cast<DWORD>(bytes.size()));
  }

  // Stores the text with its closing NUL counted: "hello" goes in as 6 bytes, and Query gives back
  // those 6.
  static LONG SetString(HKEY key, const char* name, const std::string& text) {
    return Set(key, name, REG_SZ, std::string(text.c_str(), text.size() + 1));
  }

  // The value's bytes, or "" with `rc` set.
  static std::string Query(HKEY key, const char* name, DWORD* type = nullptr, LONG* rc = nullptr) {
    // The first call has no buffer and yields the size and type; the second fetches the data into
    // a buffer of that size. The resize afterwards follows the size that the second call reports.
    DWORD size = 0;
    LONG result = RegQueryValueExA(key, name, nullptr, type, nullptr, &size);
    std::string bytes(size, '\0');
    if (result == ERROR_SUCCESS) {
      result = RegQueryValueExA(key, name, nullptr, type, reinterpret_cast<BYTE*>(bytes.data()), &size);
      bytes.resize(size);
    }
    if (rc != nullptr) *rc = result;
    // An empty result can mean a failed query or a value of no bytes; rc tells the two apart.
    return result == ERROR_SUCCESS ? bytes : std::string();
  }

  // Points the registry at a fresh directory holding only a copy of the hive
  // file, so what follows is read from the file alone.
  void ReloadFromCopy() {
    // Takes the text from the sandbox's own file, not from an earlier copy. The counter gives the
    // copy a new directory, copy1, copy2 and so on, and the registry stays there until
    // SetDirectory is called again.
    const std::string text = ReadFileBytes(HivePath());
    const std::string other = sandbox_.Root() + "/copy" + std::to_string(++copies_);
    std::filesystem::create_directories(other);
    WriteFileBytes(other + "/HKEY_LOCAL_MACHINE.reg", text);
    platform::registry::SetDirectory(other);
  }

  testing_support::Sandbox sandbox_;
  // Handles for the destructor to close. A test that closes a handle itself keeps it out of this
  // list.
  std::vector<HKEY> open_;
  int copies_ = 0;
};

TEST_F(RegistryTest, EveryValueTypeSurvivesTheFile) {
  struct Case {
    const char* name;
    DWORD type;
    std::string bytes;
  };
  std::string longBinary;
  // The 300 bytes run through the values 0 to 255 and then 0 to 43 again, which is also long
  // enough to spread the hex text over several lines.
  for (int i = 0; i < 300; ++i) longBinary.push_back(static_cast<char>(i));
  // Strings with a NUL in them are given with an explicit length, because the constructor from a
  // plain literal stops at the first NUL. The length counts the closing NUL too, so the quoted
  // path of 17 characters is given as 18.
  const std::vector<Case> cases = {
      {"", REG_SZ, std::string("default\0", 8)},
      {"Plain", REG_SZ, std::string("C:\\Data\\ \"quoted\"\0", 18)},
      {"Empty", REG_SZ, std::string("\0", 1)},
      {"NoTerminator", REG_SZ, "abc"},
      {"Embedded", REG_SZ, std::string("a\0b\0", 4)},
      {"Lines", REG_SZ, std::string("one\r\ntwo\0", 9)},
      {"Expand", REG_EXPAND_SZ, std::string("%TEMP%\\x\0", 9)},
      {"Number", REG_DWORD, std::string("\x2a\0\0\0", 4)},
      {"ShortNumber", REG_DWORD, std::string("\x01\x02", 2)},
      {"Binary", REG_BINARY, longBinary},
      {"EmptyBinary", REG_BINARY, ""},
      {"Multi", REG_MULTI_SZ, std::string("a\0bc\0\0", 6)},
      {"Odd", 0x1234, std::string("\xff\x00\x01", 3)},
      {"None", REG_NONE, ""},
      {"with \\ and \"", REG_SZ, std::string("x\0", 2)},
  };
  HKEY key = Create("Software\\Types");
  for (const auto& c : cases) ASSERT_EQ(Set(key, c.name, c.type, c.bytes), ERROR_SUCCESS) << c.name;

  const std::string text = ReadFileBytes(HivePath());
  // Searching backwards from position 0 can match at the start and nowhere else, which makes this
  // a prefix test.
  EXPECT_EQ(text.rfind("REGEDIT4\n\n[HKEY_LOCAL_MACHINE]\n", 0), 0u) << text;
  EXPECT_NE(text.find("\n@=\"default\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n\"Plain\"=\"C:\\\\Data\\\\ \\\"quoted\\\"\"\n"), std::string::npos) << text;
  // The quoted form implies a closing NUL, which this value lacks. Quoting it would add a byte on
  // reading, so it is written as hex with its type number.
  EXPECT_NE(text.find("\n\"NoTerminator\"=hex(1):61,62,63\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n\"Expand\"=hex(2):25,54,45,4d,50,25,5c,78,00\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n\"Number\"=dword:0000002a\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n\"EmptyBinary\"=hex:\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n\"Odd\"=hex(1234):ff,00,01\n"), std::string::npos) << text;
  EXPECT_NE(text.find(",\\\n  "), std::string::npos) << "long binary values are wrapped";
  // Walks the text line by line. The length leaves out the newline, so a wrapped line may have 80
  // characters with its trailing backslash counted.
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LE(end - start, 80u) << text.substr(start, end - start);
  }

  ReloadFromCopy();
  HKEY reread = Open("Software\\Types");
  for (const auto& c : cases) {
    // Starts from a type that no case uses, so a query that left it untouched would show.
    DWORD type = 0xdead;
    LONG rc = 0;
    EXPECT_EQ(Query(reread, c.name, &type, &rc), c.bytes) << c.name;
    EXPECT_EQ(rc, ERROR_SUCCESS) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
  }
  // Written again, the text is the same: nothing was lost or reinterpreted.
  HKEY writable = Open("Software\\Types", KEY_ALL_ACCESS);
  // Sets the number the value already has, so the content stays the same. The file to compare is
  // the copy, found through Directory(), since HivePath() still names the first one. The clock has
  // not moved, so the last-write times agree as well.
  ASSERT_EQ(Set(writable, "Number", REG_DWORD, std::string("\x2a\0\0\0", 4)), ERROR_SUCCESS);
  EXPECT_EQ(ReadFileBytes(platform::registry::Directory() + "/HKEY_LOCAL_MACHINE.reg"), text);
}

// A null name and an empty one both mean the key's default value: what is set through one is read
// through the other, and deleting by null makes the empty name go missing.
TEST_F(RegistryTest, DefaultValueByNullOrEmptyName) {
  HKEY key = Create("Software\\Default");
  ASSERT_EQ(SetString(key, nullptr, "first"), ERROR_SUCCESS);
  EXPECT_EQ(Query(key, ""), std::string("first\0", 6));
  ASSERT_EQ(SetString(key, "", "second"), ERROR_SUCCESS);
  EXPECT_EQ(Query(key, nullptr), std::string("second\0", 7));
  EXPECT_EQ(RegDeleteValueA(key, nullptr), ERROR_SUCCESS);
  LONG rc = 0;
  Query(key, "", nullptr, &rc);
  EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, NamesIgnoreCaseButKeepTheirSpelling) {
  HKEY key = Create("Software\\MixedCase\\Inner");
  ASSERT_EQ(SetString(key, "ValueName", "v1"), ERROR_SUCCESS);
  // Finds the existing value and replaces its data: the count below stays 1 and the name keeps the
  // spelling it was first set with.
  ASSERT_EQ(SetString(key, "VALUENAME", "v2"), ERROR_SUCCESS);

  HKEY upper = Open("SOFTWARE\\mixedcase\\INNER");
  EXPECT_EQ(Query(upper, "valuename"), std::string("v2\0", 3));
  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKeyA(upper, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(values, 1u);
  char name[64];
  DWORD cch = sizeof name;
  ASSERT_EQ(RegEnumValueA(upper, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, "ValueName");

  HKEY software = Open("software");
  cch = sizeof name;
  ASSERT_EQ(RegEnumKeyExA(software, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, "MixedCase");
  DWORD disposition = 0;
  HKEY again = nullptr;
  // Creating a key that exists under another case opens it, and the disposition says so. The file
  // keeps the spelling of the first creation, which the last check confirms by looking for the new
  // one in vain.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\MIXEDCASE", 0, nullptr, 0, KEY_READ, nullptr, &again,
                            &disposition),
            ERROR_SUCCESS);
  open_.push_back(again);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  const std::string text = ReadFileBytes(HivePath());
  EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\Software\\MixedCase\\Inner]"), std::string::npos) << text;
  EXPECT_EQ(text.find("MIXEDCASE"), std::string::npos) << text;
}

TEST_F(RegistryTest, QueryTellsMissingFromTooSmall) {
  HKEY key = Create("Software\\Query");
  ASSERT_EQ(SetString(key, "Text", "hello"), ERROR_SUCCESS);

  DWORD type = 0;
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);

  // With no data buffer the query succeeds and reports the size needed: 5 letters and the NUL make
  // 6.
  ASSERT_EQ(RegQueryValueExA(key, "Text", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));

  char buf[8];
  std::memset(buf, 'x', sizeof buf);
  // One byte short. The call must still report the type and the full size of 6, so that a caller
  // can try again with a large enough buffer.
  size = 5;
  type = 0;
  EXPECT_EQ(RegQueryValueExA(key, "Text", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(buf[0], 'x') << "a buffer too small is left alone";

  size = sizeof buf;
  ASSERT_EQ(RegQueryValueExA(key, "Text", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 6u);
  EXPECT_STREQ(buf, "hello");

  // A buffer without a size is refused, as its length is unknown. With neither of them the query
  // just tells whether the value exists.
  EXPECT_EQ(RegQueryValueExA(key, "Text", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegQueryValueExA(key, "Text", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);

  // A made-up non-null handle shows that a failed open overwrites the caller's variable with null.
  HKEY missing = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Nowhere", 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(missing, nullptr);
}

// Rights belong to the handle and not to the key: the same key is written through one handle and
// refused through another. The file is compared byte for byte, so a refused call that still saved
// something would show.
TEST_F(RegistryTest, ReadOnlyHandleRefusesEveryWrite) {
  HKEY writable = Create("Software\\Locked\\Child");
  ASSERT_EQ(SetString(writable, "Keep", "yes"), ERROR_SUCCESS);
  const std::string before = ReadFileBytes(HivePath());

  HKEY parent = Open("Software\\Locked");
  HKEY key = Open("Software\\Locked\\Child");
  EXPECT_EQ(SetString(key, "New", "no"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValueA(key, "Keep"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteTreeA(key, nullptr), ERROR_ACCESS_DENIED);
  // Deleting a child is judged by the rights of the parent handle that the call goes through.
  EXPECT_EQ(RegDeleteKeyA(parent, "Child"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteTreeA(parent, "Child"), ERROR_ACCESS_DENIED);
  HKEY sub = nullptr;
  EXPECT_EQ(RegCreateKeyExA(key, "Grandchild", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
            ERROR_ACCESS_DENIED);
  // Opening what already exists is not a write.
  ASSERT_EQ(RegCreateKeyExA(parent, "Child", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr), ERROR_SUCCESS);
  RegCloseKey(sub);
  EXPECT_EQ(ReadFileBytes(HivePath()), before);
  EXPECT_EQ(Query(key, "Keep"), std::string("yes\0", 4));

  // A key opened only for writing cannot be read.
  HKEY writeOnly = Open("Software\\Locked\\Child", KEY_SET_VALUE);
  LONG rc = 0;
  Query(writeOnly, "Keep", nullptr, &rc);
  EXPECT_EQ(rc, ERROR_ACCESS_DENIED);
  // The right to set values works on its own, without the right to read them.
  EXPECT_EQ(SetString(writeOnly, "New", "ok"), ERROR_SUCCESS);
}

// Builds a small tree and takes it apart from the leaves up, holding on to the handles of deleted
// keys to see what they answer.
TEST_F(RegistryTest, DeletingKeysAndTrees) {
  HKEY top = Create("Software\\Tree");
  HKEY leaf = Create("Software\\Tree\\A\\Leaf");
  ASSERT_EQ(SetString(leaf, "v", "1"), ERROR_SUCCESS);
  Create("Software\\Tree\\B");
  ASSERT_EQ(SetString(top, "TopValue", "1"), ERROR_SUCCESS);

  // The order matters: A is refused while Leaf is below it and goes once Leaf is gone. The path
  // a\LEAF also shows that a delete can reach several levels down and ignores case.
  EXPECT_EQ(RegDeleteKeyA(top, "A"), ERROR_ACCESS_DENIED) << "a key with subkeys stays";
  EXPECT_EQ(RegDeleteKeyA(top, "Missing"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteTreeA(top, "Missing\\Deeper"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyA(top, "a\\LEAF"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(top, "A"), ERROR_SUCCESS);

  // The handle of a deleted key knows it.
  LONG rc = 0;
  Query(leaf, "v", nullptr, &rc);
  EXPECT_EQ(rc, ERROR_KEY_DELETED);
  EXPECT_EQ(SetString(leaf, "v", "2"), ERROR_KEY_DELETED);
  char name[32];
  DWORD cch = sizeof name;
  EXPECT_EQ(RegEnumKeyExA(leaf, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
  HKEY sub = nullptr;
  // An empty path asks for the handle's own key again, which no longer exists.
  EXPECT_EQ(RegOpenKeyExA(leaf, "", 0, KEY_READ, &sub), ERROR_KEY_DELETED);

  Create("Software\\Tree\\C\\D\\E");
  // With a subkey name the tree goes together with its top key, unlike the call with a null name
  // below.
  EXPECT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Tree\\C"), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Tree\\C", 0, KEY_READ, &sub), ERROR_FILE_NOT_FOUND);

  // Without a subkey name the key's contents go and the key stays.
  ASSERT_EQ(RegDeleteTreeA(top, nullptr), ERROR_SUCCESS);
  // Both start from 9, so the zeros expected below must have come from the call.
  DWORD subkeys = 9, values = 9;
  ASSERT_EQ(RegQueryInfoKeyA(top, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subkeys, 0u);
  EXPECT_EQ(values, 0u);

  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, ""), ERROR_ACCESS_DENIED) << "a hive cannot be deleted";
  EXPECT_EQ(RegDeleteKeyA(top, ""), ERROR_SUCCESS) << "an empty name deletes the key itself";
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Tree", 0, KEY_READ, &sub), ERROR_FILE_NOT_FOUND);
  // The deleted names must be gone from the file as well, not just from what the handles show.
  EXPECT_EQ(ReadFileBytes(HivePath()).find("Tree"), std::string::npos);
}

TEST_F(RegistryTest, EnumeratingKeysAndValues) {
  Create("Software\\Enum\\beta");
  Create("Software\\Enum\\Alpha");
  Create("Software\\Enum\\gamma_long_name");
  HKEY key = Open("Software\\Enum", KEY_ALL_ACCESS);
  ASSERT_EQ(SetString(key, "Second", "22"), ERROR_SUCCESS);
  ASSERT_EQ(SetString(key, "", "d"), ERROR_SUCCESS);

  std::vector<std::string> names;
  char name[64];
  // Runs past the last key until ERROR_NO_MORE_ITEMS; another error stops the test at the
  // assertion instead of looping on. The size goes in as the buffer's capacity and comes out as
  // the name's length, so it is set afresh for each call.
  for (DWORD i = 0;; ++i) {
    DWORD cch = sizeof name;
    FILETIME ft{};
    const LONG rc = RegEnumKeyExA(key, i, name, &cch, nullptr, nullptr, nullptr, &ft);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(rc, ERROR_SUCCESS);
    EXPECT_EQ(cch, std::strlen(name));
    EXPECT_EQ(Ticks(ft), Now());
    names.emplace_back(name);
  }
  // The keys come back sorted by name, though beta was created before Alpha.
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "gamma_long_name"}));

  // The count includes the NUL: the name's length alone is too small.
  DWORD cch = 5;
  EXPECT_EQ(RegEnumKeyExA(key, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  cch = 6;
  EXPECT_EQ(RegEnumKeyExA(key, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  // On return the count leaves the NUL out: 6 went in for "Alpha" and 5 comes back.
  EXPECT_EQ(cch, 5u);
  // Filled with junk, so the empty class name must have been written by the call.
  char cls[16] = "junk";
  DWORD cchClass = sizeof cls;
  cch = sizeof name;
  EXPECT_EQ(RegEnumKeyExA(key, 1, name, &cch, nullptr, cls, &cchClass, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(cls, "");
  EXPECT_EQ(cchClass, 0u);
  EXPECT_EQ(RegEnumKeyExA(key, 1, nullptr, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);

  // Values come in the order they were first set.
  DWORD type = 0;
  BYTE data[8];
  DWORD cbData = sizeof data;
  cch = sizeof name;
  ASSERT_EQ(RegEnumValueA(key, 0, name, &cch, nullptr, &type, data, &cbData), ERROR_SUCCESS);
  EXPECT_STREQ(name, "Second");
  EXPECT_EQ(cch, 6u);
  // The data size does count the NUL, so "22" is 3 bytes, while the 6 for the name "Second" leaves
  // it out.
  EXPECT_EQ(cbData, 3u);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  cch = sizeof name;
  ASSERT_EQ(RegEnumValueA(key, 1, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, "");
  cch = sizeof name;
  EXPECT_EQ(RegEnumValueA(key, 2, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  // "Second" needs room for 7 characters with its NUL, so 6 is one too few.
  cch = 6;
  EXPECT_EQ(RegEnumValueA(key, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  cch = sizeof name;
  // The data is one byte larger than this. The call fails, and the size needed comes back in place
  // of the 2.
  cbData = 2;
  EXPECT_EQ(RegEnumValueA(key, 0, name, &cch, nullptr, nullptr, data, &cbData), ERROR_MORE_DATA);
  EXPECT_EQ(cbData, 3u);

  DWORD subkeys = 0, maxSubKey = 0, values = 0, maxValueName = 0, maxValue = 0;
  FILETIME ft{};
  ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, &maxSubKey, nullptr, &values, &maxValueName,
                             &maxValue, nullptr, &ft),
            ERROR_SUCCESS);
  EXPECT_EQ(subkeys, 3u);
  // The longest lengths leave out the NUL for names but count it for string data: gamma_long_name
  // has 15 characters, Second has 6, and "22" takes 3 bytes.
  EXPECT_EQ(maxSubKey, 15u);
  EXPECT_EQ(values, 2u);
  EXPECT_EQ(maxValueName, 6u);
  EXPECT_EQ(maxValue, 3u);
  EXPECT_EQ(Ticks(ft), Now());

  // A hive with no keys at all enumerates as empty.
  HKEY classes = nullptr;
  // A null path opens the hive's own top key.
  ASSERT_EQ(RegOpenKeyA(HKEY_CLASSES_ROOT, nullptr, &classes), ERROR_SUCCESS);
  cch = sizeof name;
  EXPECT_EQ(RegEnumKeyExA(classes, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(RegCloseKey(classes), ERROR_SUCCESS);
}

// The clock moves in steps of 10 s, so a last-write time tells which step set it. The child's
// value is set at 10 s and deleted at 20 s; the key Second is created at 30 s and deleted at 40 s;
// the file is looked at and reread at 50 s.
TEST_F(RegistryTest, LastWriteTimeFollowsTheClock) {
  auto& clock = sandbox_.clock();
  auto lastWrite = [](HKEY key) {
    FILETIME ft{};
    EXPECT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, &ft),
              ERROR_SUCCESS);
    return Ticks(ft);
  };
  const std::uint64_t t0 = Now();
  HKEY parent = Create("Software\\Times");
  HKEY child = Create("Software\\Times\\Child");
  EXPECT_EQ(lastWrite(parent), t0);
  EXPECT_EQ(lastWrite(child), t0);

  clock.Advance(10);
  const std::uint64_t t1 = Now();
  // Ten seconds are 100,000,000 ticks of 100 ns.
  EXPECT_EQ(t1 - t0, 10u * 10000000u);
  ASSERT_EQ(SetString(child, "v", "1"), ERROR_SUCCESS);
  EXPECT_EQ(lastWrite(child), t1);
  EXPECT_EQ(lastWrite(parent), t0) << "a value of a subkey does not touch the parent";

  clock.Advance(10);
  HKEY reader = Open("Software\\Times\\Child");
  Query(reader, "v");
  EXPECT_EQ(lastWrite(child), t1) << "reading changes nothing";
  ASSERT_EQ(RegDeleteValueA(child, "v"), ERROR_SUCCESS);
  EXPECT_EQ(lastWrite(child), Now());

  clock.Advance(10);
  Create("Software\\Times\\Second");
  // Creating or deleting a direct subkey counts as a change of the parent, whereas setting a value
  // in the subkey did not.
  EXPECT_EQ(lastWrite(parent), Now());
  clock.Advance(10);
  ASSERT_EQ(RegDeleteKeyA(parent, "Second"), ERROR_SUCCESS);
  const std::uint64_t t4 = Now();
  EXPECT_EQ(lastWrite(parent), t4);

  // Moves the clock past the last change, so that a time taken while reading could not pass for
  // the stored one.
  clock.Advance(10);
  EXPECT_NE(ReadFileBytes(HivePath()).find("[HKEY_LOCAL_MACHINE\\Software\\Times]\n;LastWrite=" + std::to_string(t4) +
                                           "\n"),
            std::string::npos);
  ReloadFromCopy();
  EXPECT_EQ(lastWrite(Open("Software\\Times")), t4);
  char name[16];
  DWORD cch = sizeof name;
  FILETIME ft{};
  // Second is gone, so index 0 is Child. Its value was deleted at 20 s and the clock now stands at
  // 50 s, which makes the 30 s below.
  ASSERT_EQ(RegEnumKeyExA(Open("Software\\Times"), 0, name, &cch, nullptr, nullptr, nullptr, &ft), ERROR_SUCCESS);
  EXPECT_EQ(Ticks(ft), Now() - 30u * 10000000u) << "the child's value was deleted 30 s ago";
}

TEST_F(RegistryTest, HandWrittenFileIsRead) {
  // The text differs from what the registry writes itself: CRLF line ends, a comment, spaces round
  // an = sign, continuation lines indented by blanks or a tab, and a value that is set on one line
  // and taken back by =- on the next.
  WriteFileBytes(HivePath(),
                 "REGEDIT4\r\n"
                 "\r\n"
                 "; written by hand\r\n"
                 "[HKEY_LOCAL_MACHINE\\Software\\Hand\\Made]\r\n"
                 "@=\"the default\"\r\n"
                 "\"Path\" = \"C:\\\\Program Files\\\\X\\\\\"\r\n"
                 "\"Blob\"=hex:01,02,03,\\\r\n"
                 "  04,05,\\\r\n"
                 "\t06\r\n"
                 "\"Count\"=dword:00000010\r\n"
                 "\"Gone\"=\"x\"\r\n"
                 "\"Gone\"=-\r\n"
                 "\r\n"
                 "[HKEY_LOCAL_MACHINE\\Software\\Hand\\Made\\Sub]\r\n"
                 ";LastWrite=133000000000000000\r\n"
                 "\"Expand\"=hex(2):25,41,25,\\\r\n"
                 "  00\r\n");
  // A key without a last-write line has the file's time.
  const timespec times[2] = {{1577836800, 0}, {1577836800, 0}};
  // Gives the file a known modification time, midnight UTC on 1 January 2020, before the key is
  // opened.
  ASSERT_EQ(utimensat(AT_FDCWD, HivePath().c_str(), times, 0), 0);

  HKEY key = Open("Software\\Hand\\Made");
  EXPECT_EQ(Query(key, nullptr), std::string("the default\0", 12));
  // A doubled backslash in the file stands for one, so the path has 19 characters and its NUL
  // makes 20. The value is also asked for in another case than the file spells it.
  EXPECT_EQ(Query(key, "path"), std::string("C:\\Program Files\\X\\\0", 20));
  DWORD type = 0;
  EXPECT_EQ(Query(key, "Blob", &type), std::string("\x01\x02\x03\x04\x05\x06"));
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  // The digits are hexadecimal, so 00000010 is 16, and the value's bytes are stored lowest first.
  EXPECT_EQ(Query(key, "Count", &type), std::string("\x10\0\0\0", 4));
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  LONG rc = 0;
  Query(key, "Gone", nullptr, &rc);
  EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
  HKEY sub = Open("Software\\Hand\\Made\\Sub");
  EXPECT_EQ(Query(sub, "Expand", &type), std::string("%A%\0", 4));
  EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));

  FILETIME ft{};
  ASSERT_EQ(RegQueryInfoKeyA(sub, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, &ft),
            ERROR_SUCCESS);
  // The key's own last-write line takes precedence over the file's time.
  EXPECT_EQ(Ticks(ft), 133000000000000000u);
  ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, &ft),
            ERROR_SUCCESS);
  // From 1601 to 1970 there are 11644473600 seconds. Adding them moves the file's Unix time to the
  // FILETIME epoch, and the factor turns seconds into 100 ns ticks.
  EXPECT_EQ(Ticks(ft), (1577836800u + 11644473600u) * 10000000u);
  EXPECT_EQ(platform::registry::LastHiveError(), "");
}

// A malformed hive makes opening, creating and setting fail with ERROR_BADDB, and the error names
// the file, the line and the reason. The failure is not permanent: once the file is repaired, the
// next set works and the error is cleared.
TEST_F(RegistryTest, MalformedFilesAreErrorsWithTheirLine) {
  struct Case {
    const char* text;
    int line;
    const char* what;
  };
  const Case cases[] = {
      {"Windows registry\n", 1, "the first line is not REGEDIT4"},
      {"REGEDIT4\n\n\"x\"=\"y\"\n", 3, "value outside a key"},
      {"REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\A\n", 3, "key header without closing ]"},
      {"REGEDIT4\n[HKEY_CLASSES_ROOT\\A]\n", 2, "key outside HKEY_LOCAL_MACHINE"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\A\\\\B]\n", 2, "bad key name"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"x\"=\"open\n", 3, "unterminated string"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"x\"=\"C:\\dir\"\n", 3, "unknown escape \\d"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"x\"=\"a\" b\n", 3, "unexpected text after the string"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"x\"=dword:12345678a\n", 3, "bad dword"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"x\"=dword:\n", 3, "bad dword"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"x\"=hex:01,zz\n", 3, "bad hex byte"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\n\"x\"=hex:01,\\\n  02,\\\n  123\n", 4, "bad hex byte"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"x\"=hex:01,02,\n", 3, "bad hex byte"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"x\"=hex(two):01\n", 3, "bad hex(type)"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"x\" \"y\"\n", 3, "= expected after the value name"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"x\"=yes\n", 3, "unrecognised value data"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\nx=1\n", 3, "unrecognised line"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n;LastWrite=12x\n", 3, "bad last-write time"},
      {"REGEDIT4\n[-HKEY_LOCAL_MACHINE]\n", 2, "cannot remove the hive itself"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    WriteFileBytes(HivePath(), c.text);
    const std::string expected = HivePath() + ":" + std::to_string(c.line) + ": " + c.what;
    ::testing::internal::CaptureStderr();
    HKEY key = nullptr;
    // Three calls in a row meet the same bad file, one to open, one to create and one to set, so
    // the single line expected on stderr shows that repeats stay silent.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "A", 0, KEY_READ, &key), ERROR_BADDB);
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "B", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_BADDB);
    EXPECT_EQ(SetString(HKEY_LOCAL_MACHINE, "v", "1"), ERROR_BADDB);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(platform::registry::LastHiveError(), expected);
    EXPECT_EQ(err, expected + "\n") << "printed once";
    EXPECT_EQ(ReadFileBytes(HivePath()), c.text) << "a malformed file is never overwritten";
    // Repaired, the hive works and its next problem is reported afresh.
    WriteFileBytes(HivePath(), "REGEDIT4\n");
    EXPECT_EQ(SetString(HKEY_LOCAL_MACHINE, "v", "1"), ERROR_SUCCESS);
    EXPECT_EQ(platform::registry::LastHiveError(), "");
  }
  // Other hives are not affected.
  WriteFileBytes(HivePath(), "junk\n");
  ::testing::internal::CaptureStderr();
  // Calls on the healthy hive stand before and after the two failing ones. They neither cause a
  // second report nor clear the last error, which goes on naming the other hive.
  EXPECT_EQ(SetString(HKEY_CLASSES_ROOT, "v", "1"), ERROR_SUCCESS);
  EXPECT_EQ(SetString(HKEY_LOCAL_MACHINE, "v", "1"), ERROR_BADDB);
  EXPECT_EQ(SetString(HKEY_LOCAL_MACHINE, "v", "1"), ERROR_BADDB);
  EXPECT_EQ(SetString(HKEY_CLASSES_ROOT, "v", "2"), ERROR_SUCCESS);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), HivePath() + ":1: the first line is not REGEDIT4\n");
  EXPECT_EQ(platform::registry::LastHiveError(), HivePath() + ":1: the first line is not REGEDIT4");
}

// A link (even to a good hive), a FIFO or a file past the size limit in a
// hive's place is a hive that cannot be read, nor written, and says why;
// none blocks. Once a hive is there again it is read.
TEST_F(RegistryTest, WhatIsNoHiveFileIsNotRead) {
  testing_support::HangGuard guard;
  const std::string good = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\A]\n\"x\"=\"y\"\n";
  const struct {
    testing_support::UnsafeFile kind;
    std::string reason;
  } cases[] = {
      {testing_support::UnsafeFile::kFifo, "not a regular file"},
      {testing_support::UnsafeFile::kLink, "a symbolic link"},
      {testing_support::UnsafeFile::kOverLimit,
       "larger than " + std::to_string(platform::kMaxFileReadBytes) + " bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Describe(c.kind));
    // Read once as a good file first, so that nothing kept of it stands in.
    WriteFileBytes(HivePath(), good);
    Open("A");
    testing_support::PlantUnsafeFile(HivePath(), c.kind, good);
    struct stat before{};
    ASSERT_EQ(lstat(HivePath().c_str(), &before), 0);
    const std::string expected = HivePath() + ": cannot read: " + c.reason;
    ::testing::internal::CaptureStderr();
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "A", 0, KEY_READ, &key), ERROR_CANTREAD);
    EXPECT_NE(SetString(HKEY_LOCAL_MACHINE, "v", "1"), ERROR_SUCCESS);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), expected + "\n");
    EXPECT_EQ(platform::registry::LastHiveError(), expected);
    struct stat after{};
    ASSERT_EQ(lstat(HivePath().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, before.st_size);
    std::filesystem::remove(HivePath());
  }
}

// A key path of `depth` names below the hive, each "k".
std::string DeepPath(std::size_t depth) {
  std::string path;
  // Each level after the first adds two bytes: depth 3 gives k\k\k, and depth 300,000 gives
  // 599,999 bytes.
  for (std::size_t i = 0; i < depth; ++i) path += i == 0 ? "k" : "\\k";
  return path;
}

// Keys nested deeper than the registry allows make a hive malformed, however
// deep. The deepest cases are the ones that exhausted the stack: 50,000 levels
// when the hive was written, 300,000 (a 600 KB file) when it was freed.
TEST_F(RegistryTest, TooDeeplyNestedHiveIsMalformed) {
  struct Case {
    std::size_t depth;
    bool readable;
  };
  // 512 and 513 lie on either side of the limit, which counts the names below the hive and not the
  // hive itself.
  const Case cases[] = {{1, true}, {512, true}, {513, false}, {50000, false}, {300000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    const std::string text = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\" + DeepPath(c.depth) + "]\n\"v\"=\"1\"\n";
    const LONG expected = c.readable ? ERROR_SUCCESS : ERROR_BADDB;
    const std::string problem = HivePath() + ":3: keys nested deeper than 512 levels";
    // For a readable depth this expects no error; otherwise it expects the report and the file
    // left as written. It has to run before the file is replaced by a healthy one, because reading
    // that clears the error.
    auto checkRefused = [&] {
      EXPECT_EQ(platform::registry::LastHiveError(), c.readable ? std::string() : problem);
      if (!c.readable) {
        EXPECT_EQ(ReadFileBytes(HivePath()), text) << "a malformed file is never overwritten";
      }
    };
    ::testing::internal::CaptureStderr();

    // Read, then replaced by a healthy file, so the hive read first is freed.
    WriteFileBytes(HivePath(), text);
    HKEY key = nullptr;
    // Just the top key is asked for, but the file as a whole has to parse first, so the depth
    // further down decides the result.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "k", 0, KEY_READ, &key), expected);
    if (key != nullptr) open_.push_back(key);
    checkRefused();
    WriteFileBytes(HivePath(), "REGEDIT4\n");
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "k", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);

    // Changed, so the hive is written.
    WriteFileBytes(HivePath(), text);
    // A readable hive is formatted and saved here with its full depth, while a malformed one must
    // be refused before anything is written.
    EXPECT_EQ(SetString(HKEY_LOCAL_MACHINE, "w", "1"), expected);
    checkRefused();
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Two reports are expected because the file was bad twice with a healthy one in between. The
    // same bad file met again without a repair would be reported once.
    EXPECT_EQ(err, c.readable ? std::string() : problem + "\n" + problem + "\n");
    if (c.readable) {
      ReloadFromCopy();
      // Reads the deepest key from the saved text, which shows that the save kept the full depth.
      // The registry then returns to the sandbox's directory, where the next case writes its file.
      EXPECT_EQ(Query(Open(DeepPath(c.depth).c_str()), "v"), std::string("1\0", 2));
      platform::registry::SetDirectory(sandbox_.RegistryDir());
    }
    WriteFileBytes(HivePath(), "REGEDIT4\n");
    EXPECT_EQ(SetString(HKEY_LOCAL_MACHINE, "w", "1"), ERROR_SUCCESS) << "healthy for the next case";
  }
}

// Nothing the registry's functions create nests deeper than a hive may be read.
TEST_F(RegistryTest, KeysAreNotCreatedDeeperThanTheLimit) {
  // Depth counts from the hive and not from the handle, so a base at level 500 leaves room for 12
  // more names: 500 + 12 = 512 passes and 500 + 13 = 513 fails.
  HKEY base = Create(DeepPath(500).c_str());
  const std::string before = ReadFileBytes(HivePath());
  struct Case {
    HKEY from;
    std::string sub;
    LONG rc;
  };
  // The refused paths come first, because the file is compared with the text saved above and the
  // two paths that succeed change it. Those starting with other or x begin with a key that does
  // not exist yet, which must not be left behind when the path is refused.
  const Case cases[] = {
      {HKEY_LOCAL_MACHINE, DeepPath(513), ERROR_BAD_PATHNAME},
      {HKEY_LOCAL_MACHINE, "other\\" + DeepPath(512), ERROR_BAD_PATHNAME},
      {base, DeepPath(13), ERROR_BAD_PATHNAME},
      {base, "x\\" + DeepPath(12), ERROR_BAD_PATHNAME},
      {base, DeepPath(12), ERROR_SUCCESS},
      {HKEY_LOCAL_MACHINE, "other\\" + DeepPath(511), ERROR_SUCCESS},
  };
  for (const auto& c : cases) {
    // Shows the start and the length of the path, as the whole can be over 1,000 characters long.
    SCOPED_TRACE(c.sub.substr(0, 12) + " " + std::to_string(c.sub.size()));
    HKEY key = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(RegCreateKeyExA(c.from, c.sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), c.rc);
    if (c.rc != ERROR_SUCCESS) {
      EXPECT_EQ(key, nullptr);
      EXPECT_EQ(ReadFileBytes(HivePath()), before) << "nothing half-made";
    } else {
      open_.push_back(key);
    }
  }
  // What was created right at the limit must also be accepted when it is read back from the file.
  ReloadFromCopy();
  Open(DeepPath(512).c_str());
  Open(("other\\" + DeepPath(511)).c_str());
  EXPECT_EQ(platform::registry::LastHiveError(), "");
}

// A hive without a file behaves like one whose file is empty: enumeration ends at once, and
// neither state counts as malformed.
TEST_F(RegistryTest, EmptyOrMissingFileIsAnEmptyHive) {
  char name[16];
  DWORD cch = sizeof name;
  EXPECT_EQ(RegEnumKeyExA(HKEY_LOCAL_MACHINE, 0, name, &cch, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);
  EXPECT_FALSE(testing_support::FileExists(HivePath())) << "reading creates nothing";
  WriteFileBytes(HivePath(), "");
  cch = sizeof name;
  EXPECT_EQ(RegEnumKeyExA(HKEY_LOCAL_MACHINE, 0, name, &cch, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);
}

// A handle opened before the file changed must see the new content on its next use, and a set
// through it must build on that content instead of bringing back the older one.
TEST_F(RegistryTest, HandlesSeeChangesMadeByOthers) {
  HKEY key = Create("Software\\Shared");
  ASSERT_EQ(SetString(key, "Mine", "1"), ERROR_SUCCESS);
  std::string text = ReadFileBytes(HivePath());
  const std::string header = "[HKEY_LOCAL_MACHINE\\Software\\Shared]\n";
  const std::size_t at = text.find(header);
  ASSERT_NE(at, std::string::npos);
  // Another program replaces the file; the same size keeps the test honest
  // about noticing a change that a size check alone would miss.
  std::string changed = text;
  // Old and new text are both 10 characters long and differ in a single digit.
  changed.replace(changed.find("\"Mine\"=\"1\""), 10, "\"Mine\"=\"2\"");
  WriteFileBytes(HivePath(), changed);
  EXPECT_EQ(Query(key, "Mine"), std::string("2\0", 2));
  ASSERT_EQ(SetString(key, "Other", "3"), ERROR_SUCCESS);
  EXPECT_NE(ReadFileBytes(HivePath()).find("\"Mine\"=\"2\"\n\"Other\"=\"3\"\n"), std::string::npos);

  // A handle names its key, not a file: in another directory it finds that
  // directory's key of the same name.
  const std::string other = sandbox_.Root() + "/elsewhere/deeper";
  // Neither level of this path exists yet, so the registry has to make both before it can save
  // there.
  platform::registry::SetDirectory(other);
  EXPECT_EQ(platform::registry::Directory(), other);
  LONG rc = 0;
  Query(key, "Mine", nullptr, &rc);
  EXPECT_EQ(rc, ERROR_KEY_DELETED);
  // Creating the key in the new directory makes the old handle work again, since it finds its key
  // by name.
  Create("Software\\Shared");
  ASSERT_EQ(SetString(key, "Mine", "4"), ERROR_SUCCESS);
  struct stat st{};
  ASSERT_EQ(stat(other.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "the directory is created for its owner only";
  ASSERT_EQ(stat((other + "/HKEY_LOCAL_MACHINE.reg").c_str(), &st), 0);
  // The hive file itself gives rights to its owner alone as well.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(RegistryTest, BadHandlesAndPaths) {
  HKEY key = nullptr;
  // One trailing backslash is accepted and dropped: the key is opened further down as
  // Software\Handles.
  ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "Software\\Handles\\", &key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // Once closed, the handle is refused by a second close and by a set alike.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(SetString(key, "v", "1"), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(nullptr), ERROR_INVALID_HANDLE);
  // A predefined key for which the registry has no hive counts as a bad handle and not as a
  // missing key.
  const HKEY currentUser = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u));
  EXPECT_EQ(RegOpenKeyExA(currentUser, "Software", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
  // Closing a hive's predefined handle succeeds without effect: the same handle is used again
  // right after.
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);

  // An empty name at the start or in the middle of a path is refused, and so is a line break,
  // which would split the key's header in the line-based hive file.
  for (const char* bad : {"\\Software", "Software\\\\Handles", "Software\\Bad\nName"}) {
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, bad, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_BAD_PATHNAME)
        << bad;
  }
  EXPECT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "Software\\Handles", &key), ERROR_SUCCESS);
  open_.push_back(key);
  EXPECT_EQ(SetString(key, "two\nlines", "x"), ERROR_INVALID_PARAMETER);
  // Null data is refused with a length of 4 but accepted with a length of 0, where there is
  // nothing to read through the pointer.
  EXPECT_EQ(RegSetValueExA(key, "null", 0, REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegSetValueExA(key, "null", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);

  EXPECT_EQ(platform::registry::HiveFileName(HKEY_LOCAL_MACHINE), "HKEY_LOCAL_MACHINE.reg");
  EXPECT_EQ(platform::registry::HiveFileName(HKEY_CLASSES_ROOT), "HKEY_CLASSES_ROOT.reg");
  EXPECT_EQ(platform::registry::HiveFileName(HKEY_USERS), "HKEY_USERS.reg");
}

// HALDOVERINE_REGISTRY names the directory itself, while XDG_CONFIG_HOME and, after it, HOME give
// a base to which a fixed path is added. An XDG_CONFIG_HOME that is not absolute is passed over,
// as the last row shows.
TEST_F(RegistryTest, DefaultDirectoryFromTheEnvironment) {
  struct Case {
    const char* registry;
    const char* xdg;
    const char* home;
    std::string expected;
  };
  const Case cases[] = {
      {"/r/dir", "/x", "/h", "/r/dir"},
      {"", "/x", "/h", "/x/haldoverine/registry"},
      {nullptr, nullptr, "/h", "/h/.config/haldoverine/registry"},
      {nullptr, "relative", "/h", "/h/.config/haldoverine/registry"},
  };
  // A null pointer in the table means that the variable is unset, which setenv cannot express.
  auto put = [](const char* name, const char* value) {
    if (value == nullptr) {
      unsetenv(name);
    } else {
      setenv(name, value, 1);
    }
  };
  const std::string saved[3] = {getenv("HALDOVERINE_REGISTRY"), getenv("XDG_CONFIG_HOME"), getenv("HOME")};
  for (const auto& c : cases) {
    put("HALDOVERINE_REGISTRY", c.registry);
    put("XDG_CONFIG_HOME", c.xdg);
    put("HOME", c.home);
    EXPECT_EQ(platform::registry::DefaultDirectory(), c.expected);
  }
  // From here on Directory() follows the environment, which still holds the last case's values.
  // The final check finds the sandbox's directory without another SetDirectory, so the variables
  // are looked up later and not remembered from this call.
  platform::registry::SetDirectory("");
  EXPECT_EQ(platform::registry::Directory(), "/h/.config/haldoverine/registry");
  put("HALDOVERINE_REGISTRY", saved[0].c_str());
  put("XDG_CONFIG_HOME", saved[1].c_str());
  put("HOME", saved[2].c_str());
  EXPECT_EQ(platform::registry::Directory(), sandbox_.RegistryDir());
}

// Writers in several processes, each setting its own values at once.
TEST_F(RegistryTest, ConcurrentProcessesLoseNothing) {
  // Six processes write 15 values each into one key, 90 in all. A process that saved a stale copy
  // of the hive would wipe out values the others had just set, and the reads at the end would miss
  // them.
  Create("Software\\Race");
  constexpr int kProcesses = 6;
  constexpr int kValues = 15;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child leaves through _exit, so it neither runs on into the rest of the test nor destroys
    // the fixture, whose sandbox the parent still uses. Its exit code carries the result, as a
    // failed expectation recorded in the child would not reach the parent.
    if (pid == 0) {
      int failures = 0;
      HKEY key = nullptr;
      if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Race", 0, KEY_WRITE, &key) != ERROR_SUCCESS) _exit(2);
      for (int i = 0; i < kValues; ++i) {
        const std::string name = "p" + std::to_string(p) + "_" + std::to_string(i);
        if (SetString(key, name.c_str(), name) != ERROR_SUCCESS) ++failures;
      }
      _exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  // Waiting for the children first makes sure that the writing is over before the values are read.
  // A child killed by a signal fails the check just like one that exits with 1 or 2.
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  HKEY key = Open("Software\\Race");
  for (int p = 0; p < kProcesses; ++p) {
    for (int i = 0; i < kValues; ++i) {
      const std::string name = "p" + std::to_string(p) + "_" + std::to_string(i);
      EXPECT_EQ(Query(key, name.c_str()), name + '\0');
    }
  }
}

TEST_F(RegistryTest, ConcurrentThreadsLoseNothing) {
  // Four threads share this one handle, and each reads its own value back right after setting it,
  // while the others go on changing the same key.
  HKEY key = Create("Software\\Threads");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is copied because the loop variable moves on while the thread runs.
    threads.emplace_back([key, t] {
      for (int i = 0; i < 10; ++i) {
        const std::string name = "t" + std::to_string(t) + "_" + std::to_string(i);
        EXPECT_EQ(SetString(key, name.c_str(), name), ERROR_SUCCESS);
        EXPECT_EQ(Query(key, name.c_str()), name + '\0');
      }
    });
  }
  for (auto& thread : threads) thread.join();
  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  // Four threads with 10 distinct names each; a lost update would leave fewer.
  EXPECT_EQ(values, 40u);
}

TEST_F(RegistryTest, FailedSaveKeepsTheOldFile) {
  HKEY key = Create("Software\\Save");
  ASSERT_EQ(SetString(key, "Old", "kept"), ERROR_SUCCESS);
  const std::string before = ReadFileBytes(HivePath());

  // A file size limit makes the write itself fail, whoever runs the test.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Writing past the limit raises SIGXFSZ, which would kill the process; when it is ignored, the
    // write fails with an error instead. This happens in a child because an unprivileged process
    // cannot raise its hard limit again.
    signal(SIGXFSZ, SIG_IGN);
    // 16 bytes do not even hold the hive's opening lines, so the save is bound to fail.
    rlimit limit{16, 16};
    setrlimit(RLIMIT_FSIZE, &limit);
    _exit(SetString(key, "New", std::string(100, 'x')) == ERROR_CANTWRITE ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The parent now checks that the save that broke off left no trace: the file has its old bytes,
  // the old value can be read and the new one is not found.
  EXPECT_EQ(ReadFileBytes(HivePath()), before);
  EXPECT_EQ(Query(key, "Old"), std::string("kept\0", 5));
  LONG rc = 0;
  Query(key, "New", nullptr, &rc);
  EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
  std::vector<std::string> leftovers;
  for (const auto& entry : std::filesystem::directory_iterator(sandbox_.RegistryDir())) {
    leftovers.push_back(entry.path().filename().string());
  }
  // Whatever a save creates beside the hive must be gone too, after success and failure alike: the
  // hive's file is alone in its directory.
  EXPECT_EQ(leftovers, std::vector<std::string>{"HKEY_LOCAL_MACHINE.reg"});

  // A directory that cannot be created.
  WriteFileBytes(sandbox_.Root() + "/plainfile", "x");
  // The parent of this path is a plain file, so making the directory fails even for root.
  platform::registry::SetDirectory(sandbox_.Root() + "/plainfile/registry");
  EXPECT_EQ(SetString(HKEY_LOCAL_MACHINE, "v", "1"), ERROR_CANTWRITE);
  platform::registry::SetDirectory(sandbox_.RegistryDir());
}

// A batch's changes, nested batches' included, reach the file together at
// the outermost end; the calls within see them at once.
TEST_F(RegistryTest, BatchSavesItsChangesTogetherAtItsEnd) {
  HKEY before = Create("Software\\Batch");
  ASSERT_EQ(SetString(before, "Old", "kept"), ERROR_SUCCESS);
  const std::string saved = ReadFileBytes(HivePath());
  {
    platform::registry::Batch outer;
    ASSERT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Batch"), ERROR_SUCCESS);
    {
      platform::registry::Batch inner;
      HKEY again = Create("Software\\Batch\\Sub");
      ASSERT_EQ(SetString(again, "New", "made"), ERROR_SUCCESS);
      EXPECT_EQ(inner.Commit(), ERROR_SUCCESS);
    }
    EXPECT_EQ(ReadFileBytes(HivePath()), saved) << "nothing is saved before the outermost end";
    EXPECT_EQ(Query(Open("Software\\Batch\\Sub"), "New"), std::string("made\0", 5));
    LONG rc = 0;
    Query(before, "Old", nullptr, &rc);
    EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(outer.Commit(), ERROR_SUCCESS);
  }
  EXPECT_NE(ReadFileBytes(HivePath()), saved);
  ReloadFromCopy();
  EXPECT_EQ(Query(Open("Software\\Batch\\Sub"), "New"), std::string("made\0", 5));
  LONG rc = 0;
  Query(Open("Software\\Batch"), "Old", nullptr, &rc);
  EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, BatchThatCannotBeSavedKeepsTheOldFile) {
  HKEY key = Create("Software\\Save");
  ASSERT_EQ(SetString(key, "Old", "kept"), ERROR_SUCCESS);
  const std::string before = ReadFileBytes(HivePath());
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{16, 16};
    setrlimit(RLIMIT_FSIZE, &limit);
    platform::registry::Batch batch;
    const bool within = SetString(key, "New", std::string(100, 'x')) == ERROR_SUCCESS;
    _exit(within && batch.Commit() == ERROR_CANTWRITE ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(ReadFileBytes(HivePath()), before);
  std::vector<std::string> leftovers;
  for (const auto& entry : std::filesystem::directory_iterator(sandbox_.RegistryDir())) {
    leftovers.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(leftovers, std::vector<std::string>{"HKEY_LOCAL_MACHINE.reg"});
}

TEST_F(RegistryTest, ReadOnlyDirectoryKeepsTheOldFile) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  HKEY key = Create("Software\\Save");
  ASSERT_EQ(SetString(key, "Old", "kept"), ERROR_SUCCESS);
  const std::string before = ReadFileBytes(HivePath());
  // Without write permission on the directory no file can be created or renamed in it, though the
  // hive's own file stays writable. The set must report the failure and not fall back to writing
  // into that file directly.
  ASSERT_EQ(chmod(sandbox_.RegistryDir().c_str(), 0500), 0);
  EXPECT_EQ(SetString(key, "New", "lost"), ERROR_CANTWRITE);
  EXPECT_EQ(Query(key, "Old"), std::string("kept\0", 5));
  // Gives the permission back, so that files in the directory can be created and removed again.
  ASSERT_EQ(chmod(sandbox_.RegistryDir().c_str(), 0700), 0);
  EXPECT_EQ(ReadFileBytes(HivePath()), before);
}

}  // namespace
