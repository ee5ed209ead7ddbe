#pragma once
// How deep the elements of an HTML text may nest once parsed, read from the
// text alone in one pass. The parser's work per tag grows with the number of
// open elements, so a page nested hundreds of thousands deep takes minutes;
// browsers keep their trees to a few hundred levels. The scan follows the
// tag stream with the tree builder's common rules (void elements, end tags
// within their scope, the implied ends of p, li, option and table parts,
// formatting elements that may be reopened) and never closes an element
// the parser might keep open, so its figure is at least the depth of the
// parser's tree, and for ordinary pages within a few levels of it.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::browser {

// The deepest nesting a page may have (html and body count) to be shown.
constexpr std::size_t kMaxNestingDepth = 512;

// The scan's figure for `html`; once it passes `limit` the scan stops and
// returns limit + 1.
std::size_t NestingDepth(std::string_view html, std::size_t limit = kMaxNestingDepth);

inline bool NestsTooDeep(std::string_view html) { return NestingDepth(html) > kMaxNestingDepth; }

// The reason a page that nests too deep is not shown, one line.
std::string TooDeepReason();

}  // namespace platform::browser
