/*
 * Splits a URL into scheme, host and port and compares two URLs by these parts. The parser works
 * on pointers into the text and fills origin only once everything has been accepted, so a failed
 * parse leaves it at its defaults.
 */
#include "database/url_origin.h"

#include <cstring>

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int DefaultPort(const std::string& scheme) {
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  return -1;
}

}  // namespace

bool ParseUrlOrigin(const char* url, UrlOrigin& origin) {
  origin = UrlOrigin{};
  if (url == nullptr) return false;
  const char* sep = std::strstr(url, "://");
  if (sep == nullptr || sep == url || !IsAlpha(url[0])) return false;
  std::string scheme;
  for (const char* p = url; p < sep; ++p) {
    const char c = *p;
    if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') return false;
    scheme.push_back(Lower(c));
  }

  // Browsers end the authority at a backslash as well, so "a.com\@b.com"
  // belongs to a.com and must not be read as user info before b.com.
  const char* authority = sep + 3;
  const char* end = authority + std::strcspn(authority, "/?#\\");
  const char* hostBegin = authority;
  for (const char* p = authority; p < end; ++p) {
    if (*p == '@') hostBegin = p + 1;
  }

  const char* hostEnd = hostBegin;
  // Colons inside brackets belong to the host: "[::1]:8080" gives host "[::1]" and port 8080.
  if (hostBegin < end && *hostBegin == '[') {
    while (hostEnd < end && *hostEnd != ']') ++hostEnd;
    if (hostEnd == end) return false;
    ++hostEnd;
  } else {
    while (hostEnd < end && *hostEnd != ':') ++hostEnd;
  }
  if (hostEnd == hostBegin) return false;

  int port = DefaultPort(scheme);
  if (hostEnd < end) {
    if (*hostEnd != ':') return false;
    const char* digits = hostEnd + 1;
    if (digits < end) {
      long value = 0;
      for (const char* p = digits; p < end; ++p) {
        if (!IsDigit(*p)) return false;
        value = value * 10 + (*p - '0');
        // Checking after each digit keeps value from overflowing, however many digits follow.
        if (value > 65535) return false;
      }
      port = static_cast<int>(value);
    }
  }

  origin.scheme = scheme;
  for (const char* p = hostBegin; p < hostEnd; ++p) origin.host.push_back(Lower(*p));
  origin.port = port;
  return true;
}

bool SameUrlOrigin(const char* a, const char* b) {
  UrlOrigin first, second;
  // Two identical texts that do not parse are still not the same origin. Unknown schemes without a
  // port both have -1, so they match when scheme and host do.
  if (!ParseUrlOrigin(a, first) || !ParseUrlOrigin(b, second)) return false;
  return first.scheme == second.scheme && first.host == second.host && first.port == second.port;
}
