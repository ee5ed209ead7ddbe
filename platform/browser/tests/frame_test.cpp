// Frames: the frames and iframes of a document with the documents they show,
// loaded through the host or written in srcdoc, and what their origin lets
// the parent reach.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/browser/html_document.h"

namespace {

using platform::browser::Document;
using platform::browser::DocumentHost;
using platform::browser::Event;
using platform::browser::FetchedPage;
using platform::browser::FrameWindow;

// A host serving pages from a table; a page can name where it redirects.
class FrameTest : public testing::Test {
 protected:
  // What the table answers for one address. With html false the fetch still succeeds but delivers
  // something that is not a page, unlike an address missing from the table, for which the fetch
  // itself fails.
  struct Page {
    std::string body;
    std::string finalUrl;  // empty: no redirection
    bool html = true;
  };
  // The callback captures the fixture, so a document that can still load frames must not outlive
  // the test. The documents here are locals of the test bodies and go first.
  DocumentHost Host() {
    DocumentHost host;
    host.fetch = [this](const std::string& url) -> std::optional<FetchedPage> {
      // Recorded before the lookup, so requests for addresses nobody serves appear in the list
      // too.
      fetched.push_back(url);
      auto found = pages.find(url);
      if (found == pages.end()) return std::nullopt;
      const Page& page = found->second;
      // Without a redirection the page reports the address that was asked for; otherwise it
      // reports where it ended up, and that is what the origin checks go by.
      return FetchedPage{page.finalUrl.empty() ? url : page.finalUrl, page.body, page.html};
    };
    return host;
  }
  // Frames are loaded during the parse, so the tests can inspect "fetched" as soon as this
  // returns, and pages have to be served beforehand.
  std::shared_ptr<Document> Load(const std::string& html, const std::string& url) {
    return Document::Parse(html, url, Host());
  }
  // The key has to equal the resolved address passed to fetch, character for character. Serving an
  // address again replaces its page.
  void Serve(const std::string& url, std::string body, std::string finalUrl = "", bool html = true) {
    pages[url] = {std::move(body), std::move(finalUrl), html};
  }
  std::map<std::string, Page> pages;
  // Requests in the order they were made. It keeps growing through a test, so a test that loads
  // several times clears it in between.
  std::vector<std::string> fetched;
};

TEST_F(FrameTest, AFramesetLoadsEachFrameFromItsAddress) {
  Serve("https://mail.example.test/app/nav.html", "<a href=x>x</a>");
  Serve("https://mail.example.test/login/form.html",
        "<form name=login><input name=u><input type=password name=p></form>");
  auto top =
      Load("<frameset rows='10%,*'><frame src=nav.html><frameset><frame src='/login/form.html'></frameset></frameset>",
           "https://mail.example.test/app/index.html");

  // "nav.html" is read against the directory /app/ and "/login/form.html" against the root of the
  // host; the requests follow document order.
  EXPECT_EQ(fetched, (std::vector<std::string>{"https://mail.example.test/app/nav.html",
                                               "https://mail.example.test/login/form.html"}));
  const auto& frames = top->Frames();
  // The list is flat: the frame inside the nested frameset is the second entry, and the framesets
  // themselves are not entries.
  ASSERT_EQ(frames.Length(), 2u);
  EXPECT_EQ(frames.Item(2), nullptr);
  const FrameWindow& login = *frames.Item(1);
  EXPECT_EQ(login.ContentDocument().Url(), "https://mail.example.test/login/form.html");
  EXPECT_EQ(&login.ParentDocument(), top.get());
  // SourceIndex is the element's position in the document's All collection, so looking it up there
  // must lead back to the same element.
  EXPECT_EQ(&login.FrameElement(), top->All().Item(login.FrameElement().SourceIndex()));
  EXPECT_EQ(login.ContentDocument().ContainingFrame(), &login);
  EXPECT_TRUE(login.ParentMayAccess());
  ASSERT_EQ(login.ContentDocument().Forms().Length(), 1u);
  EXPECT_EQ(login.ContentDocument().Forms().Item(0)->AsForm()->Name(), "login");
  EXPECT_EQ(top->Forms().Length(), 0u);
  EXPECT_EQ(top->ContainingFrame(), nullptr);
}

TEST_F(FrameTest, IframesFromAnAddressFromSrcdocAndEmpty) {
  Serve("https://a.test/ads.html", "<p>ad</p>");
  auto top = Load(
      "<iframe src=ads.html></iframe><div><iframe src=ignored.html "
      "srcdoc=\"<form action=in><input type=password name=p></form>\"></iframe></div>"
      "<iframe></iframe><iframe src='  '></iframe><iframe src='about:blank#x'></iframe>",
      "https://a.test/dir/../page.html");
  // Only one of five iframes causes a request: srcdoc takes precedence over src, and a missing
  // src, a blank one and about:blank with a fragment need no fetch. The ".." in the parent's
  // address is resolved first, which gives /ads.html rather than /dir/ads.html.
  EXPECT_EQ(fetched, (std::vector<std::string>{"https://a.test/ads.html"}));
  const auto& frames = top->Frames();
  ASSERT_EQ(frames.Length(), 5u);

  const Document& srcdoc = frames.Item(1)->ContentDocument();
  EXPECT_EQ(srcdoc.Url(), "about:srcdoc");
  EXPECT_TRUE(frames.Item(1)->ParentMayAccess());
  ASSERT_EQ(srcdoc.Forms().Length(), 1u);
  // A srcdoc page reads addresses against its parent's.
  auto submission = srcdoc.Forms().Item(0)->AsForm()->Submission(nullptr);
  ASSERT_TRUE(submission);
  EXPECT_EQ(submission->action, "https://a.test/in");

  for (std::size_t i : {2u, 3u, 4u}) {
    EXPECT_EQ(frames.Item(i)->ContentDocument().Url(), "about:blank") << i;
    EXPECT_TRUE(frames.Item(i)->ParentMayAccess()) << i;
    EXPECT_EQ(frames.Item(i)->ContentDocument().Forms().Length(), 0u) << i;
  }
}

TEST_F(FrameTest, AFrameOfAnotherOriginDeniesItsDocument) {
  // Access needs the same scheme, host and port, where an explicit default port equals none and
  // the host's case is ignored. After a redirection the final address decides: a same-origin src
  // that ends at sso is denied, and a src at sso that ends back at mail is allowed. A data:
  // address has an origin of its own.
  struct Case {
    const char* parent;
    const char* src;
    const char* finalUrl;  // where the frame's page came from after redirection; null: none
    bool access;
  } cases[] = {
      {"https://mail.example.test/", "/frame.html", nullptr, true},
      {"https://mail.example.test/", "https://MAIL.example.test:443/f", nullptr, true},
      {"http://mail.example.test/", "http://mail.example.test:80/f", nullptr, true},
      {"https://mail.example.test/", "https://ads.example.test/f", nullptr, false},
      {"https://mail.example.test/", "http://mail.example.test/f", nullptr, false},
      {"https://mail.example.test/", "https://mail.example.test:8443/f", nullptr, false},
      {"https://mail.example.test/", "/f", "https://sso.example.test/login", false},
      {"https://mail.example.test/", "https://sso.example.test/f", "https://mail.example.test/back", true},
      {"https://mail.example.test/", "data:text/html,<p>x", nullptr, false},
  };
  for (const Case& c : cases) {
    pages.clear();
    // Resolving with the browser's own function gives the key that fetch will be called with,
    // whatever form it gives to "MAIL" or ":443".
    auto src = platform::browser::ResolveUrl(c.parent, c.src);
    ASSERT_TRUE(src) << c.src;
    Serve(*src, "<form><input type=password></form>", c.finalUrl ? c.finalUrl : "");
    auto top = Load(std::string("<iframe src='") + c.src + "'></iframe>", c.parent);
    ASSERT_EQ(top->Frames().Length(), 1u);
    EXPECT_EQ(top->Frames().Item(0)->ParentMayAccess(), c.access) << c.parent << " " << c.src;
    // The document is there for the browser itself all the same.
    EXPECT_EQ(top->Frames().Item(0)->ContentDocument().Forms().Length(), 1u) << c.src;
  }
}

TEST_F(FrameTest, NestedFramesAreListedByTheirOwnDocument) {
  Serve("https://a.test/outer/frame.html", "<iframe src=inner.html></iframe>");
  Serve("https://a.test/outer/inner.html", "<form><input type=password></form>");
  auto top = Load("<iframe src=outer/frame.html></iframe>", "https://a.test/");
  // Two frames are loaded in all, but the top document lists only its own; the inner one is
  // reached through the outer frame's document.
  ASSERT_EQ(top->Frames().Length(), 1u);
  const Document& outer = top->Frames().Item(0)->ContentDocument();
  ASSERT_EQ(outer.Frames().Length(), 1u);
  const Document& inner = outer.Frames().Item(0)->ContentDocument();
  // The inner frame's address is read against its own parent's.
  EXPECT_EQ(inner.Url(), "https://a.test/outer/inner.html");
  EXPECT_EQ(inner.Forms().Length(), 1u);
  EXPECT_EQ(&inner.ContainingFrame()->ParentDocument(), &outer);
}

TEST_F(FrameTest, FramesThatWouldNeverEnd) {
  // A page framing itself, and two pages framing each other.
  Serve("https://a.test/self", "<iframe src=self></iframe>");
  auto self = Load("<iframe src=self#again></iframe>", "https://a.test/self");
  // The address differs from the parent's only in its fragment, which does not make it another
  // page, so it is refused before any request and the frame stays blank.
  EXPECT_TRUE(fetched.empty());
  EXPECT_EQ(self->Frames().Item(0)->ContentDocument().Url(), "about:blank");

  Serve("https://a.test/ping", "<iframe src=pong></iframe>");
  Serve("https://a.test/pong", "<iframe src=ping></iframe>");
  fetched.clear();
  Load("<iframe src=pong></iframe>", "https://a.test/ping");
  // The loop is cut when an address matches any ancestor, not just the direct parent: pong is
  // fetched, but its frame names ping, the top document.
  EXPECT_EQ(fetched, (std::vector<std::string>{"https://a.test/pong"}));

  // Each page frames the next one down: loading stops at the depth limit.
  for (int i = 0; i < 20; ++i)
    Serve("https://a.test/deep" + std::to_string(i), "<iframe src=deep" + std::to_string(i + 1) + "></iframe>");
  fetched.clear();
  Load("<iframe src=deep0></iframe>", "https://a.test/");
  // The chain of served pages has to be longer than the limit; otherwise its end, and not the
  // limit, would stop the loading.
  EXPECT_EQ(fetched.size(), static_cast<std::size_t>(Document::kMaxFrameDepth));

  // Each page frames three new ones: loading stops at the page limit.
  for (int i = 0; i < 400; ++i)
    Serve("https://a.test/wide" + std::to_string(i),
          "<iframe src=wide" + std::to_string(3 * i + 1) + "></iframe><iframe src=wide" + std::to_string(3 * i + 2) +
              "></iframe><iframe src=wide" + std::to_string(3 * i + 3) + "></iframe>");
  fetched.clear();
  Load("<iframe src=wide0></iframe>", "https://a.test/");
  // Page i frames 3i+1 to 3i+3, so page 0 has 1, 2 and 3 and page 1 has 4, 5 and 6. No address
  // repeats, which keeps the loop check out of play, and the limit counts requests over the whole
  // tree, wide0 included.
  EXPECT_EQ(fetched.size(), static_cast<std::size_t>(Document::kMaxFramePages));
}

TEST_F(FrameTest, FramesThatCannotBeLoaded) {
  Serve("https://a.test/logo.png", "\x89PNG", "", false);
  auto top = Load("<iframe src=missing.html></iframe><iframe src=logo.png></iframe><iframe src='javascript:x()'>",
                  "https://a.test/");
  // A failed fetch and a non-HTML answer both count as requests, while the javascript: address
  // never reaches the host.
  EXPECT_EQ(fetched, (std::vector<std::string>{"https://a.test/missing.html", "https://a.test/logo.png"}));
  const Document& missing = top->Frames().Item(0)->ContentDocument();
  // A page that could not be fetched becomes an empty HTML document that keeps the requested
  // address, whereas the image below becomes a document without any elements.
  EXPECT_EQ(missing.Url(), "https://a.test/missing.html");
  EXPECT_TRUE(missing.IsHtml());
  EXPECT_EQ(missing.Forms().Length(), 0u);
  const Document& image = top->Frames().Item(1)->ContentDocument();
  EXPECT_FALSE(image.IsHtml());
  EXPECT_EQ(image.DocumentElement(), nullptr);
  EXPECT_EQ(image.All().Length(), 0u);
  EXPECT_EQ(top->Frames().Item(2)->ContentDocument().Url(), "about:blank");

  // Without a host's fetch, frames stay empty.
  auto alone = Document::Parse("<iframe src=a.html></iframe>", "https://a.test/");
  EXPECT_EQ(alone->Frames().Item(0)->ContentDocument().Url(), "about:blank");
}

TEST_F(FrameTest, AFrameShowingAnotherPageUnloadsTheOldOne) {
  Serve("https://a.test/login", "<form><input type=password></form>");
  Serve("https://a.test/inner", "<p>inner</p>");
  auto top = Load("<iframe src=login></iframe>", "https://a.test/");
  FrameWindow& frame = *top->Frames().Item(0);
  // Holding a reference keeps the old document alive past Show, so the checks below see the effect
  // of unloading and not of destruction.
  std::shared_ptr<Document> old = frame.SharedContentDocument();
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> watch = token;
  ASSERT_TRUE(old->Forms().Item(0)->AttachEvent("onsubmit", &frame, [token](const Event&) {}));
  // Leaves the handler's copy as the only owner, so the weak pointer expires exactly when the
  // handler is destroyed.
  token.reset();

  fetched.clear();
  // The page is handed over complete, so no request is made for it, only for its iframe. "/inner"
  // is read against b.test, the new page's address, and not against the parent's.
  frame.Show({"https://b.test/welcome", "<h1>Hi</h1><iframe src=/inner></iframe>", true});
  EXPECT_EQ(top->Frames().Item(0), &frame);
  EXPECT_EQ(frame.ContentDocument().Url(), "https://b.test/welcome");
  EXPECT_FALSE(frame.ParentMayAccess());
  EXPECT_EQ(fetched, (std::vector<std::string>{"https://b.test/inner"}));
  EXPECT_TRUE(old->IsUnloaded());
  EXPECT_EQ(old->ContainingFrame(), nullptr);
  // The old document still exists here, so it was the unloading that dropped its event handlers.
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(frame.ContentDocument().ContainingFrame(), &frame);
}

}  // namespace
