#pragma once
// The origin of a page URL (scheme, host, port), so that a login stored for
// one site is never handed to another merely because their URLs begin alike.

#include <string>

struct UrlOrigin {
  std::string scheme;  // lower case
  std::string host;    // lower case; an IPv6 literal keeps its brackets
  int port = -1;       // the scheme's default when none is written; -1 unknown
};

// False when the text has no "scheme://host" beginning that can be read.
bool ParseUrlOrigin(const char* url, UrlOrigin& origin);

// True only when both URLs have an origin and the two are the same; scheme
// and host compare case-insensitively, and a default port equals no port.
bool SameUrlOrigin(const char* a, const char* b);
