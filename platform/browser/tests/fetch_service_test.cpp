// The fetching service: switching fetchers, the recording fetcher, and
// what a reset and the test sandbox put back.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/browser/fetch.h"
#include "testing/loopback_server.h"
#include "testing/test_environment.h"

namespace {

using platform::browser::CurrentFetcher;
using platform::browser::FetchFailure;
using platform::browser::FetchMethod;
using platform::browser::FetchRequest;
using platform::browser::FetchResponse;
using platform::browser::RealFetcher;
using platform::browser::RecordingFetcher;
using platform::browser::ResetFetching;
using platform::browser::SetFetcher;
using testing_support::RefusingLoopbackPort;

// The service keeps the address of the fetcher it is given, not a copy, as the comparisons show. A
// fetcher must therefore be taken out again before it is destroyed, here before recording goes out
// of scope.
TEST(FetchServiceTest, TheSetFetcherAnswersUntilNullptrReturnsToTheRealOne) {
  EXPECT_EQ(&CurrentFetcher(), &RealFetcher());
  RecordingFetcher recording;
  SetFetcher(&recording);
  EXPECT_EQ(&CurrentFetcher(), &recording);
  SetFetcher(nullptr);
  EXPECT_EQ(&CurrentFetcher(), &RealFetcher());
}

TEST(FetchServiceTest, TheRecordingFetcherAnswersFromItsPagesAndRecordsEveryRequest) {
  RecordingFetcher fetcher;
  fetcher.SetPage("https://mail.example.test/", "<p>home</p>");
  FetchResponse moved;
  moved.url = "https://mail.example.test/welcome.html";
  moved.status = 200;
  moved.body = "<p>welcome</p>";
  // The page's own URL differs from its key, which plays a redirect: the request for /login is
  // answered as /welcome.html.
  fetcher.pages["https://mail.example.test/login"] = moved;
  FetchResponse unlisted;
  unlisted.status = 500;
  fetcher.pages["https://mail.example.test/broken"] = unlisted;

  const FetchResponse home = fetcher.Fetch({FetchMethod::kGet, "https://mail.example.test/", "", "", ""});
  EXPECT_EQ(home.status, 200);
  EXPECT_EQ(home.body, "<p>home</p>");
  EXPECT_EQ(home.contentType, "text/html");
  EXPECT_EQ(home.url, "https://mail.example.test/");
  const FetchRequest post{FetchMethod::kPost, "https://mail.example.test/login", "user=alice",
                          "application/x-www-form-urlencoded", "https://mail.example.test/"};
  EXPECT_EQ(fetcher.Fetch(post).url, "https://mail.example.test/welcome.html");
  // A page set without a URL answers under the URL asked for.
  EXPECT_EQ(fetcher.Fetch({FetchMethod::kGet, "https://mail.example.test/broken", "", "", ""}).url,
            "https://mail.example.test/broken");
  const FetchResponse missing = fetcher.Fetch({FetchMethod::kGet, "https://other.example.test/", "", "", ""});
  // An address without a page fails like an unknown host, so a test notices a request it did not
  // plan for.
  EXPECT_EQ(missing.failure, FetchFailure::kHostNotFound);
  EXPECT_NE(missing.error, "");

  // The failed request is recorded too: home, post, broken and missing make four, with the missing
  // one at index 3.
  ASSERT_EQ(fetcher.requests.size(), 4u);
  EXPECT_EQ(fetcher.requests[1].method, FetchMethod::kPost);
  EXPECT_EQ(fetcher.requests[1].url, post.url);
  EXPECT_EQ(fetcher.requests[1].body, post.body);
  EXPECT_EQ(fetcher.requests[1].contentType, post.contentType);
  EXPECT_EQ(fetcher.requests[1].referrer, post.referrer);
  EXPECT_EQ(fetcher.requests[3].url, "https://other.example.test/");
}

// A site that a test left behind must not answer in the next one.
TEST(FetchServiceTest, ResetAndTheSandboxReturnToTheRealFetcherWithoutSites) {
  // Nothing answers on this port, so a page under this URL can come only from the local site. Once
  // the site is gone the same fetch is refused at once.
  RefusingLoopbackPort port;
  const std::string url = port.Origin() + "/";
  // Declared outside the loop so that it outlives the moment in each pass when the service lets go
  // of it.
  RecordingFetcher recording;
  for (const bool bySandbox : {false, true}) {
    SCOPED_TRACE(bySandbox ? "sandbox" : "reset");
    // On the heap so that the first pass can keep the sandbox while the second ends it in the
    // middle of the test.
    auto sandbox = std::make_unique<testing_support::Sandbox>();
    const std::string site = sandbox->Root() + "/site";
    std::filesystem::create_directories(site);
    testing_support::WriteFileBytes(site + "/index.html", "<p>home</p>");
    std::string error;
    ASSERT_TRUE(RealFetcher().AddSite(port.Origin(), site, error)) << error;
    ASSERT_EQ(RealFetcher().Fetch({FetchMethod::kGet, url, "", "", ""}).body, "<p>home</p>");
    // Now both kinds of state are changed, the current fetcher and the real fetcher's sites; the
    // two checks after the reset look at one each.
    SetFetcher(&recording);
    if (bySandbox) {
      sandbox.reset();
    } else {
      ResetFetching();
    }
    EXPECT_EQ(&CurrentFetcher(), &RealFetcher());
    EXPECT_EQ(CurrentFetcher().Fetch({FetchMethod::kGet, url, "", "", ""}).failure, FetchFailure::kConnectionRefused);
    // Leaves the service clean for the next pass and the next test even if an expectation above
    // failed, since EXPECT does not stop the test.
    ResetFetching();
  }
}

}  // namespace
