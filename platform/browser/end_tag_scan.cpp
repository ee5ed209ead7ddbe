#include "platform/browser/end_tag_scan.h"

#include <algorithm>

#include "platform/browser/tag_lexer.h"
#include "platform/browser/text_util.h"

namespace platform::browser {

std::vector<std::size_t> ScanEndTags(std::string_view s, std::vector<SourceSpan> opaque, std::string_view name) {
  std::sort(opaque.begin(), opaque.end(), [](const SourceSpan& a, const SourceSpan& b) { return a.offset < b.offset; });
  std::vector<std::size_t> found;
  std::size_t next = 0;  // the first opaque span that may still lie ahead
  std::size_t i = 0;
  while (i < s.size()) {
    while (next < opaque.size() && opaque[next].offset + opaque[next].length <= i) ++next;
    if (next < opaque.size() && opaque[next].offset <= i) {
      i = opaque[next].offset + opaque[next].length;
      continue;
    }
    if (s[i] != '<') {
      ++i;
      continue;
    }
    const Markup markup = ReadMarkup(s, i);
    if (markup.kind == Markup::kCut) break;
    if (markup.kind == Markup::kEndTag && EqualsIgnoringAsciiCase(markup.tag.name, name)) found.push_back(i);
    i = markup.end;
  }
  return found;
}

}  // namespace platform::browser
