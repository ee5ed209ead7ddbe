/*
 * Walks an HTML text once from front to back and collects the offsets of end tags with a given
 * name. At each "<" ScanEndTags decides what starts there and has ReadTag, SkipComment or
 * SkipToGreaterThan find where to go on; ReadTag gives kNone instead when the text ends inside a
 * tag. The position only moves forward, over the caller's opaque spans too, so text inside a
 * comment, a quoted attribute value or such a span is not taken for a tag.
 */
#include "platform/browser/end_tag_scan.h"

#include <algorithm>

#include "platform/browser/text_util.h"

namespace platform::browser {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

// Only an ASCII letter right after "<" or "</" starts a tag, so "<3" stays text. The plain
// comparisons do not depend on the locale.
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// The tokenizer's blanks; a CR counts, as the input stream turns it into LF.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Reads a tag from just after "<" or "</" (at its name): the offset just
// past its ">", or kNone when the text ends first. The tag's name goes to
// `tagName`.
std::size_t ReadTag(std::string_view s, std::size_t i, std::string_view& tagName) {
  std::size_t nameStart = i;
  while (i < s.size() && !IsBlank(s[i]) && s[i] != '/' && s[i] != '>') ++i;
  tagName = s.substr(nameStart, i - nameStart);
  // A branch that changes state without moving `i` lets the next state read the same character.
  // That state then moves on or returns, so the loop ends.
  enum class State { BeforeName, Name, AfterName, BeforeValue, Quoted, Unquoted, AfterQuoted, SelfClosing };
  State state = State::BeforeName;
  char quote = 0;
  while (i < s.size()) {
    char c = s[i];
    switch (state) {
      case State::BeforeName:
        if (IsBlank(c)) {
          ++i;
        } else if (c == '/') {
          state = State::SelfClosing;
          ++i;
        } else if (c == '>') {
          return i + 1;
        } else {
          state = State::Name;
          ++i;  // the first character belongs to the name, even '='
        }
        break;
      case State::Name:
        if (IsBlank(c) || c == '/' || c == '>') {
          state = State::AfterName;
        } else if (c == '=') {
          state = State::BeforeValue;
          ++i;
        } else {
          ++i;
        }
        break;
      case State::AfterName:
        if (IsBlank(c)) {
          ++i;
        } else if (c == '/') {
          state = State::SelfClosing;
          ++i;
        } else if (c == '=') {
          state = State::BeforeValue;
          ++i;
        } else if (c == '>') {
          return i + 1;
        } else {
          state = State::Name;
        }
        break;
      case State::BeforeValue:
        if (IsBlank(c)) {
          ++i;
        } else if (c == '"' || c == '\'') {
          quote = c;
          state = State::Quoted;
          ++i;
        } else if (c == '>') {
          return i + 1;
        } else {
          state = State::Unquoted;
        }
        break;
      case State::Quoted:
        // A ">" inside quotes does not end the tag: for `a b="x>y">` read from offset 0, the ">"
        // at 6 is passed over and the result is 10.
        if (c == quote) state = State::AfterQuoted;
        ++i;
        break;
      case State::Unquoted:
        if (IsBlank(c)) {
          state = State::BeforeName;
          ++i;
        } else if (c == '>') {
          return i + 1;
        } else {
          // A "/" belongs to an unquoted value, so `<a b=x/>` never enters SelfClosing.
          ++i;
        }
        break;
      case State::AfterQuoted:
        if (IsBlank(c)) {
          state = State::BeforeName;
          ++i;
        } else if (c == '/') {
          state = State::SelfClosing;
          ++i;
        } else if (c == '>') {
          return i + 1;
        } else {
          state = State::BeforeName;
        }
        break;
      case State::SelfClosing:
        if (c == '>') return i + 1;
        state = State::BeforeName;
        break;
    }
  }
  return kNone;
}

// Just past the ">" that ends a bogus comment or a doctype, or the end.
std::size_t SkipToGreaterThan(std::string_view s, std::size_t i) {
  std::size_t end = s.find('>', i);
  return end == kNone ? s.size() : end + 1;
}

// Just past a comment that starts at `i` with "<!--".
std::size_t SkipComment(std::string_view s, std::size_t i) {
  std::size_t body = i + 4;
  if (s.compare(body, 1, ">") == 0) return body + 1;   // "<!-->"
  if (s.compare(body, 2, "->") == 0) return body + 2;  // "<!--->"
  // Both "-->" and "--!>" close a comment; "<!---->" at offset 0 gives 7. An unclosed comment
  // takes the rest of the text.
  for (std::size_t j = body; j + 2 < s.size(); ++j) {
    if (s[j] != '-' || s[j + 1] != '-') continue;
    if (s[j + 2] == '>') return j + 3;
    if (s[j + 2] == '!' && j + 3 < s.size() && s[j + 3] == '>') return j + 4;
  }
  return s.size();
}

}  // namespace

std::vector<std::size_t> ScanEndTags(std::string_view s, std::vector<SourceSpan> opaque, std::string_view name) {
  // With the spans in order of offset, one index that only moves forward is enough.
  std::sort(opaque.begin(), opaque.end(), [](const SourceSpan& a, const SourceSpan& b) { return a.offset < b.offset; });
  std::vector<std::size_t> found;
  std::size_t next = 0;  // the first opaque span that may still lie ahead
  std::size_t i = 0;
  while (i < s.size()) {
    while (next < opaque.size() && opaque[next].offset + opaque[next].length <= i) ++next;
    // The loop above has dropped spans that end at or before `i`, empty ones included, so this
    // jump always moves forward, even when spans overlap.
    if (next < opaque.size() && opaque[next].offset <= i) {
      i = opaque[next].offset + opaque[next].length;
      continue;
    }
    if (s[i] != '<' || i + 1 >= s.size()) {
      ++i;
      continue;
    }
    char c = s[i + 1];
    std::string_view tagName;
    if (c == '!') {
      i = s.compare(i, 4, "<!--") == 0 ? SkipComment(s, i) : SkipToGreaterThan(s, i + 2);
    } else if (c == '?') {
      i = SkipToGreaterThan(s, i + 2);
    } else if (c == '/') {
      if (i + 2 >= s.size()) break;
      char d = s[i + 2];
      if (d == '>') {
        i += 3;
      } else if (IsAlpha(d)) {
        std::size_t end = ReadTag(s, i + 2, tagName);
        // ReadTag has run to the end of the text, so no tag can follow.
        if (end == kNone) break;
        // The offset kept is that of the "<": "a</form >" gives 1 for "form".
        if (EqualsIgnoringAsciiCase(tagName, name)) found.push_back(i);
        i = end;
      } else {
        i = SkipToGreaterThan(s, i + 2);
      }
    } else if (IsAlpha(c)) {
      // Start tags are read whole though never collected, so that `<a title="</form>">` yields
      // nothing from its quoted value.
      std::size_t end = ReadTag(s, i + 1, tagName);
      if (end == kNone) break;
      i = end;
    } else {
      ++i;
    }
  }
  return found;
}

}  // namespace platform::browser
