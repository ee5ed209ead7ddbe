#pragma once
// Web addresses as documents use them: a reference resolved against a base
// address, and the origin (scheme, host, port) that decides whether one
// document may reach into another.

#include <optional>
#include <string>
#include <string_view>

namespace platform::browser {

// The absolute address that `reference` names when read in a document whose
// base address is `base`; nullopt when it names none (a relative reference
// against a base such as "about:blank", a web address without a host, a bad
// port). Blanks around the reference and tabs and line breaks inside it are
// dropped, backslashes count as slashes in web addresses, scheme and host are
// lower-cased, a default port is left out, and blanks, controls, quotes, angle
// brackets and bytes above 0x7F are percent-encoded.
std::optional<std::string> ResolveUrl(std::string_view base, std::string_view reference);

// The address without its fragment.
std::string WithoutFragment(std::string_view url);

struct Origin {
  // An opaque origin (a data: or about: address, anything not parsed) is
  // the same as no other, itself included.
  bool opaque = true;
  std::string scheme;
  std::string host;
  int port = 0;
};

// The origin of an absolute address: http, https, ftp, ws and wss by scheme,
// host and port (the scheme's default when none is written); every file:
// address shares one origin; anything else is opaque.
Origin OriginOf(std::string_view url);
bool SameOrigin(const Origin& a, const Origin& b);

}  // namespace platform::browser
