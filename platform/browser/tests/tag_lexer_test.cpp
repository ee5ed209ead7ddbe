// Tags and markup read the way the tokenizer reads them in its data state.

#include "platform/browser/tag_lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::browser {
namespace {

constexpr std::size_t kCut = std::string_view::npos;

// The attributes as name=value, a space between; a name alone without '='.
std::string Written(const std::vector<TagAttribute>& attributes) {
  std::string out;
  for (const TagAttribute& a : attributes) {
    if (!out.empty()) out += ' ';
    out += std::string(a.name);
    if (!a.value.empty()) out += "=" + std::string(a.value);
  }
  return out;
}

TEST(TagLexerTest, ReadsATagUpToTheGreaterThanThatEndsIt) {
  struct Case {
    const char* text;
    const char* name;
    bool endTag;
    bool selfClosing;
    std::size_t end;
    const char* attributes;
  } cases[] = {
      {"<p>", "p", false, false, 3, ""},
      {"<DIV Class=Box>", "DIV", false, false, 15, "Class=Box"},
      {"<a title='x>y' href=\"/b>c\">", "a", false, false, 27, "title=x>y href=/b>c"},
      {"<input value=a/b>", "input", false, false, 17, "value=a/b"},
      {"<input value=a/>", "input", false, false, 16, "value=a/"},
      {"<input disabled name = user\tid=x>", "input", false, false, 33, "disabled name=user id=x"},
      {"<br/>", "br", false, true, 5, ""},
      {"<img src='x'/>", "img", false, true, 14, "src=x"},
      {"<img src='x' / >", "img", false, false, 16, "src=x"},
      {"<a/b>", "a", false, false, 5, "b"},
      {"<a x='1'y=2>", "a", false, false, 12, "x=1 y=2"},
      {"<a x='1'=y>", "a", false, false, 11, "x=1 =y"},
      {"<a =x>", "a", false, false, 6, "=x"},
      {"<a b=>", "a", false, false, 6, "b"},
      {"<a b<c=\"<\">", "a", false, false, 11, "b<c=<"},
      {"</FORM>", "FORM", true, false, 7, ""},
      {"</form class='a>b' id=c>", "form", true, false, 24, "class=a>b id=c"},
      {"</form/>", "form", true, true, 8, ""},
      {"<p>later", "p", false, false, 3, ""},
      {"<div class='open", "div", false, false, kCut, ""},
      {"<div class=", "div", false, false, kCut, ""},
      {"<div", "div", false, false, kCut, ""},
      {"</div ", "div", true, false, kCut, ""},
      {"<br/", "br", false, false, kCut, ""},
  };
  for (const Case& c : cases) {
    std::vector<TagAttribute> attributes;
    const Tag tag = ReadTag(c.text, 0, &attributes);
    EXPECT_EQ(tag.name, c.name) << c.text;
    EXPECT_EQ(tag.endTag, c.endTag) << c.text;
    EXPECT_EQ(tag.selfClosing, c.selfClosing) << c.text;
    EXPECT_EQ(tag.end, c.end) << c.text;
    if (tag.end != kCut) {
      EXPECT_EQ(Written(attributes), c.attributes) << c.text;
    }
    // The attributes are read on request only; nothing else depends on it.
    const Tag bare = ReadTag(c.text, 0);
    EXPECT_EQ(bare.end, tag.end) << c.text;
    EXPECT_EQ(bare.selfClosing, tag.selfClosing) << c.text;
  }
}

TEST(TagLexerTest, TellsWhatTheTokenizerMakesOfALessThan) {
  struct Case {
    const char* text;
    Markup::Kind kind;
    std::size_t end;
  } cases[] = {
      {"<b>x", Markup::kStartTag, 3},
      {"</b>x", Markup::kEndTag, 4},
      {"<!-- <b> -->x", Markup::kSkipped, 12},
      {"<!-->x", Markup::kSkipped, 5},
      {"<!--->x", Markup::kSkipped, 6},
      {"<!-- --!>x", Markup::kSkipped, 9},
      {"<!-- open", Markup::kSkipped, 9},
      {"<!DOCTYPE html>x", Markup::kSkipped, 15},
      {"<?xml ?>x", Markup::kSkipped, 8},
      {"</>x", Markup::kSkipped, 3},
      {"</ b>x", Markup::kSkipped, 5},
      {"< b>", Markup::kText, 1},
      {"<3", Markup::kText, 1},
      {"<", Markup::kCut, 0},
      {"</", Markup::kCut, 0},
      {"<b title='x", Markup::kCut, 0},
  };
  for (const Case& c : cases) {
    const Markup markup = ReadMarkup(c.text, 0);
    EXPECT_EQ(markup.kind, c.kind) << c.text;
    if (c.kind != Markup::kCut) {
      EXPECT_EQ(markup.end, c.end) << c.text;
    }
  }
}

}  // namespace
}  // namespace platform::browser
