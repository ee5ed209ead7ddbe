#pragma once
// Reading an HTML text's markup the way the tokenizer does in its data
// state, without building anything: from a "<", a tag up to its ">" (its
// attributes, quoted values and all), or a comment, doctype or processing
// instruction to where it ends. For the scans that read a page's text
// alongside the parser, for what its tree does not keep.

#include <cstddef>
#include <string_view>
#include <vector>

namespace platform::browser {

struct TagAttribute {
  std::string_view name;   // as written; it may begin with '='
  std::string_view value;  // without its quotes; empty when it has none
};

struct Tag {
  std::string_view name;  // as written (the tokenizer takes it in lower case)
  bool endTag = false;
  bool selfClosing = false;  // ends in "/>"
  // Just past its ">"; npos when the text ends first, and the tokenizer
  // drops the tag.
  std::size_t end = std::string_view::npos;
};

// Reads the tag at `at`: "<" or "</", then a letter. `attributes`, when
// given, gets the tag's attributes in order (those read so far when the
// text ends first).
Tag ReadTag(std::string_view text, std::size_t at, std::vector<TagAttribute>* attributes = nullptr);

struct Markup {
  enum Kind {
    kText,      // the "<" is text
    kSkipped,   // a comment, doctype, processing instruction or "</>": no tag
    kStartTag,  // `tag` is set
    kEndTag,    // `tag` is set
    kCut,       // the text ends before the markup does: nothing more is read
  };
  Kind kind = kText;
  std::size_t end = 0;  // where reading goes on (not set for kCut)
  Tag tag;
};

// What the tokenizer makes of the "<" at `at`. A "<" or "</" that ends the
// text counts as cut.
Markup ReadMarkup(std::string_view text, std::size_t at, std::vector<TagAttribute>* attributes = nullptr);

}  // namespace platform::browser
