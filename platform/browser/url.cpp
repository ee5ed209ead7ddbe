/*
 * Resolves an address written in a page against a base address, and works out origins for
 * same-origin checks. The text is cleaned, split into parts, combined with the parts of the base
 * and written back by Serialize, which does the percent-encoding and refuses web addresses with an
 * unusable host or port. Failure shows as nullopt for an address and as an opaque origin for an
 * origin. No state is kept between calls.
 */
#include "platform/browser/url.h"

#include <cctype>
#include <string>
#include <vector>

namespace platform::browser {
namespace {

// The flags tell an absent piece from an empty one: "a?" has an empty query and keeps its '?', "a"
// has none. The delimiters are not stored, so Serialize has to put them back.
struct Parts {
  std::string scheme;  // lower-case; empty for a relative reference
  bool hasAuthority = false;
  std::string authority;
  std::string path;
  bool hasQuery = false;
  std::string query;
  bool hasFragment = false;
  std::string fragment;
};

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Expects a lower-case scheme. The -1 for other schemes cannot equal a parsed port, and callers
// use its sign to tell web schemes from the rest.
int DefaultPort(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return -1;
}

// Schemes whose addresses are read the web's way (backslashes as slashes, a
// host that is lower-cased); file: too.
bool IsWebScheme(std::string_view scheme) { return DefaultPort(scheme) > 0 || scheme == "file"; }

// The scheme of an address, lower-cased, or empty when it has none: letters,
// digits, '+', '-' and '.' after a first letter, then ':'.
std::string SchemeOf(std::string_view s) {
  if (s.empty() || !IsAlpha(s[0])) return {};
  for (size_t i = 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == ':') return LowerAscii(s.substr(0, i));
    // A '/', '?' or '#' before the first colon ends the search, so "a/b:c" is a relative
    // reference.
    if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') return {};
  }
  return {};
}

Parts Split(std::string_view s) {
  Parts p;
  p.scheme = SchemeOf(s);
  if (!p.scheme.empty()) s.remove_prefix(p.scheme.size() + 1);
  // The order matters: the fragment may contain '?', and both it and the query may contain
  // slashes, so they are cut off before the authority is looked for. "a#b?c" has the fragment
  // "b?c" and no query.
  if (size_t hash = s.find('#'); hash != std::string_view::npos) {
    p.hasFragment = true;
    p.fragment = s.substr(hash + 1);
    s = s.substr(0, hash);
  }
  if (size_t question = s.find('?'); question != std::string_view::npos) {
    p.hasQuery = true;
    p.query = s.substr(question + 1);
    s = s.substr(0, question);
  }
  if (s.starts_with("//")) {
    p.hasAuthority = true;
    s.remove_prefix(2);
    size_t slash = s.find('/');
    p.authority = s.substr(0, slash);
    s = slash == std::string_view::npos ? std::string_view() : s.substr(slash);
  }
  p.path = s;
  return p;
}

// Dot segments removed from a path, as an address is read.
std::string RemoveDotSegments(std::string_view in) {
  std::vector<std::string_view> out;
  bool absolute = in.starts_with('/');
  if (absolute) in.remove_prefix(1);
  // Set when the path ends in a dot segment, which names a directory: "/a/b/.." gives "/a/", not
  // "/a". An ordinary final slash needs no flag, since it leaves an empty last segment in `out`.
  bool trailingSlash = false;
  while (true) {
    size_t slash = in.find('/');
    std::string_view segment = in.substr(0, slash);
    bool last = slash == std::string_view::npos;
    if (segment == ".") {
      trailingSlash = last;
    } else if (segment == "..") {
      // A ".." with nothing left to remove is dropped, so a path cannot climb above its root:
      // "/../x" gives "/x".
      if (!out.empty()) out.pop_back();
      trailingSlash = last;
    } else {
      out.push_back(segment);
      trailingSlash = false;
    }
    if (last) break;
    in.remove_prefix(slash + 1);
  }
  std::string result = absolute ? "/" : "";
  for (size_t i = 0; i < out.size(); ++i) {
    if (i) result += '/';
    result += out[i];
  }
  if (trailingSlash && !result.empty() && result.back() != '/') result += '/';
  return result;
}

// Puts a relative path into the base's directory, which is everything up to the last slash:
// "/app/login" with "session" gives "/app/session". A base with a host but no path counts as
// standing at the root.
std::string Merge(const Parts& base, std::string_view path) {
  if (base.hasAuthority && base.path.empty()) return "/" + std::string(path);
  size_t slash = base.path.rfind('/');
  if (slash == std::string::npos) return std::string(path);
  return base.path.substr(0, slash + 1) + std::string(path);
}

// Drops controls and blanks at both ends and tabs and line breaks inside,
// as browsers do with addresses written in pages.
std::string Clean(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 0x20) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 0x20) s.remove_suffix(1);
  std::string out;
  out.reserve(s.size());
  // Other blanks inside stay for the later steps: in a path they become %20, in a web host they
  // make the address invalid.
  for (char c : s)
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  return out;
}

// '%' is in none of the sets the callers pass, so text that is already escaped is not escaped
// again: "a%20b" stays as it is. The unsigned byte matters for values above 0x7F, which could
// otherwise be negative and index outside kHex.
void EncodeInto(std::string& out, std::string_view s, std::string_view alsoEncoded) {
  static const char kHex[] = "0123456789ABCDEF";
  for (char c : s) {
    auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F || alsoEncoded.find(c) != std::string_view::npos) {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
}

// The authority normalized (host lower-cased, default port dropped), or
// nullopt when it is not one a web address can have.
std::optional<std::string> NormalizeAuthority(std::string_view authority, std::string_view scheme) {
  std::string userinfo;
  // The last '@' ends the user part, so a password may contain one. That part keeps its case; only
  // the host is lower-cased.
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
    userinfo = std::string(authority.substr(0, at + 1));
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority;
  std::string_view port;
  size_t colon = authority.rfind(':');
  size_t bracket = authority.rfind(']');
  // A bracketed host such as [::1] has colons of its own, so only a colon after the ']' starts a
  // port.
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  for (char c : host) {
    auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F || std::string_view("<>^|\\\"`{}").find(c) != std::string_view::npos)
      return std::nullopt;
  }
  if (host.empty() && scheme != "file") return std::nullopt;
  std::string out = userinfo + LowerAscii(host);
  if (!port.empty()) {
    // Five digits at most keep `number` far from overflowing before the range check. An empty
    // port, as in "a.test:", was already dropped above.
    if (port.size() > 5) return std::nullopt;
    int number = 0;
    for (char c : port) {
      if (!IsDigit(c)) return std::nullopt;
      number = number * 10 + (c - '0');
    }
    if (number > 65535) return std::nullopt;
    if (number != DefaultPort(scheme)) out += ":" + std::to_string(number);
  }
  return out;
}

std::optional<std::string> Serialize(const Parts& t) {
  std::string out = t.scheme + ":";
  bool web = IsWebScheme(t.scheme);
  if (web && !t.hasAuthority && t.scheme != "file") return std::nullopt;
  if (t.hasAuthority) {
    if (web) {
      auto authority = NormalizeAuthority(t.authority, t.scheme);
      if (!authority) return std::nullopt;
      out += "//" + *authority;
    } else {
      out += "//" + t.authority;
    }
  }
  std::string path = t.path;
  if (web && path.empty()) path = "/";
  EncodeInto(out, path, "\"<>`{}");
  if (t.hasQuery) {
    out += '?';
    EncodeInto(out, t.query, web ? "\"<>'" : "\"<>");
  }
  if (t.hasFragment) {
    out += '#';
    EncodeInto(out, t.fragment, "\"<>`");
  }
  return out;
}

}  // namespace

std::optional<std::string> ResolveUrl(std::string_view baseText, std::string_view referenceText) {
  // Cleaning comes first because a leading blank would hide the scheme from SchemeOf.
  std::string reference = Clean(referenceText);
  Parts base = Split(Clean(baseText));
  std::string scheme = SchemeOf(reference);
  bool web = IsWebScheme(scheme.empty() ? base.scheme : scheme);
  if (web) {
    size_t end = reference.find_first_of("?#");
    // Stops at the first '?' or '#', so backslashes in a query or fragment survive. With neither
    // present `end` is npos and the whole text is covered.
    for (size_t i = 0; i < reference.size() && i < end; ++i)
      if (reference[i] == '\\') reference[i] = '/';
  }
  if (!scheme.empty() && web && scheme != "file") {
    // `rest` looks into `reference`, so both branches copy from it before assigning, and it must
    // not be used after that.
    std::string_view rest = std::string_view(reference).substr(scheme.size() + 1);
    if (scheme == base.scheme && !rest.starts_with("//")) {
      // "http:page.html" in an http page is a relative reference.
      reference = std::string(rest);
      scheme.clear();
    } else {
      while (rest.starts_with('/')) rest.remove_prefix(1);
      reference = scheme + "://" + std::string(rest);
    }
  }
  Parts r = Split(reference);
  Parts t;
  if (!r.scheme.empty()) {
    // A reference with its own scheme takes nothing from the base, so it resolves even against
    // "about:blank" or an empty base.
    t = r;
    t.path = RemoveDotSegments(r.path);
    return Serialize(t);
  }
  if (base.scheme.empty()) return std::nullopt;
  bool hierarchical = base.hasAuthority || base.path.starts_with('/');
  if (!hierarchical) {
    // Only a fragment can be read against "about:blank", "data:..." and the like.
    if (r.hasAuthority || !r.path.empty() || r.hasQuery) return std::nullopt;
    t = base;
    t.hasFragment = r.hasFragment;
    t.fragment = r.fragment;
    return Serialize(t);
  }
  t.scheme = base.scheme;
  if (r.hasAuthority) {
    t.hasAuthority = true;
    t.authority = r.authority;
    t.path = RemoveDotSegments(r.path);
    t.hasQuery = r.hasQuery;
    t.query = r.query;
  } else {
    t.hasAuthority = base.hasAuthority;
    t.authority = base.authority;
    if (r.path.empty()) {
      t.path = base.path;
      // Without a path the reference stays on the base's page and keeps its query unless it brings
      // one: "#part" keeps ?x=1, "?y=2" replaces it.
      t.hasQuery = r.hasQuery || base.hasQuery;
      t.query = r.hasQuery ? r.query : base.query;
    } else {
      t.path = RemoveDotSegments(r.path.starts_with('/') ? r.path : Merge(base, r.path));
      t.hasQuery = r.hasQuery;
      t.query = r.query;
    }
  }
  // The fragment comes from the reference alone, so the base's fragment is dropped even when the
  // reference is empty.
  t.hasFragment = r.hasFragment;
  t.fragment = r.fragment;
  return Serialize(t);
}

std::string WithoutFragment(std::string_view url) { return std::string(url.substr(0, url.find('#'))); }

Origin OriginOf(std::string_view url) {
  Parts p = Split(url);
  // The early returns below rely on a new Origin being opaque. The text is not cleaned here, so an
  // address with a leading blank has no scheme and ends up opaque.
  Origin origin;
  if (p.scheme == "file") {
    origin.opaque = false;
    origin.scheme = "file";
    return origin;
  }
  int defaultPort = DefaultPort(p.scheme);
  if (defaultPort < 0 || !p.hasAuthority) return origin;
  auto authority = NormalizeAuthority(p.authority, p.scheme);
  if (!authority) return origin;
  std::string_view hostPort = *authority;
  if (size_t at = hostPort.rfind('@'); at != std::string_view::npos) hostPort.remove_prefix(at + 1);
  origin.port = defaultPort;
  size_t colon = hostPort.rfind(':');
  size_t bracket = hostPort.rfind(']');
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    origin.port = std::stoi(std::string(hostPort.substr(colon + 1)));
    hostPort = hostPort.substr(0, colon);
  }
  if (hostPort.empty()) return origin;
  origin.opaque = false;
  origin.scheme = p.scheme;
  origin.host = std::string(hostPort);
  return origin;
}

bool SameOrigin(const Origin& a, const Origin& b) {
  // Without the opaque tests, two opaque origins with equal fields would match, and about:blank
  // would share an origin with every other about:blank.
  return !a.opaque && !b.opaque && a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

}  // namespace platform::browser
