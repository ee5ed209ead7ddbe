/*
 * Converts hives between REGEDIT4 text and a tree of RegKey objects, and implements that tree's
 * lookups and edits. Parsing joins continued value lines and hands each logical line to a parser
 * that applies it to the key of the latest header; the first bad line stops it with a line number
 * and a reason. Formatting walks the tree and picks for each value a notation that parses back to
 * the same type and bytes. Names match without regard to case, and subkeys stay sorted by that
 * comparison, which the binary searches depend on.
 */
#include "platform/registry/hive_text.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/base/strings.h"

namespace platform::registry {
namespace {

constexpr DWORD kRegSz = 1;
constexpr DWORD kRegBinary = 3;
constexpr DWORD kRegDword = 4;

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// The carriage return goes too, so lines ending in CRLF parse like those ending in LF.
std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && (IsSpace(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  return s;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool StartsWithIgnoreCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualsIgnoreCase(s.substr(0, prefix.size()), prefix);
}

// A quoted text starting at s[0] == '"'; `rest` gets what follows the closing
// quote.
bool ParseQuoted(std::string_view s, std::string& out, std::string_view& rest, std::string& what) {
  out.clear();
  for (std::size_t i = 1; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"') {
      rest = s.substr(i + 1);
      return true;
    }
    if (c == '\\') {
      // A backslash as the last character escapes nothing: the text counts as unterminated, and
      // s[++i] stays within bounds.
      if (i + 1 >= s.size()) break;
      const char e = s[++i];
      if (e != '\\' && e != '"') {
        what = std::string("unknown escape \\") + e;
        return false;
      }
      out.push_back(e);
    } else {
      out.push_back(c);
    }
  }
  what = "unterminated string";
  return false;
}

// Takes bytes of one or two digits with blanks around them, so "1, ff" gives 01 ff. Blank input is
// a valid value of no bytes, but a comma needs a byte after it: "01," fails.
bool ParseHexBytes(std::string_view s, std::string& out, std::string& what) {
  out.clear();
  s = TrimLeft(TrimRight(s));
  if (s.empty()) return true;
  for (;;) {
    s = TrimLeft(s);
    std::size_t n = 0;
    int value = 0;
    while (n < s.size() && n < 3 && HexDigit(s[n]) >= 0) value = value * 16 + HexDigit(s[n++]);
    // The scan accepts a third digit only so that it can be refused here, as in "123".
    if (n == 0 || n > 2) {
      what = "bad hex byte";
      return false;
    }
    out.push_back(static_cast<char>(value));
    s = TrimLeft(s.substr(n));
    if (s.empty()) return true;
    if (s.front() != ',') {
      what = "bad hex byte";
      return false;
    }
    s.remove_prefix(1);
  }
}

// Eight digits fill 32 bits, so the length limit rules out overflow. After a bad digit `out` holds
// a partial number.
bool ParseHexNumber(std::string_view s, DWORD& out) {
  if (s.empty() || s.size() > 8) return false;
  out = 0;
  for (char c : s) {
    const int d = HexDigit(c);
    if (d < 0) return false;
    out = out * 16 + static_cast<DWORD>(d);
  }
  return true;
}

std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('\\', start);
    parts.push_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return parts;
}

// Applies logical lines in file order. The state between calls is current_, the key that receives
// values and stamps; it is null before the first header and after a removal header. Lines take
// effect at once, so a later failure leaves the root partly filled. The name, root and problem are
// held by reference and must outlive the parser.
class Parser {
 public:
  Parser(const std::string& hiveName, std::uint64_t defaultLastWrite, RegKey& root, ParseProblem& problem)
      : hiveName_(hiveName), defaultLastWrite_(defaultLastWrite), root_(root), problem_(problem) {}

  bool Line(int number, std::string_view line) {
    line_ = number;
    line = TrimLeft(TrimRight(line));
    if (line.empty()) return true;
    if (line.front() == ';') return Comment(line);
    if (line.front() == '[') return Header(line);
    if (line.front() == '"' || line.front() == '@') return Value(line);
    return Fail("unrecognised line");
  }

 private:
  bool Fail(std::string what) {
    problem_.line = line_;
    problem_.what = std::move(what);
    return false;
  }

  bool Comment(std::string_view line) {
    static constexpr std::string_view kLastWrite = ";LastWrite=";
    if (current_ == nullptr || !StartsWithIgnoreCase(line, kLastWrite)) return true;
    std::string_view digits = TrimLeft(line.substr(kLastWrite.size()));
    std::uint64_t value = 0;
    if (digits.empty()) return Fail("bad last-write time");
    for (char c : digits) {
      // Tested before multiplying: with value at most (UINT64_MAX - 9) / 10, value * 10 + 9 still
      // fits in 64 bits.
      if (c < '0' || c > '9' || value > (UINT64_MAX - 9) / 10) return Fail("bad last-write time");
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    current_->lastWrite = value;
    return true;
  }

  // Makes the named key current and creates missing ancestors, or with a leading '-' removes the
  // key and its subtree. Naming an existing key reopens it, so later values add to or replace the
  // earlier ones.
  bool Header(std::string_view line) {
    // This also refuses a lone "[", so size() - 2 below cannot wrap around.
    if (line.back() != ']') return Fail("key header without closing ]");
    std::string_view path = line.substr(1, line.size() - 2);
    const bool remove = !path.empty() && path.front() == '-';
    if (remove) path.remove_prefix(1);
    if (static_cast<std::size_t>(std::count(path.begin(), path.end(), '\\')) > kMaxKeyDepth) {
      return Fail("keys nested deeper than " + std::to_string(kMaxKeyDepth) + " levels");
    }
    const auto parts = SplitPath(path);
    if (!EqualsIgnoreCase(parts.front(), hiveName_)) return Fail("key outside " + hiveName_);
    for (std::size_t i = 1; i < parts.size(); ++i) {
      if (!IsStorableKeyName(parts[i])) return Fail("bad key name");
    }
    if (remove) {
      if (parts.size() == 1) return Fail("cannot remove the hive itself");
      RegKey* parent = &root_;
      // Stops one part short: for HIVE\A\B it visits A, the parent of B. A missing ancestor leaves
      // parent null, and removing an absent key is no error.
      for (std::size_t i = 1; parent != nullptr && i + 1 < parts.size(); ++i) parent = parent->FindSubkey(parts[i]);
      if (parent != nullptr) parent->RemoveSubkey(parts.back());
      // The current key may have been inside the removed subtree, so its pointer must not be kept.
      current_ = nullptr;
      return true;
    }
    RegKey* key = &root_;
    for (std::size_t i = 1; i < parts.size(); ++i) key = key->AddSubkey(parts[i], defaultLastWrite_);
    current_ = key;
    return true;
  }

  // The notation after '=' decides the type, and nothing is stored until the data has parsed
  // completely. '@' leaves the name empty, which addresses the same value as "".
  bool Value(std::string_view line) {
    if (current_ == nullptr) return Fail("value outside a key");
    std::string name;
    std::string_view rest;
    std::string what;
    if (line.front() == '@') {
      rest = line.substr(1);
    } else if (!ParseQuoted(line, name, rest, what)) {
      return Fail(what);
    }
    rest = TrimLeft(rest);
    if (rest.empty() || rest.front() != '=') return Fail("= expected after the value name");
    rest = TrimLeft(rest.substr(1));

    std::string data;
    DWORD type = 0;
    if (!rest.empty() && rest.front() == '"') {
      std::string text;
      std::string_view after;
      if (!ParseQuoted(rest, text, after, what)) return Fail(what);
      if (!TrimLeft(after).empty()) return Fail("unexpected text after the string");
      type = kRegSz;
      data = std::move(text);
      data.push_back('\0');
    } else if (rest == "-") {
      current_->RemoveValue(name);
      return true;
    } else if (StartsWithIgnoreCase(rest, "dword:")) {
      DWORD number = 0;
      if (!ParseHexNumber(rest.substr(6), number)) return Fail("bad dword");
      type = kRegDword;
      // Lowest byte first: dword:12345678 is stored as 78 56 34 12.
      for (int i = 0; i < 4; ++i) data.push_back(static_cast<char>((number >> (8 * i)) & 0xFF));
    } else if (StartsWithIgnoreCase(rest, "hex:")) {
      type = kRegBinary;
      if (!ParseHexBytes(rest.substr(4), data, what)) return Fail(what);
    } else if (StartsWithIgnoreCase(rest, "hex(")) {
      const std::size_t close = rest.find(')');
      // In hex(7):61,00 `close` is 5, the type is "7" and the data starts at close + 2. The size
      // test must precede the access to rest[close + 1].
      if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':' ||
          !ParseHexNumber(rest.substr(4, close - 4), type)) {
        return Fail("bad hex(type)");
      }
      if (!ParseHexBytes(rest.substr(close + 2), data, what)) return Fail(what);
    } else {
      return Fail("unrecognised value data");
    }
    current_->SetValue(name, type, std::move(data));
    return true;
  }

  const std::string& hiveName_;
  std::uint64_t defaultLastWrite_;
  RegKey& root_;
  ParseProblem& problem_;
  RegKey* current_ = nullptr;
  int line_ = 0;
};

// Must escape just the two characters that ParseQuoted unescapes, since that fails on any other
// escape.
std::string Escape(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out.push_back('"');
  for (char c : s) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// A string value written as text reads back as the same bytes.
bool WritableAsText(const std::string& data) {
  // Parsing appends one terminator, so data that lacks it has to be written as hex.
  if (data.empty() || data.back() != '\0') return false;
  for (std::size_t i = 0; i + 1 < data.size(); ++i) {
    if (data[i] == '\0' || data[i] == '\n' || data[i] == '\r') return false;
  }
  return true;
}

// `column` counts the line so far, name and prefix included. A continuation line starts at 2 and
// grows by 3 per byte, so it breaks after 25 bytes, when 77 + 3 exceeds 78.
void AppendHex(std::string& out, std::size_t column, const std::string& data) {
  static const char* digits = "0123456789abcdef";
  for (std::size_t i = 0; i < data.size(); ++i) {
    // Wrapped as the editors wrap it: a trailing backslash, the next line
    // indented by two spaces, no line longer than 80 characters.
    if (i > 0 && column + 3 > 78) {
      out += "\\\n  ";
      column = 2;
    }
    const unsigned char c = static_cast<unsigned char>(data[i]);
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
    column += 2;
    if (i + 1 < data.size()) {
      out.push_back(',');
      ++column;
    }
  }
}

void FormatValue(std::string& out, const RegValue& value) {
  const std::size_t lineStart = out.size();
  out += value.name.empty() ? std::string("@") : Escape(value.name);
  out.push_back('=');
  if (value.type == kRegSz && WritableAsText(value.data)) {
    out += Escape(std::string_view(value.data).substr(0, value.data.size() - 1));
  } else if (value.type == kRegDword && value.data.size() == 4) {
    DWORD number = 0;
    for (int i = 3; i >= 0; --i) number = (number << 8) | static_cast<unsigned char>(value.data[static_cast<std::size_t>(i)]);
    char buf[16];
    std::snprintf(buf, sizeof buf, "dword:%08x", number);
    out += buf;
  } else {
    // Strings and dwords that do not fit their short notation end up here too: a dword of three
    // bytes is written as hex(4): and keeps its type.
    if (value.type == kRegBinary) {
      out += "hex:";
    } else {
      char buf[24];
      std::snprintf(buf, sizeof buf, "hex(%x):", value.type);
      out += buf;
    }
    AppendHex(out, out.size() - lineStart, value.data);
  }
  out.push_back('\n');
}

// Every key before its subkeys, in their order; a stack of the keys still to
// write rather than recursion, so no depth of keys can exhaust the stack.
void FormatKeys(std::string& out, const RegKey& root) {
  std::vector<std::pair<const RegKey*, std::string>> pending;
  pending.emplace_back(&root, root.name);
  while (!pending.empty()) {
    auto [key, path] = std::move(pending.back());
    pending.pop_back();
    out += "[" + path + "]\n";
    out += ";LastWrite=" + std::to_string(key->lastWrite) + "\n";
    for (const auto& value : key->values) FormatValue(out, value);
    out.push_back('\n');
    // Pushed in reverse, because the stack returns the last one first.
    for (auto it = key->subkeys.rbegin(); it != key->subkeys.rend(); ++it) {
      pending.emplace_back(it->get(), path + "\\" + (*it)->name);
    }
  }
}

// Has to agree with EqualsIgnoreCase, which decides whether the position found by the search is a
// match.
bool LessIgnoreCase(const std::unique_ptr<RegKey>& key, std::string_view name) {
  return CompareIgnoreCase(key->name, name) < 0;
}

}  // namespace

// Moves the children of each key to a list before the key dies, so its own destructor finds
// nothing to descend into and a deep tree needs no deep recursion.
RegKey::~RegKey() {
  std::vector<std::unique_ptr<RegKey>> pending = std::move(subkeys);
  while (!pending.empty()) {
    std::unique_ptr<RegKey> key = std::move(pending.back());
    pending.pop_back();
    for (auto& sub : key->subkeys) pending.push_back(std::move(sub));
    key->subkeys.clear();
  }
}

RegKey* RegKey::FindSubkey(std::string_view subName) const {
  auto it = std::lower_bound(subkeys.begin(), subkeys.end(), subName, LessIgnoreCase);
  return it != subkeys.end() && EqualsIgnoreCase((*it)->name, subName) ? it->get() : nullptr;
}

// An existing key comes back unchanged, with its old spelling and lastWrite. A new one goes in at
// the lower bound, which keeps the order. Insertion moves the owning pointers, not the keys, so
// pointers such as the parser's current_ stay valid. The name is not checked here.
RegKey* RegKey::AddSubkey(std::string_view subName, std::uint64_t now, bool* created) {
  auto it = std::lower_bound(subkeys.begin(), subkeys.end(), subName, LessIgnoreCase);
  if (it != subkeys.end() && EqualsIgnoreCase((*it)->name, subName)) {
    if (created != nullptr) *created = false;
    return it->get();
  }
  auto key = std::make_unique<RegKey>();
  key->name = std::string(subName);
  key->lastWrite = now;
  if (created != nullptr) *created = true;
  return subkeys.insert(it, std::move(key))->get();
}

bool RegKey::RemoveSubkey(std::string_view subName) {
  auto it = std::lower_bound(subkeys.begin(), subkeys.end(), subName, LessIgnoreCase);
  if (it == subkeys.end() || !EqualsIgnoreCase((*it)->name, subName)) return false;
  subkeys.erase(it);
  return true;
}

// Values are not sorted but stay in the order they were first set, hence the linear search.
const RegValue* RegKey::FindValue(std::string_view valueName) const {
  for (const auto& value : values) {
    if (EqualsIgnoreCase(value.name, valueName)) return &value;
  }
  return nullptr;
}

RegValue* RegKey::FindValue(std::string_view valueName) {
  return const_cast<RegValue*>(static_cast<const RegKey*>(this)->FindValue(valueName));
}

void RegKey::SetValue(std::string_view valueName, DWORD type, std::string data) {
  if (RegValue* existing = FindValue(valueName)) {
    existing->type = type;
    existing->data = std::move(data);
    return;
  }
  values.push_back(RegValue{std::string(valueName), type, std::move(data)});
}

bool RegKey::RemoveValue(std::string_view valueName) {
  for (auto it = values.begin(); it != values.end(); ++it) {
    if (EqualsIgnoreCase(it->name, valueName)) {
      values.erase(it);
      return true;
    }
  }
  return false;
}

// Discards what `root` held. Empty text is a valid empty hive, which is how ReadHive treats an
// absent file; other text must start with a REGEDIT4 line. After false, `root` may hold part of
// the file and `problem` tells where parsing stopped.
bool ParseHive(std::string_view text, const std::string& hiveName, std::uint64_t defaultLastWrite, RegKey& root,
               ParseProblem& problem) {
  root.name = hiveName;
  root.lastWrite = defaultLastWrite;
  root.values.clear();
  root.subkeys.clear();
  if (text.empty()) return true;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

  Parser parser(hiveName, defaultLastWrite, root, problem);
  int number = 0;
  std::string logical;
  int logicalStart = 0;
  bool first = true;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    const std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    ++number;
    if (first) {
      first = false;
      if (TrimLeft(TrimRight(line)) != "REGEDIT4") {
        problem.line = 1;
        problem.what = "the first line is not REGEDIT4";
        return false;
      }
      continue;
    }
    std::string_view trimmed = TrimRight(line);
    // The first piece starts with a quote or '@', so a non-empty `logical` is enough to mark a
    // continued value.
    const bool continuing = !logical.empty();
    if (continuing) trimmed = TrimLeft(trimmed);
    const std::string_view head = TrimLeft(trimmed);
    const bool isValueLine = continuing || (!head.empty() && (head.front() == '"' || head.front() == '@'));
    if (isValueLine && !trimmed.empty() && trimmed.back() == '\\' && !text.empty()) {
      if (!continuing) logicalStart = number;
      logical.append(trimmed.substr(0, trimmed.size() - 1));
      continue;
    }
    if (continuing) {
      logical.append(trimmed);
      std::string whole;
      whole.swap(logical);
      if (!parser.Line(logicalStart, whole)) return false;
      continue;
    }
    if (!parser.Line(number, line)) return false;
  }
  return true;
}

// root.name must be the hive name later given to ParseHive, since it starts each header and Header
// refuses another.
std::string FormatHive(const RegKey& root) {
  std::string out = "REGEDIT4\n\n";
  FormatKeys(out, root);
  return out;
}

// Keeps names to what a header can carry: a backslash would split the name and a newline the line.
// ']' is allowed, because Header takes only the last one as the closing bracket.
bool IsStorableKeyName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8 names
    // would be refused.
    if (c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  return true;
}

bool IsStorableValueName(std::string_view name) {
  return name.find('\n') == std::string_view::npos && name.find('\r') == std::string_view::npos;
}

}  // namespace platform::registry
