#include "bench/bench_data.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "bench/floors.h"
#include "database/data_codec.h"
#include "database/global_user_entry.h"
#include "database/littlebigdatabase.h"
#include "database/record_framing.h"
#include "database/url_entry.h"
#include "testing/sandbox.h"

namespace bench {
namespace {

// Enciphers a plain text into a record's slot and length.
template <std::size_t N>
void Seal(const floors::FieldKey& stream, const std::string& plain, char (&slot)[N], std::int32_t& length) {
  stream.Apply(plain.data(), slot, plain.size());
  length = static_cast<std::int32_t>(plain.size());
}

// A number that looks arbitrary but is the same on every run.
unsigned Mix(unsigned x) {
  // Each step can be undone modulo 2^32, so distinct 32-bit inputs give distinct results. Zero
  // stays zero.
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

}  // namespace

std::string UrlOwnerId(int u) { return std::to_string(1000 + u); }

UrlTable MakeUrlTable(int records, int users) {
  const floors::FieldKey stream(floors::FieldKey::InstalledPassphrase());
  CLittleBigDataBase db;
  auto entry = std::make_unique<CUrlEntry>();
  UrlTable table;
  table.records = records;
  table.text.reserve(static_cast<std::size_t>(records) * 200);
  for (int i = 0; i < records; ++i) {
    const int owner = i % users;
    const unsigned h = Mix(static_cast<unsigned>(i));
    const std::string userId = UrlOwnerId(owner);
    const std::string url = "https://www.site" + std::to_string(i / users) + "-" + std::to_string(h % 9973) +
                            ".example.com/accounts/signin?continue=%2Fhome&hl=en&id=" + std::to_string(h);
    const std::string login = "member" + std::to_string(owner) + ".n" + std::to_string(i) + "@mail.example.org";
    const std::string password = "Pw-" + std::to_string(h % 100000) + "-xK93!q";
    const std::string stampAndFlags = std::string(testing_support::kNow) + "\t" + ((h & 7) == 0 ? "1" : "0");
    Seal(stream, userId, entry->m_szUserId, entry->m_nUserIdLen);
    Seal(stream, url, entry->m_szUrl, entry->m_nUrlLen);
    Seal(stream, login, entry->m_szLogin, entry->m_nLoginLen);
    Seal(stream, password, entry->m_szPassword, entry->m_nPasswordLen);
    Seal(stream, stampAndFlags, entry->m_szTimestampNFlags, entry->m_nTimestampNFlagsLen);
    db.AppendUrlRecordText(nullptr, table.text, *entry, APPEND_TABLE_RECORD, nullptr, 0, 0);
    if (i == records - 1) {
      table.lastUserId = userId;
      table.lastUrl = url;
    }
  }
  return table;
}

UserTable MakeUserTable(int users, const char* profile, const char* timestamp) {
  const floors::FieldKey stream(floors::FieldKey::InstalledPassphrase());
  auto entry = std::make_unique<CGlobalUserEntry>();
  UserTable table;
  for (int i = 0; i < users; ++i) {
    const bool last = i == users - 1;
    const std::string userId = std::to_string(10000 + i * 37);
    Seal(stream, userId, entry->m_szUserId, entry->m_nUserIdLen);
    Seal(stream, "member" + std::to_string(i), entry->m_szLogin, entry->m_nLoginLen);
    Seal(stream, "secret-" + std::to_string(Mix(static_cast<unsigned>(i)) % 100000), entry->m_szPassword,
         entry->m_nPasswordLen);
    Seal(stream, last ? "ON" : "OFF", entry->m_szStatus, entry->m_nStatusLen);
    Seal(stream, last ? profile : "101", entry->m_szProfile, entry->m_nProfileLen);
    Seal(stream, last ? timestamp : "-1", entry->m_szTimestamp, entry->m_nTimestampLen);
    record_framing::AppendRecord(table.text, std::as_const(*entry).Fields().data(), CGlobalUserEntry::kFieldCount);
    if (last) table.loggedOnId = userId;
  }
  return table;
}

// The text is emptied first, so a file that cannot be opened leaves it empty, while a read error
// leaves the part already read.
bool ReadWholeFile(const std::string& path, std::string& text) {
  text.clear();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  char buf[65536];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  // fread returns 0 at the end and on an error alike; only ferror tells them apart, and it must be
  // asked before the stream is closed.
  const bool ok = std::ferror(f) == 0;
  std::fclose(f);
  return ok;
}

bool WriteWholeFile(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose stands first so that it runs even after a short write. It flushes the buffer, so its
  // failure also means lost data.
  return std::fclose(f) == 0 && ok;
}

namespace {

std::string Style(int rules) {
  std::string css = "<style type=\"text/css\">\n";
  for (int i = 0; i < rules; ++i) {
    css += ".c" + std::to_string(i) + " > a:hover, #n" + std::to_string(i) +
           " { margin: 0 4px; padding: 2px 8px; color: #3a4b5c; background: url(img/bg" + std::to_string(i % 17) +
           ".png) no-repeat; }\n";
  }
  return css + "</style>\n";
}

std::string Script(int functions) {
  std::string js = "<script type=\"text/javascript\">\n";
  for (int i = 0; i < functions; ++i) {
    // The quoted div tags are script text, which an HTML parser must not turn into elements.
    js += "function track" + std::to_string(i) +
          "(e) { var el = document.getElementById('n" + std::to_string(i) +
          "'); if (el && e.target !== el) { el.className = 'c" + std::to_string(i) +
          "'; return '<div class=\"x\">' + e.type + '</div>'; } return false; }\n";
  }
  return js + "</script>\n";
}

std::string Table(int rows, int seed) {
  std::string html = "<table class=\"grid\" cellpadding=\"2\">\n<tr><th>Item</th><th>Price</th><th>Notes</th></tr>\n";
  for (int r = 0; r < rows; ++r) {
    // Seed and row form one number: seed 2, row 5 gives 200011. Tables of fewer than 100003 rows
    // thus share no input, but a seed above 21474 would overflow the int.
    const unsigned h = Mix(static_cast<unsigned>(seed * 100003 + r));
    html += "<tr class=\"c" + std::to_string(r % 40) + "\"><td><a href=\"/item/" + std::to_string(h % 100000) +
            "\">Item " + std::to_string(r) + "</a></td><td>" + std::to_string(h % 997) + ".99 &euro;</td><td>In stock, ships in " +
            std::to_string(h % 9 + 1) + " days &mdash; <b>free</b> returns<br>see details</td></tr>\n";
  }
  return html + "</table>\n";
}

// The ids n0, n1 and so on are those that the Style rules and Script functions refer to.
std::string Navigation(int links) {
  std::string html = "<ul id=\"nav\">\n";
  for (int i = 0; i < links; ++i) {
    html += "<li><a id=\"n" + std::to_string(i) + "\" href=\"/section/" + std::to_string(i) + "\">Section " +
            std::to_string(i) + "</a></li>\n";
  }
  return html + "</ul>\n";
}

const char kSearchForm[] =
    "<form name=\"search\" action=\"/search\" method=\"get\"><input type=\"hidden\" name=\"src\" value=\"top\">"
    "<input type=\"text\" name=\"q\" size=\"40\"><select name=\"where\"><option>All</option><option>Shop</option>"
    "</select><input type=\"submit\" value=\"Search\"></form>\n";
// The rows stand in a table without a tbody, which an HTML5 parser adds itself.
const char kLoginForm[] =
    "<form name=\"signin\" action=\"/session\" method=\"post\"><table><tr><td>E-mail</td><td>"
    "<input type=\"text\" name=\"email\" id=\"email\"></td></tr><tr><td>Password</td><td>"
    "<input type=\"password\" name=\"pass\" id=\"pass\"></td></tr><tr><td colspan=\"2\">"
    "<input type=\"checkbox\" name=\"keep\" checked> Keep me signed in</td></tr></table>"
    "<input type=\"submit\" value=\"Sign in\"></form>\n";
// Two password fields, unlike the login form's one.
const char kRegisterForm[] =
    "<form name=\"register\" action=\"/register\" method=\"post\"><input type=\"text\" name=\"user\">"
    "<input type=\"password\" name=\"p1\"><input type=\"password\" name=\"p2\">"
    "<textarea name=\"about\" rows=\"3\">Tell us about you</textarea><button type=\"submit\">Join</button></form>\n";
const char kNewsletterForm[] =
    "<form name=\"news\" action=\"/news\"><input type=\"text\" name=\"mail\"><input type=\"image\" src=\"go.png\">"
    "</form>\n";

// Appends forms of the four kinds in turn until `made` reaches `upTo`.
void AppendForms(std::string& html, int& made, int upTo) {
  static const char* const kKinds[] = {kSearchForm, kLoginForm, kRegisterForm, kNewsletterForm};
  for (; made < upTo; ++made) html += kKinds[made % 4];
}

// How many of `forms` a page should hold once it has `size` of its `target` bytes.
int FormsBy(int forms, std::size_t size, std::size_t target) {
  return static_cast<int>(static_cast<double>(forms) * static_cast<double>(std::min(size, target)) /
                          static_cast<double>(target));
}

}  // namespace

LoginSite MakeLoginSite(std::size_t approximateBytes, int extraForms) {
  // The top page takes about two thirds, each frame a sixth.
  const std::size_t unit = approximateBytes / 6;
  LoginSite site;
  site.topUrl = "https://shop.example.com/signin";
  site.frameUrls[0] = "https://shop.example.com/frames/account.html";
  site.frameUrls[1] = "https://ads.example.net/frames/offers.html";

  std::string& top = site.topHtml;
  top = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Sign in - Example Shop</title>\n";
  top += Style(120) + Script(80) + "</head>\n<body class=\"signin\">\n" + Navigation(60) + kSearchForm;
  top += "<div id=\"main\">\n<h1>Sign in</h1>\n" + std::string(kLoginForm) + kRegisterForm;
  top += "<iframe src=\"" + site.frameUrls[0] + "\" name=\"account\" width=\"400\"></iframe>\n";
  // The extra forms: two thirds in the top page, a sixth in each frame,
  // spread through their tables.
  const int topForms = extraForms - 2 * (extraForms / 6);
  const int frameForms = extraForms / 6;
  int made = 0;
  for (int block = 0; top.size() < unit * 4; ++block) {
    AppendForms(top, made, FormsBy(topForms, top.size(), unit * 4));
    top += "<h2>Offers " + std::to_string(block) + "</h2>\n" + Table(40, block);
  }
  AppendForms(top, made, topForms);
  top += "<iframe src=\"" + site.frameUrls[1] + "\" name=\"offers\" width=\"300\"></iframe>\n";
  top += std::string(kNewsletterForm) + "</div>\n" + Script(20) + "</body></html>\n";

  std::string& account = site.frameHtml[0];
  account = "<html><head><title>Account</title>" + Style(30) + "</head><body>\n" + kLoginForm;
  made = 0;
  for (int block = 0; account.size() < unit; ++block) {
    AppendForms(account, made, FormsBy(frameForms, account.size(), unit));
    account += Table(20, 1000 + block);
  }
  AppendForms(account, made, frameForms);
  account += "</body></html>\n";

  std::string& offers = site.frameHtml[1];
  offers = "<html><head><title>Offers</title>" + Script(30) + "</head><body>\n" + kSearchForm;
  made = 0;
  for (int block = 0; offers.size() < unit; ++block) {
    AppendForms(offers, made, FormsBy(frameForms, offers.size(), unit));
    offers += Table(20, 2000 + block);
  }
  AppendForms(offers, made, frameForms);
  offers += "</body></html>\n";
  for (const std::string* page : {&top, &account, &offers}) {
    for (std::size_t at = page->find("<form"); at != std::string::npos; at = page->find("<form", at + 1)) ++site.forms;
  }
  return site;
}

}  // namespace bench
