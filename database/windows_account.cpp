#include "database/windows_account.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/system/clock.h"
#include "platform/system/security.h"

namespace {

// These sizes are passed to the registry and account calls as buffer capacities. kAccountNameSize
// is also the bound for writes into the caller's accountName, so that buffer must be at least as
// large.
constexpr DWORD kSubKeyNameSize = 360;
constexpr DWORD kAccountNameSize = 4500;
constexpr DWORD kKeyPathSize = 260;
constexpr DWORD kClassSize = 1024;
constexpr int kMaxSubAuthorities = 8;

// The loop ends at the shorter text's terminator, so the final comparison is true only when both
// texts end together. The casts keep characters above 127 from reaching tolower as negative
// values.
bool EqualsNoCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  }
  return *a == *b;
}

// An unsigned decimal number that fits 32 bits; `text` moves past it.
bool ReadNumber(const char*& text, DWORD& value) {
  if (*text < '0' || *text > '9') return false;
  unsigned long long number = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    number = number * 10 + static_cast<unsigned>(*text - '0');
    // Checking after each digit keeps the 64-bit total from overflowing: it is at most 0xFFFFFFFF
    // before the next multiplication. "4294967295" is accepted, "4294967296" is refused at its
    // last digit.
    if (number > 0xFFFFFFFFull) return false;
  }
  value = static_cast<DWORD>(number);
  return true;
}

struct SidText {
  SID_IDENTIFIER_AUTHORITY authority{};
  BYTE count = 0;
  DWORD subAuthority[kMaxSubAuthorities] = {};
};

// "S-<revision>-<authority>" and one to eight "-<sub-authority>", nothing
// else; a text with more sub-authorities would name another SID, so it is not
// read as one.
bool ParseSidText(const char* text, SidText& sid) {
  if (text[0] != 'S' || text[1] != '-') return false;
  text += 2;
  DWORD revision = 0;
  DWORD authority = 0;
  if (!ReadNumber(text, revision) || *text++ != '-' || !ReadNumber(text, authority)) return false;
  sid.count = 0;
  while (*text == '-') {
    ++text;
    if (sid.count == kMaxSubAuthorities || !ReadNumber(text, sid.subAuthority[sid.count])) return false;
    ++sid.count;
  }
  if (*text != '\0' || sid.count == 0) return false;
  // The authority fills the low four of its six bytes, most significant first.
  sid.authority = SID_IDENTIFIER_AUTHORITY{{0, 0, static_cast<BYTE>(authority >> 24),
                                            static_cast<BYTE>(authority >> 16), static_cast<BYTE>(authority >> 8),
                                            static_cast<BYTE>(authority)}};
  return true;
}

// The account a key under HKEY_USERS stands for, when it is one.
bool LookUpAccountOfKey(const char* subKeyName, char* accountName, DWORD accountNameSize) {
  SidText parsed;
  if (!ParseSidText(subKeyName, parsed)) return false;
  const DWORD* s = parsed.subAuthority;
  PSID sid = nullptr;
  // The call takes eight sub-authorities whatever the count; those past parsed.count are zero here
  // and are ignored.
  if (!AllocateAndInitializeSid(&parsed.authority, parsed.count, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7],
                                &sid)) {
    return false;
  }
  DWORD nameSize = accountNameSize;
  // The lookup needs room for the domain name as well, though the result is not used.
  char domain[kAccountNameSize];
  DWORD domainSize = sizeof domain;
  SID_NAME_USE use{};
  const bool resolved = LookupAccountSidA(nullptr, sid, accountName, &nameSize, domain, &domainSize, &use) != FALSE;
  FreeSid(sid);
  return resolved;
}

}  // namespace

void FindLoggedOnWindowsUser(char* accountName, SYSTEMTIME& logonTime) {
  // The walk over the accounts' keys reads the one hive several times.
  const platform::registry::ReadScope oneLook;
  HKEY usersKey = nullptr;
  if (RegOpenKeyA(HKEY_USERS, nullptr, &usersKey) != ERROR_SUCCESS) return;
  bool found = false;
  char subKeyName[kSubKeyNameSize];
  for (DWORD index = 0;; ++index) {
    DWORD subKeyNameSize = kSubKeyNameSize;
    if (RegEnumKeyExA(usersKey, index, subKeyName, &subKeyNameSize, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    if (EqualsNoCase(subKeyName, ".default") || std::strstr(subKeyName, "Classes") != nullptr) continue;
    char name[kAccountNameSize];
    if (!LookUpAccountOfKey(subKeyName, name, sizeof name)) continue;
    if (GetUserLogonTime(usersKey, subKeyName, logonTime)) {
      std::snprintf(accountName, kAccountNameSize, "%s", name);
      found = true;
    }
  }
  RegCloseKey(usersKey);
  if (!found) std::snprintf(accountName, kAccountNameSize, "%s", kNobody);
}

bool GetUserLogonTime(HKEY usersKey, const char* subKeyName, SYSTEMTIME& logonTime) {
  char keyPath[kKeyPathSize];
  // snprintf returns the length the whole path needs. The suffix takes 21 characters, so a key
  // name of 238 still fits and one of 239 is refused.
  const int length = std::snprintf(keyPath, sizeof keyPath, "%s\\Volatile Environment", subKeyName);
  // A cut path would name another key.
  if (length < 0 || static_cast<DWORD>(length) >= sizeof keyPath) return false;
  HKEY key = nullptr;
  if (RegOpenKeyA(usersKey, keyPath, &key) != ERROR_SUCCESS) return false;
  char className[kClassSize];
  DWORD classSize = sizeof className;
  // The subkey's last write time is what serves as the logon time.
  FILETIME lastWrite{};
  if (RegQueryInfoKeyA(key, className, &classSize, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, &lastWrite) != ERROR_SUCCESS) {
    RegCloseKey(key);
    return false;
  }
  FILETIME localLastWrite{};
  SYSTEMTIME converted{};
  // The conversion ends in a local value, so a failure in either step leaves logonTime untouched.
  const bool ok = FileTimeToLocalFileTime(&lastWrite, &localLastWrite) != FALSE &&
                  FileTimeToSystemTime(&localLastWrite, &converted) != FALSE;
  RegCloseKey(key);
  if (ok) logonTime = converted;
  return ok;
}
