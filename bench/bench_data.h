#pragma once
// What the benchmark measures on, made the same on every run: URL and user
// tables framed with the program's own record writers, their fields
// enciphered as the field cipher enciphers them, the floors that read and
// decipher such a table with nettle directly, and a large login page with
// two frames.

#include <cstddef>
#include <string>
#include <vector>

namespace bench {

// The RC4 key stream that every field starts with: the key is the MD5 of
// the default passphrase.
class KeyStream {
 public:
  KeyStream();
  // Enciphers (or deciphers) `size` bytes; size must not exceed Size().
  void Apply(const char* in, char* out, std::size_t size) const;
  std::size_t Size() const { return stream_.size(); }

 private:
  std::vector<unsigned char> stream_;
};

struct UrlTable {
  std::string text;
  // The last record's key.
  std::string lastUserId;
  std::string lastUrl;
  int records = 0;
};

// `records` URL records spread over `users` owners (user IDs 1000, 1001, ...).
UrlTable MakeUrlTable(int records, int users);

// The user ID of owner u of MakeUrlTable.
std::string UrlOwnerId(int u);

struct UserTable {
  std::string text;
  std::string loggedOnId;
};

// `users` user records, all "OFF" but the last, which is "ON" with the given
// profile and logon timestamp.
UserTable MakeUserTable(int users, const char* profile, const char* timestamp);

// The floor of a lookup: the records of a table text of `fields` fields,
// each field deciphered with the key stream, as a checksum of the plain
// bytes; `lastFirst` and `lastSecond` receive the last record's first two
// fields. -1 when the text is not a well-framed table.
long long DecipherTable(const std::string& text, int fields, const KeyStream& stream, std::string& lastFirst,
                        std::string& lastSecond);

// The floor of a rewrite: the file read, its content written to a copy
// beside it, synced and renamed over it. False when any step fails.
bool RewriteFileSynced(const std::string& path);
bool ReadWholeFile(const std::string& path, std::string& text);
bool WriteWholeFile(const std::string& path, const std::string& text);

// A large page of the kind a sign-in page is: styles, scripts, navigation,
// tables, a search form, a login form, a registration form and a newsletter
// form, with two frames, one of them holding a login form of its own.
struct LoginSite {
  std::string topUrl;
  std::string topHtml;
  std::string frameUrls[2];
  std::string frameHtml[2];
  std::size_t TotalBytes() const { return topHtml.size() + frameHtml[0].size() + frameHtml[1].size(); }
};
LoginSite MakeLoginSite(std::size_t approximateBytes);

}  // namespace bench
