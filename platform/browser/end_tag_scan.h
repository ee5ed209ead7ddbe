#pragma once
// Finding end tags in an HTML text the way the tokenizer reads it, for what
// the parse tree does not keep: an end tag that closes nothing in the tree
// can still change the parser's state (a "</form>" ends the form that later
// controls would join, even when the form element was closed long before).

#include <cstddef>
#include <string_view>
#include <vector>

namespace platform::browser {

struct SourceSpan {
  std::size_t offset;
  std::size_t length;
};

// The offsets of the end tags named `name` (ASCII lower case; matched in any
// case) that the tokenizer emits from `source`, read in its data state.
// `opaque` are spans the parser read otherwise (comments, CDATA sections,
// the text of script, style, textarea and the like): nothing inside them is
// a tag. A tag cut off by the end of the text is none.
std::vector<std::size_t> ScanEndTags(std::string_view source, std::vector<SourceSpan> opaque, std::string_view name);

}  // namespace platform::browser
