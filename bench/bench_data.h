#pragma once
// What the benchmark measures on, made the same on every run: URL and user
// tables framed with the program's own record writers, their fields
// enciphered as the field cipher enciphers them, and a large login page with
// two frames.

#include <cstddef>
#include <string>

namespace bench {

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

bool ReadWholeFile(const std::string& path, std::string& text);
bool WriteWholeFile(const std::string& path, const std::string& text);

// A large page of the kind a sign-in page is: styles, scripts, navigation,
// tables, a search form, a login form, a registration form and a newsletter
// form, with two frames, one of them holding a login form of its own;
// `extraForms` more forms of those four kinds are spread through the three
// pages' tables.
struct LoginSite {
  std::string topUrl;
  std::string topHtml;
  std::string frameUrls[2];
  std::string frameHtml[2];
  // The forms of the three pages.
  int forms = 0;
  std::size_t TotalBytes() const { return topHtml.size() + frameHtml[0].size() + frameHtml[1].size(); }
};
LoginSite MakeLoginSite(std::size_t approximateBytes, int extraForms = 0);

}  // namespace bench
