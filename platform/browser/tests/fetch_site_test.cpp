// Local site directories: which URLs they answer, with which file, and that
// nothing outside the directory is ever given out.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/browser/fetch.h"
#include "testing/loopback_server.h"
#include "testing/test_environment.h"
#include "testing/unsafe_files.h"

namespace {

namespace fs = std::filesystem;
using platform::browser::FetchFailure;
using platform::browser::FetchLimits;
using platform::browser::FetchMethod;
using platform::browser::FetchRequest;
using platform::browser::FetchResponse;
using platform::browser::StandardFetcher;
using testing_support::WriteFileBytes;

// Names under .test are reserved and never belong to a real host, so pages here can come only from
// the site directory.
constexpr const char* kOrigin = "https://mail.example.test";

// Maps kOrigin to a small site with a second directory beside it that must stay out of reach.
// Links lead from the site both to its own files and to that neighbour, so tests can tell the
// allowed kind from the forbidden one.
class LocalSiteTest : public testing_support::SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    site_ = sandbox().Root() + "/site";
    const std::string outside = sandbox().Root() + "/outside";
    fs::create_directories(site_ + "/docs");
    fs::create_directories(site_ + "/empty");
    // Its index is a link that leaves the site, made below, so the directory exists but has no
    // page to give.
    fs::create_directories(site_ + "/noindex");
    fs::create_directories(outside);
    WriteFileBytes(site_ + "/index.html", "<p>home</p>");
    WriteFileBytes(site_ + "/login.html", "<form method=post action=welcome.html></form>");
    WriteFileBytes(site_ + "/my page.html", "<p>spaced</p>");
    WriteFileBytes(site_ + "/style.css", "p{}");
    // The length of 7 is given because the data has a NUL in the middle. The capital letters in
    // the name test that the content type does not depend on case.
    WriteFileBytes(site_ + "/LOGO.PNG", std::string("\x89PNG\0\r\n", 7));
    WriteFileBytes(site_ + "/data.bin", "raw");
    WriteFileBytes(site_ + "/docs/index.html", "<p>docs</p>");
    WriteFileBytes(outside + "/secret.html", "<p>secret</p>");
    // A link's target is read relative to the directory the link is in. That is why the one inside
    // noindex needs two steps up and those in the site's root need one.
    fs::create_symlink("login.html", site_ + "/inner.html");
    fs::create_symlink("../outside", site_ + "/out");
    fs::create_symlink("../outside/secret.html", site_ + "/leak.html");
    fs::create_symlink("../../outside/secret.html", site_ + "/noindex/index.html");
    std::string error;
    // A fatal failure in SetUp keeps the test body from running without its site.
    ASSERT_TRUE(fetcher_.AddSite(kOrigin, site_, error)) << error;
  }

  FetchResponse Get(const std::string& url) { return fetcher_.Fetch({FetchMethod::kGet, url, "", "", ""}); }

  std::string site_;
  StandardFetcher fetcher_;
};

TEST_F(LocalSiteTest, AnswersWithTheFileThePathNames) {
  const std::string o = kOrigin;
  // The query and fragment play no part in finding the file but stay in the reported URL, as does
  // an explicit :443. The scheme is put in lower case while the host keeps its spelling. Plain dot
  // segments are resolved in the URL itself, so /a/b/../../login.html becomes /login.html although
  // neither a nor b exists. An unknown extension gives application/octet-stream.
  const struct Case {
    std::string url;
    std::string body;
    std::string contentType;
    std::string finalUrl;  // empty: the URL itself
  } cases[] = {
      {o + "/", "<p>home</p>", "text/html", ""},
      {o, "<p>home</p>", "text/html", o + "/"},
      {o + "/login.html?user=alice&step=2", "<form method=post action=welcome.html></form>", "text/html", ""},
      {o + "/login.html#top", "<form method=post action=welcome.html></form>", "text/html", ""},
      {o + ":443/login.html", "<form method=post action=welcome.html></form>", "text/html", ""},
      {"HTTPS://Mail.Example.TEST/login.html", "<form method=post action=welcome.html></form>", "text/html",
       "https://Mail.Example.TEST/login.html"},
      {o + "/a/b/../../login.html", "<form method=post action=welcome.html></form>", "text/html", o + "/login.html"},
      {o + "/my%20page.html", "<p>spaced</p>", "text/html", ""},
      {o + "/style.css", "p{}", "text/css", ""},
      {o + "/LOGO.PNG", std::string("\x89PNG\0\r\n", 7), "image/png", ""},
      {o + "/data.bin", "raw", "application/octet-stream", ""},
      {o + "/inner.html", "<form method=post action=welcome.html></form>", "text/html", ""},
      {o + "/docs/", "<p>docs</p>", "text/html", ""},
      // A directory named without its final "/" is found there, so that its
      // index's relative links resolve inside it.
      {o + "/docs", "<p>docs</p>", "text/html", o + "/docs/"},
      {o + "/docs?page=2", "<p>docs</p>", "text/html", o + "/docs/?page=2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const FetchResponse response = Get(c.url);
    ASSERT_FALSE(response.Failed()) << response.error;
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, c.body);
    EXPECT_EQ(response.contentType, c.contentType);
    EXPECT_EQ(response.url, c.finalUrl.empty() ? c.url : c.finalUrl);
  }
}

TEST_F(LocalSiteTest, WhatIsNotThereOrLeadsOutIsNotFound) {
  testing_support::HangGuard guard;
  testing_support::PlantUnsafeFile(site_ + "/pipe.html", testing_support::UnsafeFile::kFifo, "");
  const std::string o = kOrigin;
  const char* paths[] = {
      "/missing.html",
      "/empty/",
      "/login.html/",
      "/docs/missing/",
      // Climbing out, also with the dots or the slashes encoded.
      "/../outside/secret.html",
      "/%2e%2e/outside/secret.html",
      "/%2E%2E/outside/secret.html",
      "/.%2e/outside/secret.html",
      "/%2e%2e%2foutside%2fsecret.html",
      "/docs/%2e%2e/%2e%2e/outside/secret.html",
      "/docs/%2e%2e/login.html",
      "/docs/%2e/index.html",
      // Symbolic links that lead out of the site.
      "/out/secret.html",
      "/leak.html",
      "/noindex/",
      // A FIFO, which would block a reader.
      "/pipe.html",
      // A NUL would cut the name short.
      "/login.html%00.txt",
      "/log%zzin.html",
      "/login.html%",
  };
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    const FetchResponse response = Get(o + path);
    ASSERT_FALSE(response.Failed()) << response.error;
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.contentType, "text/html");
    EXPECT_EQ(response.body.find("secret"), std::string::npos);
    EXPECT_EQ(response.body.find("<form"), std::string::npos);
  }
}

// The body of the POST does not influence the answer: the path alone picks the file, and a form
// sent to a local site gets the page it names.
TEST_F(LocalSiteTest, PostIsAnsweredWithTheFileToo) {
  const FetchResponse page =
      fetcher_.Fetch({FetchMethod::kPost, std::string(kOrigin) + "/login.html?next=1", "user=alice&password=secret",
                      "application/x-www-form-urlencoded", std::string(kOrigin) + "/"});
  ASSERT_FALSE(page.Failed()) << page.error;
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body, "<form method=post action=welcome.html></form>");

  const FetchResponse index = fetcher_.Fetch({FetchMethod::kPost, std::string(kOrigin) + "/docs", "", "", ""});
  EXPECT_EQ(index.body, "<p>docs</p>");
  // The move to the URL with the final slash applies to a POST as well.
  EXPECT_EQ(index.url, std::string(kOrigin) + "/docs/");

  EXPECT_EQ(fetcher_.Fetch({FetchMethod::kPost, std::string(kOrigin) + "/gone.html", "a=1", "", ""}).status, 404);
}

TEST_F(LocalSiteTest, OnlyTheSitesOwnSchemeHostAndPortAreServed) {
  // Loopback origins, so that what is not served fails at once without
  // reaching any network.
  testing_support::RefusingLoopbackPort port;
  testing_support::RefusingLoopbackPort otherPort;
  std::string error;
  // Serves docs, not the whole site, so its page differs from the one under kOrigin and shows
  // which mapping answered. The slash after the origin is accepted.
  ASSERT_TRUE(fetcher_.AddSite(port.Origin() + "/", site_ + "/docs", error)) << error;

  EXPECT_EQ(Get(port.Origin() + "/").body, "<p>docs</p>");
  // Each differs from the mapped origin in one part: the scheme, the port, then the host.
  const std::string others[] = {
      "https://127.0.0.1:" + std::to_string(port.Port()) + "/",
      otherPort.Origin() + "/",
      "http://127.0.0.2:" + std::to_string(port.Port()) + "/",
  };
  for (const std::string& url : others) {
    SCOPED_TRACE(url);
    const FetchResponse response = Get(url);
    // The refusal shows that the request went on to the network instead of being answered from the
    // directory.
    EXPECT_EQ(response.failure, FetchFailure::kConnectionRefused) << response.error;
    EXPECT_TRUE(response.body.empty());
  }
}

TEST_F(LocalSiteTest, AnOriginIsASchemeAHostAndAPortAndTheDirectoryMustExist) {
  // An origin may carry a port and a final slash but no path, query, fragment or user name, and
  // its scheme must be http or https. The last two cases have a good origin with a directory that
  // is missing or is a file.
  const struct Case {
    std::string origin;
    std::string directory;
    bool accepted;
  } cases[] = {
      {"http://demo.example.test", site_, true},
      {"https://demo.example.test:8443/", site_, true},
      {"https://demo.example.test/login.html", site_, false},
      {"https://demo.example.test/?x=1", site_, false},
      {"https://demo.example.test/#top", site_, false},
      {"https://alice@demo.example.test", site_, false},
      {"ftp://demo.example.test", site_, false},
      {"file:///srv/site", site_, false},
      {"demo.example.test", site_, false},
      {"https://", site_, false},
      {"", site_, false},
      {"https://demo.example.test", site_ + "/missing", false},
      {"https://demo.example.test", site_ + "/login.html", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.origin + " = " + c.directory);
    // A new fetcher for each case, so an origin accepted earlier cannot affect a later one.
    StandardFetcher fetcher;
    std::string error;
    EXPECT_EQ(fetcher.AddSite(c.origin, c.directory, error), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(error, "");
    } else {
      EXPECT_NE(error, "");
      EXPECT_EQ(error.find('\n'), std::string::npos);
    }
  }
}

TEST_F(LocalSiteTest, ALaterSiteOfTheSameOriginReplacesTheFirstAndClearingEndsThem) {
  std::string error;
  // 443 is the default port of https, so this is the same origin as kOrigin in another spelling.
  // It must replace the mapping from SetUp: the root page changes from home to docs.
  ASSERT_TRUE(fetcher_.AddSite(std::string(kOrigin) + ":443/", site_ + "/docs", error)) << error;
  EXPECT_EQ(Get(std::string(kOrigin) + "/").body, "<p>docs</p>");

  // After ClearSites a fetch goes to the network, so the check uses an origin that refuses at
  // once.
  testing_support::RefusingLoopbackPort port;
  ASSERT_TRUE(fetcher_.AddSite(port.Origin(), site_, error)) << error;
  fetcher_.ClearSites();
  EXPECT_EQ(Get(port.Origin() + "/").failure, FetchFailure::kConnectionRefused);
}

TEST_F(LocalSiteTest, APageLargerThanTheLimitIsRefused) {
  // The last limit is the body size, 10 bytes here; it holds for local files as it does for
  // downloads.
  StandardFetcher fetcher(FetchLimits{10, 1000, 1000, 10});
  std::string error;
  ASSERT_TRUE(fetcher.AddSite(kOrigin, site_, error)) << error;
  // Both files are written after the site was added, so they are found and measured when fetched.
  // Ten bytes fit the limit exactly and eleven are one too many.
  WriteFileBytes(site_ + "/ten.html", "0123456789");
  WriteFileBytes(site_ + "/eleven.html", "0123456789A");

  EXPECT_EQ(fetcher.Fetch({FetchMethod::kGet, std::string(kOrigin) + "/ten.html", "", "", ""}).body, "0123456789");
  const FetchResponse large = fetcher.Fetch({FetchMethod::kGet, std::string(kOrigin) + "/eleven.html", "", "", ""});
  EXPECT_EQ(large.failure, FetchFailure::kTooLarge);
  // No part of the page is handed out, and the message below names the limit.
  EXPECT_TRUE(large.body.empty());
  EXPECT_NE(large.error.find("10 bytes"), std::string::npos) << large.error;
}

TEST_F(LocalSiteTest, AFileThatCannotBeReadFails) {
  // Permission bits do not stop root, so the fetch would succeed and the test would prove nothing.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  fs::permissions(site_ + "/login.html", fs::perms::none);
  const FetchResponse response = Get(std::string(kOrigin) + "/login.html");
  // The file exists but cannot be opened. That is a failure with a reason, kept apart from the 404
  // for a file that is not there.
  EXPECT_EQ(response.failure, FetchFailure::kOther);
  EXPECT_NE(response.error.find("login.html"), std::string::npos) << response.error;
}

TEST_F(LocalSiteTest, ABadUrlFailsBeforeAnySiteIsAsked) {
  // These are an empty string, references that lack a scheme or host, a space in the host, a port
  // above 65535 and a scheme with nothing after it. The fetcher has no base page to resolve
  // against, so even names that exist in the site are refused.
  const char* urls[] = {"",
                        "login.html",
                        "/login.html",
                        "//mail.example.test/",
                        "mail.example.test/login.html",
                        "https://mail example.test/",
                        "https://mail.example.test:99999/",
                        "http://"};
  for (const char* url : urls) {
    SCOPED_TRACE(url);
    const FetchResponse response = Get(url);
    // A site for mail.example.test is registered, yet the answer is a bad URL and not a page or a
    // 404: the URL must parse before a site is looked up.
    EXPECT_EQ(response.failure, FetchFailure::kBadUrl) << response.error;
    EXPECT_EQ(response.error.find('\n'), std::string::npos);
    EXPECT_NE(response.error, "");
  }
}

}  // namespace
