#include "platform/browser/nesting_scan.h"

#include <gtest/gtest.h>
#include <gumbo.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/browser/html_document.h"

namespace platform::browser {
namespace {

std::string Repeat(std::string_view part, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += part;
  return out;
}

// The depth of the tree gumbo builds, html counted as 1.
std::size_t ParsedDepth(const std::string &html) {
  GumboOutput *output = gumbo_parse(html.c_str());
  std::size_t deepest = 0;
  std::vector<std::pair<const GumboNode *, std::size_t>> pending{{output->root, 1}};
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, depth);
    const GumboVector &children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
      const auto *child = static_cast<const GumboNode *>(children.data[i]);
      if (child->type == GUMBO_NODE_ELEMENT || child->type == GUMBO_NODE_TEMPLATE)
        pending.push_back({child, depth + 1});
    }
  }
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return deepest;
}

struct Case {
  const char *what;
  std::string html;
};

// Markup that the parser nests shallowly though its tags do not close
// themselves: the scan must not take it for deep nesting.
std::vector<Case> ShallowPages() {
  return {
      {"paragraphs never closed", Repeat("<p>text", 2000)},
      {"list items never closed", "<ul>" + Repeat("<li>item", 2000) + "</ul>"},
      {"definitions never closed", "<dl>" + Repeat("<dt>term<dd>definition", 1000) + "</dl>"},
      {"options never closed", "<select>" + Repeat("<option>choice", 2000) + "</select>"},
      {"cells and rows never closed", "<table>" + Repeat("<tr><td>a<td><font face=x>b", 1000) + "</table>"},
      {"tables without their body", Repeat("<table><tr><td>x</table>", 1000)},
      {"bold in paragraphs left open", Repeat("<p><b>label</p>", 1000)},
      {"links never closed", Repeat("<a href=x>link", 1000)},
      {"void elements", Repeat("<br><img src=x><input name=a><hr><meta>", 1000)},
      {"self-closed SVG shapes", "<svg>" + Repeat("<path d='M0 0'/><circle r='1'/>", 1000) + "</svg>"},
      {"tags inside a script", "<script>var s = '" + Repeat("<div>", 2000) + "';</script>"},
      {"tags inside a comment", "<!--" + Repeat("<div>", 2000) + "-->"},
      {"tags inside a textarea", "<textarea>" + Repeat("<div>", 2000) + "</textarea>"},
      {"headings in sequence", Repeat("<h1>a<h2>b<h3>c", 700)},
      {"forms closed out of order", Repeat("<div><form></div></form>", 1000)},
  };
}

// Markup that does nest past the limit, some of it in ways where an end
// tag or a start tag closes less than a plain count would assume.
std::vector<Case> DeepPages() {
  return {
      {"divs", Repeat("<div>", 600)},
      {"divs written self-closed", Repeat("<div/>", 600)},
      {"end tags that cannot reach past an object", Repeat("<div><object></div>", 300)},
      {"end tags that stop at a special element", Repeat("<span><div></span>", 300)},
      {"list items in nested lists", Repeat("<li><ul></li>", 300)},
      {"tables in cells", Repeat("<table><td>", 200)},
      {"formatting reopened after each paragraph", Repeat("<p><b id=1><b id=2><b id=3><b id=4></p>x", 150)},
      {"breaking out of SVG", "<svg>" + Repeat("<div>", 600)},
      {"a script that never ends", Repeat("<div>", 600) + "<script>"},
  };
}

TEST(NestingScanTest, ShallowMarkupIsNotTakenForDeep) {
  for (const Case &c : ShallowPages()) {
    const std::string html = "<html><body>" + c.html;
    const std::size_t scanned = NestingDepth(html);
    const std::size_t parsed = ParsedDepth(html);
    EXPECT_LE(scanned, 16u) << c.what;
    EXPECT_GE(scanned, parsed) << c.what;
    EXPECT_FALSE(NestsTooDeep(html)) << c.what;
  }
}

TEST(NestingScanTest, DeepMarkupIsFoundAndNeverUnderstated) {
  for (const Case &c : DeepPages()) {
    const std::string html = "<html><body>" + c.html;
    const std::size_t parsed = ParsedDepth(html);
    ASSERT_GT(parsed, kMaxNestingDepth) << c.what << ": the case nests less than it should";
    EXPECT_TRUE(NestsTooDeep(html)) << c.what;
    EXPECT_EQ(NestingDepth(html), kMaxNestingDepth + 1) << c.what << ": the scan stops past the limit";
  }
}

TEST(NestingScanTest, NeverBelowTheParsersDepthUnderTheLimit) {
  // Shallower forms of the deep cases, where the scan gives its full figure.
  const std::vector<std::string> pages = {
      Repeat("<div><object></div>", 100),
      Repeat("<span><div></span>", 100),
      Repeat("<li><ul></li>", 100),
      Repeat("<table><td>", 60),
      Repeat("<p><b id=1><b id=2></p>x", 60),
      "<svg>" + Repeat("<g><div>", 100),
      Repeat("<td><b>", 100),
      Repeat("<button><p><button>", 100),
  };
  for (const std::string &page : pages) {
    const std::string html = "<html><body>" + page;
    EXPECT_GE(NestingDepth(html), ParsedDepth(html)) << page.substr(0, 60);
  }
}

TEST(NestingScanTest, TheLimitItself) {
  // html, body and 510 divs are 512 levels.
  EXPECT_EQ(NestingDepth(Repeat("<div>", 510)), 512u);
  EXPECT_FALSE(NestsTooDeep(Repeat("<div>", 510)));
  EXPECT_TRUE(NestsTooDeep(Repeat("<div>", 511)));
  EXPECT_EQ(NestingDepth(""), 2u);
}

TEST(NestingScanTest, APageTooDeepIsBuiltEmpty) {
  // A login form as deep as a page may have it is found; one level more and
  // the page is not shown at all.
  const std::string form =
      "<form action=/in><input name=user><input "
      "type=password name=pass></form>";
  const std::string atLimit = Repeat("<div>", 508) + form;
  const std::string pastLimit = Repeat("<div>", 509) + form;
  ASSERT_EQ(NestingDepth(atLimit), kMaxNestingDepth);
  auto shown = Document::Parse(atLimit, "https://mail.example.test/", {});
  ASSERT_EQ(shown->Forms().Length(), 1u);
  EXPECT_EQ(shown->Forms().Item(0)->AsForm()->Elements().Length(), 2u);
  auto refused = Document::Parse(pastLimit, "https://mail.example.test/", {});
  EXPECT_EQ(refused->Forms().Length(), 0u);
  EXPECT_LE(refused->All().Length(), 3u) << "html, head and body at most";
  EXPECT_EQ(refused->Url(), "https://mail.example.test/");
}

}  // namespace
}  // namespace platform::browser
