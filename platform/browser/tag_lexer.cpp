#include "platform/browser/tag_lexer.h"

namespace platform::browser {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// The tokenizer's blanks; a CR counts, as the input stream turns it into LF.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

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
  for (std::size_t j = body; j + 2 < s.size(); ++j) {
    if (s[j] != '-' || s[j + 1] != '-') continue;
    if (s[j + 2] == '>') return j + 3;
    if (s[j + 2] == '!' && j + 3 < s.size() && s[j + 3] == '>') return j + 4;
  }
  return s.size();
}

Tag Ended(Tag tag, std::size_t greaterThan) {
  tag.end = greaterThan + 1;
  return tag;
}

}  // namespace

Tag ReadTag(std::string_view s, std::size_t at, std::vector<TagAttribute>* attributes) {
  Tag tag;
  tag.endTag = s[at + 1] == '/';
  std::size_t i = at + (tag.endTag ? 2 : 1);
  const std::size_t nameStart = i;
  while (i < s.size() && !IsBlank(s[i]) && s[i] != '/' && s[i] != '>') ++i;
  tag.name = s.substr(nameStart, i - nameStart);
  if (attributes) attributes->clear();
  // The tokenizer's state after a quoted value reads every character as the
  // one before an attribute's name does, so it is that one here.
  enum class State { BeforeName, Name, AfterName, BeforeValue, Quoted, Unquoted, SelfClosing };
  State state = State::BeforeName;
  char quote = 0;
  std::size_t start = 0;  // of the attribute's name, then of its value
  auto value = [&](std::size_t to) {
    if (attributes) attributes->back().value = s.substr(start, to - start);
  };
  for (; i < s.size(); ++i) {
    const char c = s[i];
    switch (state) {
      case State::SelfClosing:
        if (c == '>') {
          tag.selfClosing = true;
          return Ended(tag, i);
        }
        state = State::BeforeName;  // the "/" was nothing; `c` is read again
        [[fallthrough]];
      case State::BeforeName:
      case State::AfterName:
        if (c == '>') return Ended(tag, i);
        if (c == '/') {
          state = State::SelfClosing;
        } else if (c == '=' && state == State::AfterName) {
          state = State::BeforeValue;
        } else if (!IsBlank(c)) {
          state = State::Name;  // its first character belongs to the name, even '='
          start = i;
        }
        break;
      case State::Name:
        if (IsBlank(c) || c == '/' || c == '=' || c == '>') {
          if (attributes) attributes->push_back({s.substr(start, i - start), {}});
          if (c == '>') return Ended(tag, i);
          state = c == '=' ? State::BeforeValue : c == '/' ? State::SelfClosing : State::AfterName;
        }
        break;
      case State::BeforeValue:
        if (c == '>') return Ended(tag, i);
        if (c == '"' || c == '\'') {
          quote = c;
          state = State::Quoted;
          start = i + 1;
        } else if (!IsBlank(c)) {
          state = State::Unquoted;
          start = i;
        }
        break;
      case State::Quoted:
        i = s.find(quote, i);
        if (i == kNone) return tag;  // never closed: the tag is cut
        value(i);
        state = State::BeforeName;
        break;
      case State::Unquoted:
        if (IsBlank(c) || c == '>') {
          value(i);
          if (c == '>') return Ended(tag, i);
          state = State::BeforeName;
        }
        break;
    }
  }
  return tag;
}

Markup ReadMarkup(std::string_view s, std::size_t at, std::vector<TagAttribute>* attributes) {
  Markup markup;
  if (at + 1 >= s.size()) {
    markup.kind = Markup::kCut;
    return markup;
  }
  const char c = s[at + 1];
  markup.kind = Markup::kSkipped;
  if (c == '!') {
    markup.end = s.compare(at, 4, "<!--") == 0 ? SkipComment(s, at) : SkipToGreaterThan(s, at + 2);
  } else if (c == '?') {
    markup.end = SkipToGreaterThan(s, at + 2);
  } else if (c == '/' && at + 2 >= s.size()) {
    markup.kind = Markup::kCut;
  } else if (c == '/' && s[at + 2] == '>') {
    markup.end = at + 3;
  } else if (c == '/' && !IsAlpha(s[at + 2])) {
    markup.end = SkipToGreaterThan(s, at + 2);
  } else if (c == '/' || IsAlpha(c)) {
    markup.tag = ReadTag(s, at, attributes);
    markup.kind = markup.tag.end == kNone ? Markup::kCut : markup.tag.endTag ? Markup::kEndTag : Markup::kStartTag;
    markup.end = markup.tag.end;
  } else {
    markup.kind = Markup::kText;
    markup.end = at + 1;
  }
  return markup;
}

}  // namespace platform::browser
