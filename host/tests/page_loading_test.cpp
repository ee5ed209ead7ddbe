/*
 * Checks how page requests travel from the browser's current page loader to a fetcher and how the
 * responses come back. A recording fetcher stands in for the network: tests fill it with pages by
 * URL, load through the host or through a loader of their own, and then look at both the returned
 * page and the recorded requests. The loader also carries state between loads, namely a pending
 * referrer, the first load's outcome and a page count, so the order of Load and Clear calls
 * matters in these tests.
 */
#include "host/page_loading.h"

#include <gtest/gtest.h>

#include <sstream>

#include "host/host.h"
#include "platform/browser/fetch.h"
#include "testing/test_environment.h"

namespace {

using platform::browser::CurrentPageLoader;
using platform::browser::FetchMethod;
using platform::browser::PageRequest;

// Installs the recording fetcher for the length of each test. Both the fetcher and the page loader
// are global pointers, so TearDown resets them before pages_ is destroyed; otherwise the next user
// would reach a dead object.
class PageLoadingTest : public testing_support::SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    platform::browser::SetFetcher(&pages_);
  }
  void TearDown() override {
    platform::browser::SetPageLoader(nullptr);
    platform::browser::SetFetcher(nullptr);
    SandboxTest::TearDown();
  }
  platform::browser::RecordingFetcher pages_;
};

TEST_F(PageLoadingTest, TheHostLoadsTheBrowsersPagesThroughTheFetcherWhileItStands) {
  pages_.SetPage("https://a.test/", "<title>A</title>");
  std::ostringstream out;
  {
    host::Host browser(out);
    const auto page = CurrentPageLoader().Load(PageRequest{"https://a.test/", "GET", {}, {}});
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->url, "https://a.test/");
    EXPECT_EQ(page->body, "<title>A</title>");
    EXPECT_TRUE(page->html);
  }
  // Gone with the host: nothing loads, and no dangling loader is used.
  EXPECT_FALSE(CurrentPageLoader().Load(PageRequest{"https://a.test/", "GET", {}, {}}).has_value());
  // Still one request: the load after the host's end failed before it reached the fetcher.
  EXPECT_EQ(pages_.requests.size(), 1u);
}

TEST_F(PageLoadingTest, RequestsPassAsTheyWereAskedAndResponsesAsTheyCame) {
  host::FetcherPageLoader loader;
  pages_.SetPage("https://a.test/go", "ok");
  pages_.SetPage("https://a.test/pic", "GIF89a", "image/gif");
  // Mixed case and a charset parameter must not keep the page from counting as HTML.
  pages_.SetPage("https://a.test/upper", "<p>", "Text/HTML; charset=utf-8");
  // The map is keyed by the URL asked for, while the url field is where the response finally came
  // from, as after a redirect. The loaded page must report the latter.
  pages_.pages["https://a.test/moved"].url = "https://a.test/elsewhere";
  pages_.pages["https://a.test/moved"].status = 200;
  pages_.pages["https://a.test/missing"].url = "https://a.test/missing";
  pages_.pages["https://a.test/missing"].status = 404;

  ASSERT_TRUE(loader.Load(PageRequest{"https://a.test/go", "POST", "u=bob&p=x", "application/x-www-form-urlencoded"}));
  ASSERT_EQ(pages_.requests.size(), 1u);
  EXPECT_EQ(pages_.requests[0].method, FetchMethod::kPost);
  EXPECT_EQ(pages_.requests[0].body, "u=bob&p=x");
  EXPECT_EQ(pages_.requests[0].contentType, "application/x-www-form-urlencoded");
  EXPECT_EQ(loader.FirstStatus(), 200);

  // A GET sends no body even when the request carries one.
  ASSERT_TRUE(loader.Load(PageRequest{"https://a.test/go", "GET", "stray", "text/plain"}));
  EXPECT_EQ(pages_.requests[1].method, FetchMethod::kGet);
  EXPECT_EQ(pages_.requests[1].body, "");

  EXPECT_FALSE(loader.Load(PageRequest{"https://a.test/pic", "GET", {}, {}})->html);
  EXPECT_TRUE(loader.Load(PageRequest{"https://a.test/upper", "GET", {}, {}})->html);
  EXPECT_EQ(loader.Load(PageRequest{"https://a.test/moved", "GET", {}, {}})->url, "https://a.test/elsewhere");

  // An error page is a page; its status stays for the host to tell.
  loader.Clear();
  ASSERT_TRUE(loader.Load(PageRequest{"https://a.test/missing", "GET", {}, {}}));
  EXPECT_EQ(loader.FirstStatus(), 404);
  EXPECT_EQ(loader.FirstError(), "");
}

TEST_F(PageLoadingTest, TheReferrerGoesWithTheNextLoadOnly) {
  host::FetcherPageLoader loader;
  pages_.SetPage("https://a.test/", "<iframe src=/f></iframe>");
  pages_.SetPage("https://a.test/f", "f");
  loader.SetReferrer("https://a.test/from");
  loader.Load(PageRequest{"https://a.test/", "GET", {}, {}});
  loader.Load(PageRequest{"https://a.test/f", "GET", {}, {}});
  loader.SetReferrer("https://a.test/dropped");
  // Clear must also drop a referrer that no load has used yet, so the third request carries none.
  loader.Clear();
  loader.Load(PageRequest{"https://a.test/", "GET", {}, {}});
  ASSERT_EQ(pages_.requests.size(), 3u);
  EXPECT_EQ(pages_.requests[0].referrer, "https://a.test/from");
  EXPECT_EQ(pages_.requests[1].referrer, "");
  EXPECT_EQ(pages_.requests[2].referrer, "");
}

// What a command loaded: the first load is the page it asked for, later
// ones its frames, whose failures are not the command's.
TEST_F(PageLoadingTest, TheFirstLoadsOutcomeStaysUntilCleared) {
  host::FetcherPageLoader loader;
  pages_.SetPage("https://a.test/", "ok");
  pages_.pages["https://a.test/gone"].status = 410;
  // No page is set for this URL, so the fetch fails. The URL ends in a terminal control sequence,
  // to show that the error text doesn't pass it on raw.
  EXPECT_FALSE(loader.Load(PageRequest{"https://nowhere.test/x\x1b[2J", "GET", {}, {}}).has_value());
  const std::string error = loader.FirstError();
  EXPECT_EQ(error.rfind("Cannot load https://nowhere.test/x", 0), 0u) << error;
  EXPECT_EQ(error.find('\x1b'), std::string::npos) << "page text reaches the terminal escaped";
  EXPECT_GT(error.size(), std::string("Cannot load https://nowhere.test/x: ").size()) << "the fetcher's reason";
  EXPECT_EQ(error.find('\n'), std::string::npos);
  ASSERT_TRUE(loader.Load(PageRequest{"https://a.test/", "GET", {}, {}}));
  EXPECT_EQ(loader.FirstError(), error);
  // The first load got no response, so its status stays 0 even though the second one succeeded.
  // Failed loads aren't counted, which leaves one page.
  EXPECT_EQ(loader.FirstStatus(), 0);
  EXPECT_EQ(loader.PagesLoaded(), 1);

  loader.Clear();
  EXPECT_EQ(loader.FirstError(), "");
  EXPECT_EQ(loader.PagesLoaded(), 0);
  // Now the first load does get a response, an error page with status 410. The failed frame after
  // it must not set FirstError, and the good page must not replace the status. The 410 page and
  // the last one count as loaded, the frame doesn't, giving 2.
  ASSERT_TRUE(loader.Load(PageRequest{"https://a.test/gone", "GET", {}, {}}));
  EXPECT_FALSE(loader.Load(PageRequest{"https://nowhere.test/frame", "GET", {}, {}}).has_value());
  ASSERT_TRUE(loader.Load(PageRequest{"https://a.test/", "GET", {}, {}}));
  EXPECT_EQ(loader.FirstStatus(), 410);
  EXPECT_EQ(loader.FirstError(), "");
  EXPECT_EQ(loader.PagesLoaded(), 2);
}

}  // namespace
