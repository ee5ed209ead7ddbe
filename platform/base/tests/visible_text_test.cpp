// Texts made safe to print on a terminal: what is shown as an escape, what
// passes unchanged, and where a text of several lines breaks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/visible_text.h"

namespace {

using platform::CodePoints;
using platform::LaidOutLines;
using platform::Visible;
using platform::VisibleLines;

TEST(TerminalTextTest, ControlsAndBrokenBytesAreShownAsEscapes) {
  struct Case {
    std::string raw;
    std::string shown;
  } cases[] = {
      {"plain text", "plain text"},
      {"\x1b[2J\x1b]0;title\x07", R"(\x1b[2J\x1b]0;title\x07)"},
      {"a\tb\nc\rd", R"(a\tb\nc\rd)"},
      {std::string("nul\0here", 8), R"(nul\x00here)"},
      {"\x01\x1f\x7f", R"(\x01\x1f\x7f)"},
      // C1 controls as code points; the first character after them passes.
      {"\xc2\x80\xc2\x9b\xc2\x9f\xc2\xa0", "\\u0080\\u009b\\u009f\xc2\xa0"},
      {"caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x94\x91", "caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x94\x91"},
      // Bytes that are no UTF-8: each one shown, the rest read on after it.
      {"\x9b" "31m", R"(\x9b31m)"},
      {"\xff\xfe", R"(\xff\xfe)"},
      {"cut \xc3", R"(cut \xc3)"},
      {"\xc3" "a", R"(\xc3a)"},
      {"\xe4\xb8", R"(\xe4\xb8)"},
      {"\xc0\xaf", R"(\xc0\xaf)"},                     // overlong '/'
      {"\xe0\x80\xaf", R"(\xe0\x80\xaf)"},             // overlong '/'
      {"\xed\xa0\x80", R"(\xed\xa0\x80)"},             // a surrogate
      {"\xf4\x90\x80\x80", R"(\xf4\x90\x80\x80)"},     // above U+10FFFF
      {"\xf5\x80\x80\x80", R"(\xf5\x80\x80\x80)"},
      {"\xc2\x1b", R"(\xc2\x1b)"},                     // a control inside a cut sequence
      // A backslash is printed as it is.
      {R"(C:\dir\x1b)", R"(C:\dir\x1b)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Visible(c.raw), c.shown) << c.shown;
    EXPECT_EQ(Visible(c.shown), c.shown) << "shown again: " << c.shown;
  }
}

TEST(TerminalTextTest, ATextOfSeveralLinesBreaksOnlyAtItsLineEnds) {
  struct Case {
    std::string raw;
    std::vector<std::string> lines;
  } cases[] = {
      {"one", {"one"}},
      {"", {""}},
      {"one\ntwo", {"one", "two"}},
      {"one\r\ntwo\rthree\n", {"one", "two", "three", ""}},
      {"a\x1b[1A\n\tb\x85", {R"(a\x1b[1A)", R"(\tb\x85)"}},
  };
  for (const auto& c : cases) EXPECT_EQ(VisibleLines(c.raw), c.lines) << c.lines.front();
}

// A text the program lays out: tabs go on to the next multiple of 8
// columns of their line, counted as shown (an escape is as wide as it is
// drawn); every other control stays an escape.
TEST(TerminalTextTest, ALaidOutTextHasItsTabsAsColumns) {
  struct Case {
    std::string raw;
    std::vector<std::string> lines;
  } cases[] = {
      {"Updated Urls: \t\t0", {"Updated Urls:           0"}},
      {"done !\nTotal Urls exported: \t1", {"done !", "Total Urls exported:    1"}},
      {"\tx\r\nabcdefgh\ty", {"        x", "abcdefgh        y"}},
      {"\xc3\xa9\t.", {"\xc3\xa9       ."}},
      {"\x1b\t\x07[\r", {R"(\x1b    \x07[)", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(LaidOutLines(c.raw), c.lines) << c.lines.front();
}

TEST(TerminalTextTest, CharactersAreCountedAsTheyAreShown) {
  EXPECT_EQ(CodePoints("a\xc3\xa9\xe4\xb8\xad"), (std::vector<std::string>{"a", "\xc3\xa9", "\xe4\xb8\xad"}));
  // A lead byte without its sequence is one character, not the start of one
  // that swallows what follows.
  EXPECT_EQ(CodePoints("\xe4" "ab"), (std::vector<std::string>{"\xe4", "a", "b"}));
}

}  // namespace
