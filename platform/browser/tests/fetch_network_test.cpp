// Fetching over http against a server on loopback: what is sent, what comes
// back, redirects, the limits, and the schemes that are never fetched.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/browser/fetch.h"
#include "testing/loopback_server.h"
#include "testing/test_environment.h"

namespace {

namespace fs = std::filesystem;
using platform::browser::FetchFailure;
using platform::browser::FetchLimits;
using platform::browser::FetchMethod;
using platform::browser::FetchRequest;
using platform::browser::FetchResponse;
using platform::browser::StandardFetcher;
using testing_support::LoopbackReply;
using testing_support::LoopbackServer;
using testing_support::RefusingLoopbackPort;
using testing_support::WriteFileBytes;

// Runs a StandardFetcher against a real HTTP server on this machine, so tests can check both the
// response and the request that arrived. Each test gets its own server, hence a request list that
// starts empty and can be indexed from 0.
class NetworkFetchTest : public testing_support::SandboxTest {
 protected:
  // The base goes first because the sandbox root is needed for every path below.
  void SetUp() override {
    SandboxTest::SetUp();
    pages_ = sandbox().Root() + "/pages";
    // Creates the parent as well, so pages_ itself needs no separate call.
    fs::create_directories(pages_ + "/account");
    WriteFileBytes(pages_ + "/index.html", "<p>home</p>");
    WriteFileBytes(pages_ + "/login.html", "<form method=post action=welcome.html></form>");
    WriteFileBytes(pages_ + "/welcome.html", "<p>welcome</p>");
    WriteFileBytes(pages_ + "/account/index.html", "<p>account</p>");
    server_ = std::make_unique<LoopbackServer>(pages_);
  }

  // The fields are method, URL, body, content type and referrer. This uses the fixture's fetcher
  // with its default limits; tests of a limit build their own.
  FetchResponse Get(const std::string& url) { return fetcher_.Fetch({FetchMethod::kGet, url, "", "", ""}); }
  LoopbackServer& server() { return *server_; }

  std::string pages_;
  // Held by pointer because the directory it serves is known only once SetUp has run.
  std::unique_ptr<LoopbackServer> server_;
  StandardFetcher fetcher_;
};

TEST_F(NetworkFetchTest, GetLoadsThePageAsTheServerSentIt) {
  const FetchResponse response =
      fetcher_.Fetch({FetchMethod::kGet, server().Url("/login.html?user=alice"), "", "", server().Url("/index.html")});
  ASSERT_FALSE(response.Failed()) << response.error;
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "<form method=post action=welcome.html></form>");
  EXPECT_EQ(response.contentType, "text/html");
  // The query is part of the reported URL, even though the server picks the file by its path.
  EXPECT_EQ(response.url, server().Url("/login.html?user=alice"));

  const auto requests = server().Requests();
  // Stops the test here on a wrong count, as the lines below index into the list.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/login.html?user=alice");
  EXPECT_EQ(requests[0].body, "");
  EXPECT_EQ(requests[0].Header("referer"), server().Url("/index.html"));
  EXPECT_EQ(requests[0].Header("user-agent"), "haldoverine-host/1.0");

  // Without a referrer none is sent.
  Get(server().Url("/"));
  // Counting the header tells a missing one from an empty one. The at() call throws if the second
  // request never arrived.
  EXPECT_EQ(server().Requests().at(1).headers.count("referer"), 0u);
}

TEST_F(NetworkFetchTest, PostSendsTheBodyWithItsContentType) {
  // Large enough that a client could wait for a go-ahead before sending it.
  const std::string large = "note=" + std::string(2 << 20, 'x');
  // The cases are a plain form, an empty body that must still carry its type, a body with a NUL
  // inside, and a big one of 5 + 2097152 bytes. The NUL case gives its length of 3 explicitly;
  // built from the bare literal, the string would end after "a".
  const struct Case {
    std::string body;
    std::string contentType;
    std::string sentType;
  } cases[] = {
      {"user=alice&password=s%26cret%3D1", "application/x-www-form-urlencoded", "application/x-www-form-urlencoded"},
      {"", "application/x-www-form-urlencoded", "application/x-www-form-urlencoded"},
      {std::string("a\0b", 3), "text/plain", "text/plain"},
      {large, "application/x-www-form-urlencoded", "application/x-www-form-urlencoded"},
  };
  // The server's list grows over all cases, so the count expected after each one is 1, 2, 3 and 4.
  std::size_t expected = 0;
  for (const Case& c : cases) {
    // Cut to 40 characters to keep the two-megabyte body out of a failure message.
    SCOPED_TRACE(c.body.substr(0, 40));
    const FetchResponse response =
        fetcher_.Fetch({FetchMethod::kPost, server().Url("/welcome.html"), c.body, c.contentType, ""});
    ASSERT_FALSE(response.Failed()) << response.error;
    EXPECT_EQ(response.body, "<p>welcome</p>");
    const auto requests = server().Requests();
    ASSERT_EQ(requests.size(), ++expected);
    EXPECT_EQ(requests.back().method, "POST");
    EXPECT_EQ(requests.back().body, c.body);
    EXPECT_EQ(requests.back().Header("content-type"), c.sentType);
    // The client must not announce the body with an Expect header and wait for a 100 answer, not
    // even for the large one.
    EXPECT_EQ(requests.back().Header("expect"), "");
  }
}

// A line break inside a header value would end that header and start another one. Both places
// where a caller's text becomes a header are tried: the content type and the referrer.
TEST_F(NetworkFetchTest, ARequestHeaderWithALineBreakIsNotSent) {
  const FetchResponse badType =
      fetcher_.Fetch({FetchMethod::kPost, server().Url("/welcome.html"), "a=1", "text/plain\r\nX-Injected: 1", ""});
  EXPECT_EQ(badType.failure, FetchFailure::kOther);
  const FetchResponse badReferrer =
      fetcher_.Fetch({FetchMethod::kGet, server().Url("/welcome.html"), "", "", server().Url("/\r\nX-Injected: 1")});
  EXPECT_EQ(badReferrer.failure, FetchFailure::kOther);
  // The refusal has to come before anything is sent, so the server has seen no request at all.
  EXPECT_TRUE(server().Requests().empty());
}

// Covers redirects with relative and absolute targets, a chain of two, and what becomes of a POST.
// The response must carry the URL of the last page, not the one asked for.
TEST_F(NetworkFetchTest, RedirectsAreFollowedToTheFinalPage) {
  server().SetReply("/go", LoopbackReply::Redirect(302, "/login.html"));
  server().SetReply("/twice", LoopbackReply::Redirect(301, server().Url("/go")));
  server().SetReply("/after-post", LoopbackReply::Redirect(303, "/welcome.html"));
  server().SetReply("/keep-post", LoopbackReply::Redirect(307, "/welcome.html"));
  server().SetReply("/account", LoopbackReply::Redirect(301, "/account/"));

  const FetchResponse twice = Get(server().Url("/twice"));
  ASSERT_FALSE(twice.Failed()) << twice.error;
  EXPECT_EQ(twice.status, 200);
  EXPECT_EQ(twice.url, server().Url("/login.html"));
  EXPECT_EQ(twice.body, "<form method=post action=welcome.html></form>");

  const FetchResponse directory = Get(server().Url("/account"));
  // The final slash matters: relative links on that page resolve against this URL.
  EXPECT_EQ(directory.url, server().Url("/account/"));
  EXPECT_EQ(directory.body, "<p>account</p>");

  // A form answered with 303 goes on as a GET; 307 keeps the POST and its body.
  const FetchResponse seeOther =
      fetcher_.Fetch({FetchMethod::kPost, server().Url("/after-post"), "a=1", "application/x-www-form-urlencoded", ""});
  EXPECT_EQ(seeOther.url, server().Url("/welcome.html"));
  const FetchResponse temporary =
      fetcher_.Fetch({FetchMethod::kPost, server().Url("/keep-post"), "b=2", "application/x-www-form-urlencoded", ""});
  EXPECT_EQ(temporary.url, server().Url("/welcome.html"));
  const auto requests = server().Requests();
  // Redirect hops count as requests: three for /twice (0 to 2), two for /account (3 and 4), two
  // for /after-post (5 and 6) and two for /keep-post (7 and 8).
  ASSERT_EQ(requests.size(), 9u);
  EXPECT_EQ(requests[5].path, "/after-post");
  EXPECT_EQ(requests[6].method, "GET");
  EXPECT_EQ(requests[6].body, "");
  EXPECT_EQ(requests[7].path, "/keep-post");
  EXPECT_EQ(requests[8].method, "POST");
  EXPECT_EQ(requests[8].body, "b=2");
}

TEST_F(NetworkFetchTest, RedirectsStopAtTheLimit) {
  server().SetReply("/loop", LoopbackReply::Redirect(302, "/loop"));
  // The first limit is the number of redirects followed and the last the largest body in bytes.
  StandardFetcher fetcher(FetchLimits{3, 10000, 60000, 1 << 20});
  const FetchResponse response = fetcher.Fetch({FetchMethod::kGet, server().Url("/loop"), "", "", ""});
  EXPECT_EQ(response.failure, FetchFailure::kTooManyRedirects) << response.error;
  // The first request plus three followed redirects makes four; the redirect in the fourth reply
  // is the one refused.
  EXPECT_EQ(server().Requests().size(), 4u);
  EXPECT_NE(response.error.find("3 redirects"), std::string::npos) << response.error;
}

// A 404 or 500 is still an answer from the server, so Failed() is false and the page can be shown.
// Failures are kept for fetches that brought no usable response.
TEST_F(NetworkFetchTest, ErrorPagesAreResponses) {
  LoopbackReply broken = LoopbackReply::Page("<p>down</p>");
  broken.status = 500;
  server().SetReply("/broken", broken);

  const FetchResponse missing = Get(server().Url("/missing.html"));
  ASSERT_FALSE(missing.Failed()) << missing.error;
  EXPECT_EQ(missing.status, 404);
  const FetchResponse down = Get(server().Url("/broken"));
  ASSERT_FALSE(down.Failed()) << down.error;
  EXPECT_EQ(down.status, 500);
  EXPECT_EQ(down.body, "<p>down</p>");
}

TEST_F(NetworkFetchTest, ARefusedConnectionFailsWithItsReason) {
  // A loopback port that turns connections away, so the failure comes at once and without any
  // outside network.
  RefusingLoopbackPort port;
  const FetchResponse response = Get(port.Origin() + "/login.html");
  EXPECT_EQ(response.failure, FetchFailure::kConnectionRefused);
  EXPECT_EQ(response.error, "connection refused by 127.0.0.1 port " + std::to_string(port.Port()));
  EXPECT_TRUE(response.body.empty());
  // No reply arrived, so there is no status to report.
  EXPECT_EQ(response.status, 0);
}

TEST_F(NetworkFetchTest, OnlyHttpAndHttpsAreFetchedAlsoWhereARedirectPoints) {
  // The file really exists, so a fetcher that did open file URLs would show its text in the body.
  const std::string secretFile = sandbox().Root() + "/secret.txt";
  WriteFileBytes(secretFile, "secret");
  // An ftp server would be asked on this port; none listens, so a fetch that
  // went ahead would fail as refused rather than as not allowed.
  RefusingLoopbackPort port;
  const std::string ftp = "ftp://127.0.0.1:" + std::to_string(port.Port()) + "/file.txt";
  server().SetReply("/to-file", LoopbackReply::Redirect(302, "file://" + secretFile));
  server().SetReply("/to-ftp", LoopbackReply::Redirect(302, ftp));

  const std::string urls[] = {"file://" + secretFile,
                              ftp,
                              "gopher://127.0.0.1:" + std::to_string(port.Port()) + "/",
                              "mailto:alice@example.test",
                              "javascript:alert(1)",
                              server().Url("/to-file"),
                              server().Url("/to-ftp")};
  // The last two URLs begin as plain http and pass a check of the first URL alone; the scheme has
  // to be checked again for each redirect target.
  for (const std::string& url : urls) {
    SCOPED_TRACE(url);
    const FetchResponse response = Get(url);
    EXPECT_EQ(response.failure, FetchFailure::kUnsupportedScheme) << response.error;
    EXPECT_EQ(response.body.find("secret"), std::string::npos);
    EXPECT_NE(response.error.find("only http and https"), std::string::npos) << response.error;
  }
}

// The refusal of a redirect names the page asked for and where it pointed,
// also for the schemes libcurl does not know, and at the end of a chain.
TEST_F(NetworkFetchTest, ARefusedRedirectNamesThePageAskedForAndItsTarget) {
  const std::string targets[] = {"ftp://127.0.0.1:1/file.txt", "file:///etc/hostname", "mailto:alice@example.test",
                                 "javascript:alert(1)", "data:text/html,hi"};
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    server().SetReply("/to", LoopbackReply::Redirect(302, target));
    server().SetReply("/chain", LoopbackReply::Redirect(301, "/to"));
    for (const std::string& asked : {server().Url("/to"), server().Url("/chain")}) {
      const FetchResponse response = Get(asked);
      EXPECT_EQ(response.failure, FetchFailure::kUnsupportedScheme) << response.error;
      EXPECT_EQ(response.error,
                "only http and https addresses can be loaded, not " + target + ", where " + asked + " redirects");
    }
  }
  // Asked for directly, the address alone.
  EXPECT_EQ(Get("mailto:alice@example.test").error, "only http and https addresses can be loaded, not mailto:");
}

// Tests both sides of a 1000-byte limit. 1000 bytes pass; 1001 are refused when the length is
// given. Without a length the size can be known only by counting what arrives, so that case sends
// 200000 bytes.
TEST_F(NetworkFetchTest, ABodyLargerThanTheLimitIsRefusedWithOrWithoutItsLength) {
  StandardFetcher fetcher(FetchLimits{10, 10000, 60000, 1000});
  LoopbackReply exact = LoopbackReply::Page(std::string(1000, 'a'));
  LoopbackReply announced = LoopbackReply::Page(std::string(1001, 'a'));
  LoopbackReply unannounced = LoopbackReply::Page(std::string(200000, 'a'));
  unannounced.withoutLength = true;
  LoopbackReply unannouncedExact = LoopbackReply::Page(std::string(1000, 'a'));
  unannouncedExact.withoutLength = true;
  server().SetReply("/exact", exact);
  server().SetReply("/announced", announced);
  server().SetReply("/unannounced", unannounced);
  server().SetReply("/unannounced-exact", unannouncedExact);

  const struct Case {
    const char* path;
    FetchFailure failure;
  } cases[] = {
      {"/exact", FetchFailure::kNone},
      {"/unannounced-exact", FetchFailure::kNone},
      {"/announced", FetchFailure::kTooLarge},
      {"/unannounced", FetchFailure::kTooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const FetchResponse response = fetcher.Fetch({FetchMethod::kGet, server().Url(c.path), "", "", ""});
    EXPECT_EQ(response.failure, c.failure) << response.error;
    // A refused body comes back empty, not cut off at the limit, so nobody can take part of a page
    // for the whole.
    EXPECT_EQ(response.body.size(), c.failure == FetchFailure::kNone ? 1000u : 0u);
  }
}

// The server never answers, so the fetch ends only by its timeout, whatever
// the machine's speed.
TEST_F(NetworkFetchTest, AServerThatNeverAnswersTimesOut) {
  LoopbackReply silent;
  silent.silent = true;
  server().SetReply("/silent", silent);
  // The third limit, 200, is the time in milliseconds for the complete answer, as the expected
  // message shows. It is short because this test has to wait it out.
  StandardFetcher fetcher(FetchLimits{10, 10000, 200, 1 << 20});
  const FetchResponse response = fetcher.Fetch({FetchMethod::kGet, server().Url("/silent"), "", "", ""});
  EXPECT_EQ(response.failure, FetchFailure::kTimeout) << response.error;
  EXPECT_EQ(response.error,
            "no complete answer from 127.0.0.1 port " + std::to_string(server().Port()) + " within 200 ms");
}

// Sets an environment variable for one scope.
class ScopedVariable {
 public:
  // A null value removes the variable for the scope. The old value is copied into a string because
  // the pointer from getenv may no longer be valid after setenv.
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedVariable() {
    // The optional tells a variable that was unset from one that was set to an empty string, so
    // each goes back to what it was.
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept and the destructor uses it again, so the name must outlive this
  // object; a string literal does.
  const char* name_;
  std::optional<std::string> old_;
};

// The proxy here refuses every connection: a request that went through it
// fails as refused, one that went past it arrives.
TEST_F(NetworkFetchTest, TheEnvironmentsProxyIsUsedExceptForLoopback) {
  RefusingLoopbackPort proxy;
  // Runs once with no exception list and once with a list that does not name loopback. Loopback
  // must go direct in both, so the exemption cannot come from NO_PROXY.
  const struct Case { const char* noProxy; } cases[] = {{nullptr}, {"example.test,intranet.test"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.noProxy != nullptr ? c.noProxy : "(no NO_PROXY)");
    // setenv copies the value, so the temporary string from Origin() may end with this statement.
    // The variables are put back at the end of each pass.
    const ScopedVariable httpProxy("http_proxy", proxy.Origin().c_str());
    // This and the two below keep the settings of the machine running the test from deciding which
    // way a request goes.
    const ScopedVariable allProxy("ALL_PROXY", nullptr);
    const ScopedVariable upper("NO_PROXY", c.noProxy);
    const ScopedVariable lower("no_proxy", nullptr);
    const FetchResponse direct = Get(server().Url("/welcome.html"));
    EXPECT_EQ(direct.body, "<p>welcome</p>") << direct.error;
    // The proxy is contacted in place of the host, so this name needs no lookup. The refusal below
    // names the proxy's port, which shows where the request went.
    const FetchResponse proxied = Get("http://www.elsewhere.test/");
    EXPECT_EQ(proxied.failure, FetchFailure::kConnectionRefused) << proxied.error;
    EXPECT_EQ(proxied.error, "connection refused by 127.0.0.1 port " + std::to_string(proxy.Port()));
  }
}

}  // namespace
