// Writes the fuzz targets' seed corpora with the program's own writers:
//   fuzz_seeds <corpus directory>
// gives <dir>/url_table, <dir>/user_table, <dir>/config_file,
// <dir>/registry_hive and <dir>/exchange_file, a few small valid files each. The clock stands still,
// so the same files come out every time.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "database/config_file.h"
#include "database/global_user_entry.h"
#include "database/impexp_header.h"
#include "database/littlebigdatabase.h"
#include "database/url_entry.h"
#include "fuzz/support/fuzz_environment.h"
#include "platform/registry/registry.h"
#include "platform/system/clock.h"

namespace {

// The corpus directory from the command line. main sets it before the first Save, which builds
// every path from it.
std::string g_out;

// Writes one seed to <corpus>/<target>/<name>, creating missing directories and replacing a file
// already there, so the tool can be run again over an old corpus.
void Save(const std::string& target, const std::string& name, const std::string& bytes) {
  const std::string dir = g_out + "/" + target;
  std::filesystem::create_directories(dir);
  fuzz_support::WriteFile(dir + "/" + name, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

template <std::size_t N>
void Put(char (&slot)[N], const char* text) {
  // The whole slot is cleared first, so nothing of a longer earlier text stays behind the new one.
  // Text that does not fit is cut to N - 1 characters and still ends with a NUL.
  std::memset(slot, 0, N);
  std::snprintf(slot, N, "%s", text);
}

// A URL record in clear text. timestampNFlags is one field with two parts split by a TAB: a
// 14-digit time or -1, then a flag digit, as in 09032026070503, TAB, 0.
struct Login {
  const char* owner;
  const char* url;
  const char* login;
  const char* password;
  const char* timestampNFlags;
};

// Appends each login's record in the append mode given (table or exchange).
void AppendLogins(CLittleBigDataBase& db, std::string& text, int mode, std::initializer_list<Login> logins) {
  // Both entries are reused for every login, hence the Clear at the top of the loop. Only sealed
  // is written; plain exists to be enciphered into it.
  CUrlEntry plain;
  CUrlEntry sealed;
  for (const Login& l : logins) {
    plain.Clear();
    Put(plain.m_szUserId, l.owner);
    Put(plain.m_szUrl, l.url);
    Put(plain.m_szLogin, l.login);
    Put(plain.m_szPassword, l.password);
    Put(plain.m_szTimestampNFlags, l.timestampNFlags);
    FUZZ_CHECK(plain.EncryptInto(sealed) == S_OK, "cannot encipher a URL record");
    FUZZ_CHECK(db.AppendUrlRecordText(nullptr, text, sealed, mode, nullptr, 0, 0) == S_OK,
               "cannot write a URL record");
  }
}

std::string UrlTable(CLittleBigDataBase& db, std::initializer_list<Login> logins) {
  std::string text;
  AppendLogins(db, text, APPEND_TABLE_RECORD, logins);
  return text;
}

// An exchange file: the header, then each login's record without its owner.
std::string ExchangeFile(CLittleBigDataBase& db, const char* version, const char* yesNo, const char* password,
                         std::initializer_list<Login> logins) {
  CDataCodec codec;
  auto header = std::make_unique<CImpExpHeader>();
  std::string text;
  // The order matters twice: Serialize runs only once the fields are enciphered, and it puts the
  // header into text before any record is appended, which is where the reader looks for it.
  FUZZ_CHECK(header->SetEncrypted(codec, version, yesNo, password) == S_OK && header->Serialize(text) == S_OK,
             "cannot write an exchange header");
  AppendLogins(db, text, APPEND_EXCHANGE_RECORD, logins);
  return text;
}

struct User {
  const char* id;
  const char* login;
  const char* password;
  const char* status;
  const char* profile;
  const char* timestamp;
};

// Builds the table in text. The record writer also takes a FILE, so it is given /dev/null and only
// the string is kept.
std::string UserTable(CLittleBigDataBase& db, std::initializer_list<User> users) {
  std::string text;
  auto plain = std::make_unique<CGlobalUserEntry>();
  auto sealed = std::make_unique<CGlobalUserEntry>();
  std::FILE* sink = std::fopen("/dev/null", "wb");
  FUZZ_CHECK(sink != nullptr, "cannot open /dev/null");
  for (const User& u : users) {
    plain->Clear();
    Put(plain->m_szUserId, u.id);
    Put(plain->m_szLogin, u.login);
    Put(plain->m_szPassword, u.password);
    Put(plain->m_szStatus, u.status);
    Put(plain->m_szProfile, u.profile);
    Put(plain->m_szTimestamp, u.timestamp);
    FUZZ_CHECK(plain->EncryptInto(*sealed) == S_OK, "cannot encipher a user record");
    FUZZ_CHECK(db.WriteGlobalUserRecord(sink, text, *sealed) == S_OK, "cannot write a user record");
  }
  std::fclose(sink);
  return text;
}

// Reads in binary so that bytes come back unchanged. A file that cannot be opened gives an empty
// string, not an error.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Lets the program write its own configuration file, then returns a copy of the content. Each call
// goes through the same db, so the bytes have to be read back before the next call writes.
std::string Settings(CLittleBigDataBase& db, BYTE multiuser, const char* user, int session, BYTE off, BYTE context) {
  CGlobalSettingsInfo s;
  s.m_bDisableMultiuser = multiuser;
  Put(s.m_szDefaultUser, user);
  s.m_nSessionExpirationTime = session;
  s.m_bDisableMorvidex = off;
  s.m_bDisableContext = context;
  FUZZ_CHECK(db.WriteGlobalSettings(s) == S_OK, "cannot write the configuration file");
  return ReadAll(db.m_szConfigPath);
}

// size counts bytes and, for strings, includes the closing NUL; callers get that by passing sizeof
// of a literal.
void SetValue(HKEY key, const char* name, DWORD type, const void* data, DWORD size) {
  FUZZ_CHECK(RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS,
             std::string("cannot set ") + name);
}

// Opens the key when it exists already and otherwise creates it with any missing parents. The
// caller must close the handle.
HKEY CreateKey(const char* path) {
  HKEY key = nullptr;
  FUZZ_CHECK(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
                 ERROR_SUCCESS,
             std::string("cannot create ") + path);
  return key;
}

// Takes the hive from the registry's file on disk, not from the API, so it sees only what has been
// written out by then. main closes its keys before each call.
std::string HiveFile() {
  return ReadAll(platform::registry::Directory() + "/" + platform::registry::HiveFileName(HKEY_LOCAL_MACHINE));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
    return 2;
  }
  g_out = argv[1];
  platform::system::FixedClock clock;
  clock.SetLocal(2026, 3, 9, 7, 5, 3);
  platform::system::SetClock(&clock);
  fuzz_support::SetUp();
  CLittleBigDataBase db;

  Save("url_table", "one_login",
       UrlTable(db, {{"1", "https://www.example.com/login", "alice", "s3cret!", "09032026070503\t0"}}));
  Save("url_table", "two_owners",
       UrlTable(db, {{"1", "https://www.example.com/login", "alice", "s3cret!", "09032026070503\t1"},
                     {"2", "https://www.example.com/login?next=%2F", "bob", "pa\tss", "-1\t0"},
                     {"1", "http://mail.example.org/", "alice@example.org", "", "31122025235959\t0"}}));

  Save("exchange_file", "unprotected",
       ExchangeFile(db, "1.9.0.0", "NO", "LetTheCodeSpeak",
                    {{"1", "https://www.example.com/login", "alice", "s3cret!", "09032026070503\t0"},
                     {"1", "http://mail.example.org/", "alice@example.org", "pa\tss", "-1\t1"}}));
  Save("exchange_file", "protected",
       ExchangeFile(db, "1.7.5.0", "YES", "pw",
                    {{"1", "https://www.example.com/login?next=%2F", "bob", "", "31122025235959\t0"}}));

  Save("user_table", "one_user", UserTable(db, {{"1", "alice", "s3cret!", "ON", "101", "09032026070503"}}));
  Save("user_table", "three_users",
       UserTable(db, {{"1", "alice", "s3cret!", "ON", "101", "09032026070503"},
                      {"2", "bob", "pa ss", "OFF", "0", "-1"},
                      {"17", "carol", "", "OFF", "111", "-1"}}));

  Save("config_file", "defaults", Settings(db, 0, "none", 100, 0, 0));
  Save("config_file", "single_user", Settings(db, 1, "alice", 230, 1, 1));
  Save("config_file", "quoted_user", Settings(db, 1, " John =Smith", 100, 0, 0));

  HKEY program = CreateKey("Software\\Solvane\\Draventis");
  // Not the temporary directory, so that the hive comes out the same.
  SetValue(program, "DBasePath", REG_SZ, "/opt/morvidex/data/", sizeof "/opt/morvidex/data/");
  SetValue(program, "CipherPassphrase", REG_SZ, "Qbrw584M", sizeof "Qbrw584M");
  const DWORD number = 0x12345678;
  SetValue(program, "Count", REG_DWORD, &number, sizeof number);
  const unsigned char bytes[] = {0x00, 0x01, 0x5c, 0x22, 0x0a, 0xff};
  SetValue(program, "Blob", REG_BINARY, bytes, sizeof bytes);
  SetValue(program, "Lines", REG_MULTI_SZ, "one\0two\0", sizeof "one\0two\0");
  SetValue(program, "With \"quotes\" and \\", REG_SZ, "a \"b\" \\c", sizeof "a \"b\" \\c");
  RegCloseKey(program);
  RegCloseKey(CreateKey("Software\\Classes\\Empty Key"));
  Save("registry_hive", "program_key", HiveFile());

  // A second hive: a default value, a value long enough to wrap, a key gone.
  clock.Advance(3600);
  FUZZ_CHECK(RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Classes") == ERROR_SUCCESS, "cannot delete a key");
  HKEY other = CreateKey("Software\\Solvane\\Draventis\\Options");
  SetValue(other, "", REG_SZ, "default", sizeof "default");
  unsigned char longBytes[60];
  for (unsigned i = 0; i < sizeof longBytes; ++i) longBytes[i] = static_cast<unsigned char>(i * 37);
  SetValue(other, "Long", REG_BINARY, longBytes, sizeof longBytes);
  SetValue(other, "Line breaks", REG_SZ, "one\r\ntwo", sizeof "one\r\ntwo");
  RegCloseKey(other);
  Save("registry_hive", "options_key", HiveFile());
  return 0;
}
