#include "platform/browser/nesting_scan.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/browser/tag_lexer.h"
#include "platform/browser/text_util.h"

namespace platform::browser {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// What the tree builder does with an element of a name, as far as nesting
// goes.
enum Trait : std::uint32_t {
  kVoid = 1u << 0,
  kRawText = 1u << 1,      // its text is read as text up to its end tag
  kSpecial = 1u << 2,      // stops the search of an end tag that matches nothing in between
  kScope = 1u << 3,        // bounds "in scope"
  kButtonScope = 1u << 4,  // also bounds "in button scope"
  kListScope = 1u << 5,    // also bounds "in list item scope"
  kTableScope = 1u << 6,   // bounds "in table scope"
  kFormatting = 1u << 7,   // kept in the list of formatting elements
  kMarker = 1u << 8,       // puts a marker in that list
  kClosesP = 1u << 9,      // its start tag ends an open p
  kHeading = 1u << 10,
  kCell = 1u << 11,         // td, th
  kSection = 1u << 12,      // tbody, thead, tfoot
  kForeignRoot = 1u << 13,  // svg, math
  kBreaksOut = 1u << 14,    // leaves SVG or MathML content
  kNoPush = 1u << 15,       // html, head, body: never a new level
  kLiBarrier = 1u << 16,    // special, but not address, div or p
  kScopedEnd = 1u << 17,    // its end tag closes it when in scope
  kTemplate = 1u << 18,
};

// The element names of each trait, as the tree builder groups them.
struct TraitGroup {
  std::uint32_t traits;
  std::initializer_list<std::string_view> names;
};

const TraitGroup kTraitGroups[] = {
    {kVoid, {"area", "base", "basefont", "bgsound", "br", "col", "embed", "hr", "img", "image", "input", "isindex",
             "keygen", "link", "meta", "param", "source", "track", "wbr", "frame"}},
    {kRawText, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes"}},
    {kSpecial, {"address", "applet", "area", "article", "aside", "base", "basefont", "bgsound", "blockquote", "body",
                "br", "button", "caption", "center", "col", "colgroup", "dd", "details", "dir", "div", "dl", "dt",
                "embed", "fieldset", "figcaption", "figure", "footer", "form", "frame", "frameset", "h1", "h2", "h3",
                "h4", "h5", "h6", "head", "header", "hgroup", "hr", "html", "iframe", "img", "input", "keygen", "li",
                "link", "listing", "main", "marquee", "menu", "meta", "nav", "noembed", "noframes", "noscript",
                "object", "ol", "p", "param", "plaintext", "pre", "script", "section", "select", "source", "style",
                "summary", "table", "tbody", "td", "template", "textarea", "tfoot", "th", "thead", "title", "tr",
                "track", "ul", "wbr", "xmp", "mi", "mo", "mn", "ms", "mtext", "annotation-xml", "foreignobject",
                "desc"}},
    {kScope | kButtonScope | kListScope, {"applet", "caption", "html", "table", "td", "th", "marquee", "object",
                                          "template", "mi", "mo", "mn", "ms", "mtext", "annotation-xml",
                                          "foreignobject", "desc", "title"}},
    {kButtonScope, {"button"}},
    {kListScope, {"ol", "ul"}},
    {kTableScope, {"html", "table", "template"}},
    {kFormatting, {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u"}},
    {kMarker, {"applet", "object", "marquee", "template", "td", "th", "caption"}},
    {kClosesP, {"address", "article", "aside", "blockquote", "center", "details", "dialog", "dir", "div", "dl",
                "fieldset", "figcaption", "figure", "footer", "header", "hgroup", "main", "menu", "nav", "ol", "p",
                "section", "summary", "ul", "h1", "h2", "h3", "h4", "h5", "h6", "pre", "listing", "form", "li", "dd",
                "dt", "plaintext", "hr", "xmp"}},
    {kHeading, {"h1", "h2", "h3", "h4", "h5", "h6"}},
    {kCell, {"td", "th"}},
    {kSection, {"tbody", "thead", "tfoot"}},
    {kForeignRoot, {"svg", "math"}},
    {kBreaksOut, {"b", "big", "blockquote", "body", "br", "center", "code", "dd", "div", "dl", "dt", "em", "embed",
                  "h1", "h2", "h3", "h4", "h5", "h6", "head", "hr", "i", "img", "li", "listing", "menu", "meta",
                  "nobr", "ol", "p", "pre", "ruby", "s", "small", "span", "strong", "strike", "sub", "sup", "table",
                  "tt", "u", "ul", "var", "font"}},
    {kNoPush, {"html", "head", "body"}},
    {kTemplate, {"template"}},
    {kScopedEnd, {"address", "article", "aside", "blockquote", "button", "center", "details", "dialog", "dir", "div",
                  "dl", "fieldset", "figcaption", "figure", "footer", "header", "hgroup", "listing", "main", "menu",
                  "nav", "ol", "pre", "section", "summary", "ul", "applet", "marquee", "object", "select", "template",
                  "li", "dd", "dt", "svg", "math"}},
};

std::uint32_t TraitsOf(std::string_view name) {
  static const std::unordered_map<std::string_view, std::uint32_t> table = [] {
    std::unordered_map<std::string_view, std::uint32_t> t;
    for (const TraitGroup& group : kTraitGroups) {
      for (std::string_view n : group.names) t[n] |= group.traits;
    }
    for (auto &[n, traits] : t)
      if ((traits & kSpecial) && n != "address" && n != "div" && n != "p") traits |= kLiBarrier;
    return t;
  }();
  auto it = table.find(name);
  return it == table.end() ? 0 : it->second;
}

// Where the text of a raw text element named `name` ends: at its end tag,
// or the end of the text.
std::size_t SkipRawText(std::string_view s, std::size_t i, std::string_view name) {
  while (true) {
    std::size_t lt = s.find("</", i);
    if (lt == kNone) return s.size();
    std::size_t at = lt + 2;
    bool same = at + name.size() <= s.size();
    for (std::size_t k = 0; same && k < name.size(); ++k) same = Lower(s[at + k]) == name[k];
    std::size_t after = at + name.size();
    if (same && (after >= s.size() || IsBlank(s[after]) || s[after] == '/' || s[after] == '>')) return lt;
    i = lt + 2;
  }
}

// The open elements as the scan sees them, and the parser's list of
// formatting elements, with the lookups the rules need kept so that each
// costs the same at any depth.
enum Namespace { kHtml, kSvg, kMathMl };

const std::string kSelect = "select";

class OpenElements {
 public:
  OpenElements() { frames_.emplace_back(); }

  std::size_t Size() const { return stack_.size(); }
  // How many selects are open.
  std::size_t Selects() const {
    auto it = positions_.find(kSelect);
    return it == positions_.end() ? 0 : it->second.size();
  }
  // The open elements, those that the parser may open again, and html and
  // body, which the parser always adds.
  std::size_t Bound() const { return 2 + stack_.size() + pending_; }
  // Whether the parser reads the next tag as SVG or MathML content: the
  // current element is one and no point where HTML comes back in.
  bool InForeign() const { return !stack_.empty() && stack_.back().ns != kHtml && !stack_.back().integration; }
  const std::string &Top() const { return stack_.back().name; }
  std::uint32_t TopTraits() const { return stack_.empty() ? 0 : stack_.back().traits; }

  // `key`: a formatting element's tag as written, for which identical ones
  // the parser lists at most three.
  void Push(const std::string &name, std::uint32_t traits, const std::string &key = {}) {
    std::size_t index = stack_.size();
    Namespace ns = kHtml;
    if (InForeign())
      ns = name == "svg" ? kSvg : stack_.back().ns;
    else if (name == "svg")
      ns = kSvg;
    else if (name == "math")
      ns = kMathMl;
    if (ns != kHtml) {
      // SVG and MathML elements share names with HTML ones, not their
      // rules; those where HTML comes back in bound scopes.
      const bool bounds = IsIntegrationPoint(ns, name) || name == "annotation-xml";
      traits = (traits & kForeignRoot) | (bounds ? kSpecial | kScope | kButtonScope | kListScope : 0);
    }
    long entry = -1;
    if ((traits & kFormatting) && ns == kHtml) entry = List(name, key, static_cast<long>(index));
    stack_.push_back({name, traits, entry, ns, IsIntegrationPoint(ns, name)});
    positions_[name].push_back(index);
    for (int bit = 0; bit < kBits; ++bit)
      if (traits & (1u << bit)) barriers_[bit].push_back(index);
    if (traits & kMarker) {
      frames_.emplace_back();
      frames_.back().base = index + 1;
    }
  }

  // The index of the nearest open element named `name` with nothing above
  // it that has `barrier` (it may itself), or -1.
  long Nearest(const std::string &name, std::uint32_t barrier) const {
    auto it = positions_.find(name);
    if (it == positions_.end() || it->second.empty()) return -1;
    long index = static_cast<long>(it->second.back());
    return TopWith(barrier) <= index ? index : -1;
  }
  long NearestOf(std::initializer_list<const char *> names, std::uint32_t barrier) const {
    long best = -1;
    for (const char *n : names) {
      auto it = positions_.find(n);
      if (it != positions_.end() && !it->second.empty()) best = std::max(best, static_cast<long>(it->second.back()));
    }
    return best >= 0 && TopWith(barrier) <= best ? best : -1;
  }
  // The index of the topmost open element with any trait of `traits`, or -1.
  long TopWith(std::uint32_t traits) const {
    long top = -1;
    for (int bit = 0; bit < kBits; ++bit)
      if ((traits & (1u << bit)) && !barriers_[bit].empty())
        top = std::max(top, static_cast<long>(barriers_[bit].back()));
    return top;
  }

  // Closes the elements from the top down to `index` (kept open when
  // `keep`). `ended`: the element at `index` is closed as its end tag closes
  // a formatting element, which leaves the list with it.
  void PopTo(long index, bool keep = false, bool ended = false) {
    if (frozen_) return;
    const std::size_t last = static_cast<std::size_t>(index) + (keep ? 1 : 0);
    while (stack_.size() > last) PopOne(ended && stack_.size() - 1 == static_cast<std::size_t>(index));
  }

  // The last listed formatting element named `name` since the last marker:
  // its index on the stack, -1 when it is listed but closed, -2 when none
  // is listed.
  long Listed(const std::string &name) {
    long entry = LastEntry(name);
    if (entry < 0) return -2;
    return frames_.back().entries[static_cast<std::size_t>(entry)].index;
  }
  // Takes the last listed, closed, formatting element named `name` off the
  // list, as an end tag does that finds it closed.
  void Unlist(const std::string &name) {
    long entry = LastEntry(name);
    if (entry >= 0) Remove(frames_.back(), static_cast<std::size_t>(entry));
  }

  // Opens again the listed formatting elements that were closed since the
  // last one still open, as the parser does before text and most inline tags.
  void Reconstruct() {
    Frame &frame = frames_.back();
    if (frame.closed == 0) return;
    std::size_t from = frame.entries.size();
    while (from > 0) {
      const Entry &e = frame.entries[from - 1];
      if (!e.removed && e.index >= 0) break;
      --from;
    }
    for (std::size_t k = from; k < frames_.back().entries.size(); ++k) {
      Frame &f = frames_.back();
      Entry &e = f.entries[k];
      if (e.removed) continue;
      const std::size_t index = stack_.size();
      e.index = static_cast<long>(index);
      --f.closed;
      --pending_;
      const std::string name = e.name;
      const std::uint32_t traits = TraitsOf(name);
      stack_.push_back({name, traits, static_cast<long>(k), kHtml, false});
      positions_[name].push_back(index);
      for (int bit = 0; bit < kBits; ++bit)
        if (traits & (1u << bit)) barriers_[bit].push_back(index);
    }
  }

 private:
  static constexpr int kBits = 19;
  struct Open {
    std::string name;
    std::uint32_t traits;
    long entry;  // in the top frame's list while listed, else -1
    Namespace ns;
    bool integration;  // SVG or MathML whose content is HTML again
  };

  static bool IsIntegrationPoint(Namespace ns, const std::string &name) {
    if (ns == kSvg) return name == "foreignobject" || name == "desc" || name == "title";
    // An annotation-xml is one only with an encoding of HTML; taken for
    // none, its content is never skipped as text the parser reads as tags.
    if (ns == kMathMl) return name == "mi" || name == "mo" || name == "mn" || name == "ms" || name == "mtext";
    return false;
  }
  struct Entry {
    std::string name;
    std::string key;
    long index;  // on the stack, or -1 when closed
    bool removed = false;
  };
  struct Frame {
    std::size_t base = 0;  // the stack size below its marker's element, plus one
    std::vector<Entry> entries;
    std::unordered_map<std::string, std::vector<std::size_t>> byName;
    std::unordered_map<std::string, std::vector<std::size_t>> byKey;
    std::size_t closed = 0;
    std::size_t live = 0;
  };

  long LastEntry(const std::string &name) {
    Frame &frame = frames_.back();
    auto it = frame.byName.find(name);
    if (it == frame.byName.end()) return -1;
    std::vector<std::size_t> &ids = it->second;
    while (!ids.empty() && frame.entries[ids.back()].removed) ids.pop_back();
    return ids.empty() ? -1 : static_cast<long>(ids.back());
  }

  // Lists a formatting element opened at `index`; the earliest of three
  // identical ones leaves the list.
  long List(const std::string &name, const std::string &key, long index) {
    Frame &frame = frames_.back();
    std::vector<std::size_t> &same = frame.byKey[key];
    std::size_t live = 0;
    std::size_t earliest = same.size();
    for (std::size_t k = same.size(); k-- > 0;) {
      if (frame.entries[same[k]].removed) continue;
      ++live;
      earliest = k;
    }
    if (live >= 3) Remove(frame, same[earliest]);
    if (same.size() > 8) {
      std::vector<std::size_t> kept;
      for (std::size_t id : same)
        if (!frame.entries[id].removed) kept.push_back(id);
      same = std::move(kept);
    }
    Compact(frame);
    const std::size_t id = frame.entries.size();
    frame.entries.push_back({name, key, index});
    ++frame.live;
    frame.byKey[key].push_back(id);
    frame.byName[name].push_back(id);
    return static_cast<long>(id);
  }

  void Remove(Frame &frame, std::size_t id) {
    Entry &e = frame.entries[id];
    if (e.removed) return;
    e.removed = true;
    --frame.live;
    if (e.index >= 0) {
      stack_[static_cast<std::size_t>(e.index)].entry = -1;
    } else {
      --frame.closed;
      --pending_;
    }
  }

  // Drops the entries that left the list once they outnumber the rest, so
  // that no walk over the list grows with what the page closed long ago.
  void Compact(Frame &frame) {
    if (frame.entries.size() < 2 * frame.live + 16) return;
    std::vector<Entry> kept;
    frame.byName.clear();
    frame.byKey.clear();
    for (Entry &e : frame.entries) {
      if (e.removed) continue;
      const std::size_t id = kept.size();
      if (e.index >= 0) stack_[static_cast<std::size_t>(e.index)].entry = static_cast<long>(id);
      frame.byName[e.name].push_back(id);
      frame.byKey[e.key].push_back(id);
      kept.push_back(std::move(e));
    }
    frame.entries = std::move(kept);
  }

  void PopOne(bool ownEnd) {
    const std::size_t index = stack_.size() - 1;
    Open open = std::move(stack_.back());
    stack_.pop_back();
    positions_[open.name].pop_back();
    for (int bit = 0; bit < kBits; ++bit)
      if (open.traits & (1u << bit)) barriers_[bit].pop_back();
    if (open.traits & kMarker) {
      // The list loses everything after its marker.
      while (frames_.size() > 1 && frames_.back().base > index) {
        pending_ -= frames_.back().closed;
        frames_.pop_back();
      }
    } else if (open.entry >= 0) {
      Frame &frame = frames_.back();
      if (ownEnd) {
        Remove(frame, static_cast<std::size_t>(open.entry));
      } else {
        // Closed by something else, it stays listed, and the parser opens
        // it again at the next text.
        frame.entries[static_cast<std::size_t>(open.entry)].index = -1;
        ++frame.closed;
        ++pending_;
      }
    }
  }

  std::vector<Open> stack_;
  std::unordered_map<std::string, std::vector<std::size_t>> positions_;
  std::vector<std::size_t> barriers_[kBits];
  std::vector<Frame> frames_;
  std::size_t pending_ = 0;

 public:
  // While set nothing closes: for text the parser may or may not read as
  // markup, whose tags then only count as opened.
  bool frozen_ = false;
};

class Scan {
 public:
  Scan(std::string_view s, std::size_t limit) : s_(s), limit_(limit) {}

  std::size_t Run() {
    std::size_t i = 0;
    while (i < s_.size() && deepest_ <= limit_) {
      if (open_.frozen_ && i >= frozenUntil_) open_.frozen_ = false;
      std::size_t lt = s_.find('<', i);
      if (lt == kNone) break;
      if (lt > i) Text();
      const Markup markup = ReadMarkup(s_, lt, &attributes_);
      if (markup.kind == Markup::kCut) break;
      i = markup.end;
      if (markup.kind == Markup::kStartTag || markup.kind == Markup::kEndTag) {
        name_.clear();
        for (char c : markup.tag.name) name_.push_back(Lower(c));
        selfClosing_ = markup.tag.selfClosing;
      }
      if (markup.kind == Markup::kStartTag) {
        // An attribute named color, face or size makes a font leave SVG and MathML.
        fontBreaksOut_ = std::any_of(attributes_.begin(), attributes_.end(), [](const TagAttribute &a) {
          return EqualsIgnoringAsciiCase(a.name, "color") || EqualsIgnoringAsciiCase(a.name, "face") ||
                 EqualsIgnoringAsciiCase(a.name, "size");
        });
        i = StartTag(s_.substr(lt, markup.end - lt), markup.end);
      } else if (markup.kind == Markup::kEndTag) {
        EndTag();
      } else if (markup.kind == Markup::kText) {
        Text();
      }
      Note(0);
    }
    return std::min(deepest_, limit_ + 1);
  }

 private:
  void Text() {
    if (!open_.InForeign()) open_.Reconstruct();
  }

  // Start tags before which the parser opens closed formatting elements
  // again: those of inline content.
  static bool Reopens(const std::string &name, std::uint32_t traits) {
    if (!(traits & kSpecial))
      return std::string_view(name) != "rb" && std::string_view(name) != "rp" && std::string_view(name) != "rt" &&
             std::string_view(name) != "rtc" && std::string_view(name) != "tr" &&
             std::string_view(name) != "optgroup" && std::string_view(name) != "option";
    static const char *const kInline[] = {"applet", "marquee", "object", "area",   "br",     "embed", "img",
                                          "keygen", "wbr",     "input",  "select", "button", "xmp"};
    return std::any_of(std::begin(kInline), std::end(kInline), [&](const char *n) { return name == n; });
  }

  void Note(std::size_t extra) { deepest_ = std::max(deepest_, open_.Bound() + extra); }

  void CloseP() {
    long p = open_.Nearest("p", kButtonScope);
    if (p >= 0) open_.PopTo(p);
  }

  // Closes what is open inside the nearest table, as the parser does in the
  // table's own modes.
  void ClearToTable() {
    long table = open_.Nearest("table", kTableScope);
    if (table >= 0) open_.PopTo(table, true);
  }

  // A start tag inside SVG or MathML: where it is read, or nothing when it
  // is read as HTML.
  std::optional<std::size_t> StartInForeign(const std::string& name, std::uint32_t traits, std::size_t end) {
    if (open_.InForeign() && (traits & kBreaksOut) && (std::string_view(name) != "font" || fontBreaksOut_)) {
      // The parser closes the SVG or MathML elements and reads the tag as
      // HTML.
      while (!open_.frozen_ && open_.InForeign()) open_.PopTo(static_cast<long>(open_.Size()) - 1);
    }
    if (open_.InForeign()) {
      if (selfClosing_) {
        Note(1);
        return end;
      }
      open_.Push(name, traits);
      return end;
    }
    return std::nullopt;
  }

  // A start tag inside a select: where it is read, or nothing when it is
  // read on as outside the select.
  std::optional<std::size_t> StartInSelect(const std::string& name, std::uint32_t traits, std::size_t end) {
    // The parser drops most tags in a select, and reads what they hold
    // as markup; they are counted as opened, and nothing else is closed.
    if (std::string_view(name) == "option" || std::string_view(name) == "optgroup") {
      if (open_.Top() == "option") open_.PopTo(static_cast<long>(open_.Size()) - 1);
      if (std::string_view(name) == "optgroup" && open_.Top() == "optgroup")
        open_.PopTo(static_cast<long>(open_.Size()) - 1);
      open_.Push(name, traits);
      return end;
    }
    const bool tablePart = (traits & (kCell | kSection)) || std::string_view(name) == "tr" ||
                           std::string_view(name) == "caption" || std::string_view(name) == "table";
    if (std::string_view(name) == "select") {
      open_.PopTo(open_.Nearest("select", 0));
      return end;
    }
    if (std::string_view(name) == "input" || std::string_view(name) == "keygen" ||
        std::string_view(name) == "textarea" || (tablePart && open_.Nearest("table", kTableScope) >= 0)) {
      open_.PopTo(open_.Nearest("select", 0));
      // and on as outside it
    } else if (std::string_view(name) == "script") {
      Note(1);
      return PastEndTag(SkipRawText(s_, end, name));
    } else {
      // Counted as opened, though no rule finds it: only the select's
      // end closes it.
      if (std::string_view(name) == "template")
        open_.Push(name, traits);
      else if (!(traits & (kVoid | kNoPush)))
        open_.Push(std::string(), 0);
      return end;
    }
    return std::nullopt;
  }

  // What the start tag of `name` closes before it opens.
  void CloseBeforeStart(const std::string& name, std::uint32_t traits) {
    if (std::string_view(name) == "table") {
      // A table straight inside a table (not in one of its cells) ends it.
      long table = open_.Nearest("table", kTableScope);
      if (table >= 0 && open_.NearestOf({"td", "th", "caption"}, 0) < table) open_.PopTo(table);
    } else if (std::string_view(name) == "li") {
      long li = open_.Nearest("li", kLiBarrier);
      if (li >= 0) open_.PopTo(li);
    } else if (std::string_view(name) == "dd" || std::string_view(name) == "dt") {
      long item = open_.NearestOf({"dd", "dt"}, kLiBarrier);
      if (item >= 0) open_.PopTo(item);
    } else if (std::string_view(name) == "option" || std::string_view(name) == "optgroup") {
      if (open_.Size() > 0 && open_.Top() == "option") open_.PopTo(static_cast<long>(open_.Size()) - 1);
    } else if (std::string_view(name) == "a" || std::string_view(name) == "nobr") {
      if (std::string_view(name) == "nobr") open_.Reconstruct();
      EndFormatting(name, false);
    } else if (std::string_view(name) == "button") {
      long button = open_.Nearest("button", kScope);
      if (button >= 0) open_.PopTo(button);
    } else if (traits & kCell) {
      long cell = open_.NearestOf({"td", "th"}, kTableScope);
      if (cell >= 0) open_.PopTo(cell);
      RowFor();
    } else if (std::string_view(name) == "tr") {
      long row = open_.Nearest("tr", kTableScope);
      if (row >= 0) open_.PopTo(row);
      SectionFor();
    } else if ((traits & kSection) || std::string_view(name) == "caption" || std::string_view(name) == "colgroup") {
      ClearToTable();
    } else if (std::string_view(name) == "col") {
      ClearToTable();
      if (open_.Nearest("table", kTableScope) >= 0) open_.Push("colgroup", TraitsOf("colgroup"), {});
    }
  }

  // A start tag; returns where the scan goes on.
  std::size_t StartTag(std::string_view tag, std::size_t end) {
    const std::string &name = name_;
    std::uint32_t traits = TraitsOf(name);
    if (const auto next = StartInForeign(name, traits, end)) return *next;
    if (traits & kNoPush) return end;
    if (InSelect()) {
      if (const auto next = StartInSelect(name, traits, end)) return *next;
    }
    if (std::string_view(name) == "plaintext") {
      // What follows is text, unless the parser drops the tag where it
      // stands (in a template); read on as markup either way.
      CloseP();
      Note(1);
      return end;
    }
    if (traits & kRawText) {
      if (std::string_view(name) == "xmp") CloseP();
      Note(1);
      // In a template some modes drop the tag and read its text as markup.
      if (open_.TopWith(kTemplate) >= 0) {
        frozenUntil_ = SkipRawText(s_, end, name);
        open_.frozen_ = true;
        return end;
      }
      return PastEndTag(SkipRawText(s_, end, name));
    }
    const bool tablePart = (traits & (kCell | kSection)) || std::string_view(name) == "tr" ||
                           std::string_view(name) == "caption" || std::string_view(name) == "colgroup" ||
                           std::string_view(name) == "col";
    // Outside tables and templates the parser drops these.
    if (tablePart && open_.TopWith(kTableScope) < 0) return end;
    if (tablePart && open_.Nearest("table", kTableScope) < 0) {
      // In a template, where the parser may or may not take them for a
      // table's: counted with the row a cell may get, and closing nothing.
      if (traits & kCell) open_.Push("tr", TraitsOf("tr"));
      open_.Push(name, traits);
      return end;
    }
    CloseBeforeStart(name, traits);
    if (traits & kClosesP) CloseP();
    if ((traits & kHeading) && (open_.TopTraits() & kHeading)) open_.PopTo(static_cast<long>(open_.Size()) - 1);
    if (Reopens(name, traits)) open_.Reconstruct();
    if ((traits & kVoid) || ((traits & kForeignRoot) && selfClosing_)) {
      // An isindex becomes a form with a label around its input.
      Note(std::string_view(name) == "isindex" ? 3 : 1);
      return end;
    }
    open_.Push(name, traits, (traits & kFormatting) ? std::string(tag) : std::string());
    return end;
  }

  // The end of a formatting element: the parser closes the last one listed
  // when nothing special is open inside it, drops it from the list when it
  // is closed already, and otherwise moves elements about without opening
  // any more.
  // `endTag`: false for the start tag of an a or nobr, which closes one
  // still listed.
  void EndFormatting(const std::string &name, bool endTag = true) {
    long listed = open_.Listed(name);
    if (listed == -1) {
      open_.Unlist(name);
    } else if (listed >= 0) {
      if (open_.Nearest(name, kSpecial | kScope) == listed) open_.PopTo(listed, false, true);
    } else if (endTag) {
      long at = open_.Nearest(name, kSpecial | kScope);
      if (at >= 0) open_.PopTo(at);
    }
  }

  // A cell's row: the open one, or one the parser makes.
  void RowFor() {
    long row = open_.Nearest("tr", kTableScope);
    long table = open_.Nearest("table", kTableScope);
    if (row > table) {
      open_.PopTo(row, true);
      return;
    }
    SectionFor();
    open_.Push("tr", TraitsOf("tr"), {});
  }

  // A row's section: the open one, or one the parser makes.
  void SectionFor() {
    long table = open_.Nearest("table", kTableScope);
    if (table < 0) {
      // In a template: whether the parser adds one or not, count one.
      open_.Push("tbody", TraitsOf("tbody"), {});
      return;
    }
    long section = open_.NearestOf({"tbody", "thead", "tfoot"}, kTableScope);
    if (section > table) {
      open_.PopTo(section, true);
      return;
    }
    open_.PopTo(table, true);
    open_.Push("tbody", TraitsOf("tbody"), {});
  }

  // Just past the end tag of a raw text element at `at` (the end of the
  // text when there is none): it closes the element that was never counted
  // as open, and no other of its name.
  std::size_t PastEndTag(std::size_t at) const {
    if (at >= s_.size()) return at;
    std::size_t end = ReadTag(s_, at).end;
    return end == kNone ? s_.size() : end;
  }

  // Whether the parser reads tags with the rules of a select.
  bool InSelect() const {
    if (open_.Selects() == 0) return false;
    long select = open_.Nearest("select", 0);
    return select >= 0 && open_.TopWith(kTemplate) < select && !open_.InForeign();
  }

  void EndTag() {
    const std::string &name = name_;
    std::uint32_t traits = TraitsOf(name);
    if (InSelect()) {
      const long select = open_.Nearest("select", 0);
      long at = -1;
      if (std::string_view(name) == "option" || std::string_view(name) == "optgroup" ||
          std::string_view(name) == "select") {
        at = open_.Nearest(name, 0);
      } else if ((traits & (kCell | kSection)) || std::string_view(name) == "table" || std::string_view(name) == "tr" ||
                 std::string_view(name) == "caption") {
        at = open_.Nearest(name, kTableScope);
      }
      const bool item = std::string_view(name) == "option" || std::string_view(name) == "optgroup";
      if (at >= 0 && (!item || at > select)) open_.PopTo(at);
      return;
    }
    if (traits & kNoPush) return;
    if (std::string_view(name) == "br") {
      Note(1);  // read as <br>
      return;
    }
    long at = -1;
    if (std::string_view(name) == "p") {
      at = open_.Nearest("p", kButtonScope);
      // With none open the parser makes an empty one.
      if (at < 0) Note(1);
    } else if (std::string_view(name) == "li") {
      at = open_.Nearest("li", kListScope);
    } else if (std::string_view(name) == "form" || std::string_view(name) == "frameset") {
      if (open_.Size() > 0 && open_.Top() == "form") at = static_cast<long>(open_.Size()) - 1;
    } else if (traits & kHeading) {
      at = open_.NearestOf({"h1", "h2", "h3", "h4", "h5", "h6"}, kScope);
    } else if ((traits & (kCell | kSection)) || std::string_view(name) == "table" || std::string_view(name) == "tr" ||
               std::string_view(name) == "caption" || std::string_view(name) == "colgroup") {
      // Inside a table only: a template's parts stay open (see StartTag).
      at = open_.Nearest(name, kTableScope);
      const long table = open_.Nearest("table", kTableScope);
      if (std::string_view(name) != "table" && (table < 0 || at <= table)) at = -1;
    } else if (traits & kScopedEnd) {
      at = open_.Nearest(name, kScope);
    } else if (traits & kFormatting) {
      EndFormatting(name);
      return;
    } else {
      at = open_.Nearest(name, kSpecial | kScope);
    }
    if (at >= 0) open_.PopTo(at);
  }

  std::string_view s_;
  std::size_t limit_;
  OpenElements open_;
  std::size_t deepest_ = 2;
  std::string name_;  // of the last tag read, in lower case
  std::vector<TagAttribute> attributes_;  // of the last tag read
  bool selfClosing_ = false;
  bool fontBreaksOut_ = false;
  std::size_t frozenUntil_ = 0;
};

}  // namespace

std::size_t NestingDepth(std::string_view html, std::size_t limit) { return Scan(html, limit).Run(); }

std::string TooDeepReason() {
  return "the page nests its elements more than " + std::to_string(kMaxNestingDepth) + " deep";
}

}  // namespace platform::browser
