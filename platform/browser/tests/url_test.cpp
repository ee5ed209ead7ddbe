// Addresses in pages read against a base address, and their origins.

#include "platform/browser/url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using platform::browser::OriginOf;
using platform::browser::ResolveUrl;
using platform::browser::SameOrigin;

TEST(UrlTest, ReferencesResolveAgainstTheBase) {
  // The base has a file name, a query and a fragment, so the rows show which of them a reference
  // drops. Any path drops form.php and ?x=1, a lone query replaces ?x=1, an empty reference or a
  // fragment keeps it, and #top is not carried over in any row.
  const char* base = "https://mail.example.test/app/login/form.php?x=1#top";
  struct Case {
    const char* base;
    const char* reference;
    // nullopt stands for a reference that gives no address. Two pairs are easy to misread:
    // "https:session" is relative because its scheme is the base's, while
    // "http:sso.example.test/x" names a host because its scheme differs; and backslashes turn into
    // slashes in the path but stay after the '?'.
    std::optional<std::string> url;
  } cases[] = {
      {base, "session", "https://mail.example.test/app/login/session"},
      {base, "./session", "https://mail.example.test/app/login/session"},
      {base, "../session", "https://mail.example.test/app/session"},
      {base, "../../../../session", "https://mail.example.test/session"},
      {base, "/session", "https://mail.example.test/session"},
      {base, "", "https://mail.example.test/app/login/form.php?x=1"},
      {base, "?y=2", "https://mail.example.test/app/login/form.php?y=2"},
      {base, "#part", "https://mail.example.test/app/login/form.php?x=1#part"},
      {base, ".", "https://mail.example.test/app/login/"},
      {base, "a/./b/../c", "https://mail.example.test/app/login/a/c"},
      {base, "//sso.example.test/in", "https://sso.example.test/in"},
      {base, "HTTPS://SSO.Example.TEST:443/In", "https://sso.example.test/In"},
      {base, "http://sso.example.test:8080", "http://sso.example.test:8080/"},
      {base, "https:session", "https://mail.example.test/app/login/session"},
      {base, "http:sso.example.test/x", "http://sso.example.test/x"},
      {base, "  \t/sp ace\n/x y?q=a b#f g ", "https://mail.example.test/sp%20ace/x%20y?q=a%20b#f%20g"},
      {base, "\\\\other.test\\a\\b?c\\d", "https://other.test/a/b?c\\d"},
      {base, "/caf\xC3\xA9?\"'<>", "https://mail.example.test/caf%C3%A9?%22%27%3C%3E"},
      {base, "javascript:void(0)", "javascript:void(0)"},
      {base, "mailto:someone@example.test", "mailto:someone@example.test"},
      {base, "http://exa mple.test/", std::nullopt},
      {base, "http://a.test:99999/", std::nullopt},
      {base, "http://a.test:8x/", std::nullopt},
      {base, "http:///", std::nullopt},
      {"about:blank", "page.html", std::nullopt},
      {"about:blank", "#x", "about:blank#x"},
      {"about:blank", "https://a.test", "https://a.test/"},
      {"", "page.html", std::nullopt},
      {"file:///home/u/site/index.html", "login.html", "file:///home/u/site/login.html"},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolveUrl(c.base, c.reference), c.url) << c.base << " + " << c.reference;
}

TEST(UrlTest, OriginsAreSchemeHostAndPort) {
  // User names and passwords do not count, and a missing port equals the scheme's default. All
  // file addresses share one origin. Addresses such as about:blank or data: have an opaque origin,
  // which does not even match itself, so those rows expect false for two equal texts.
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"https://mail.example.test/a", "https://mail.example.test/b?c#d", true},
      {"https://mail.example.test/", "https://mail.example.test:443/", true},
      {"https://user:pw@mail.example.test/", "https://mail.example.test/", true},
      {"http://mail.example.test/", "https://mail.example.test/", false},
      {"https://mail.example.test/", "https://www.example.test/", false},
      {"https://mail.example.test/", "https://mail.example.test:444/", false},
      {"file:///a/b.html", "file:///c/d.html", true},
      {"about:blank", "about:blank", false},
      {"data:text/html,x", "data:text/html,x", false},
      {"not an address", "not an address", false},
  };
  for (const Case& c : cases) EXPECT_EQ(SameOrigin(OriginOf(c.a), OriginOf(c.b)), c.same) << c.a << " " << c.b;
  // A written port is reported as it stands, and a missing one is filled in from the scheme, so
  // callers need not know the defaults.
  EXPECT_EQ(OriginOf("https://mail.example.test:8443/x").port, 8443);
  EXPECT_EQ(OriginOf("http://mail.example.test/x").port, 80);
}

}  // namespace
