#include "platform/base/visible_text.h"

#include <algorithm>

namespace platform {
namespace {

bool Between(unsigned char c, unsigned char low, unsigned char high) { return c >= low && c <= high; }

// The length of the well-formed UTF-8 character at `at`, or 0 where none
// begins there: no overlong forms, surrogates or code points above U+10FFFF.
std::size_t CharacterLength(std::string_view s, std::size_t at) {
  // `at` must lie inside the text, since byte(0) is read unchecked; later bytes are read only
  // after `left` allows it.
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[at + k]); };
  const std::size_t left = s.size() - at;
  const unsigned char c = byte(0);
  if (c < 0x80) return 1;
  // 0xC0 and 0xC1 could only begin overlong forms, so they fall through to 0.
  if (Between(c, 0xC2, 0xDF)) return left >= 2 && Between(byte(1), 0x80, 0xBF) ? 2 : 0;
  if (Between(c, 0xE0, 0xEF)) {
    if (left < 3) return 0;
    // After 0xE0 a second byte below 0xA0 would be overlong; after 0xED one above 0x9F would be a
    // surrogate.
    const unsigned char low = c == 0xE0 ? 0xA0 : 0x80;
    const unsigned char high = c == 0xED ? 0x9F : 0xBF;
    return Between(byte(1), low, high) && Between(byte(2), 0x80, 0xBF) ? 3 : 0;
  }
  if (Between(c, 0xF0, 0xF4)) {
    if (left < 4) return 0;
    // Likewise 0xF0 needs 0x90 or more, and 0xF4 at most 0x8F to stay within U+10FFFF.
    const unsigned char low = c == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = c == 0xF4 ? 0x8F : 0xBF;
    return Between(byte(1), low, high) && Between(byte(2), 0x80, 0xBF) && Between(byte(3), 0x80, 0xBF) ? 4 : 0;
  }
  return 0;
}

// "\x1b" for a byte, "\u009b" for a code point.
void AppendEscape(std::string& out, char kind, unsigned value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '\\';
  out += kind;
  // Highest digit first: 0x9b with two digits gives '9', then 'b'.
  for (int d = digits - 1; d >= 0; --d) out += kHex[(value >> (4 * d)) & 0xF];
}

}  // namespace

std::string Visible(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const std::size_t n = CharacterLength(text, i);
    if (n == 0) {
      AppendEscape(out, 'x', c, 2);
      // Skips one byte only, so a control after a cut sequence is still seen and escaped.
      ++i;
      continue;
    }
    if (n == 1 && (c < 0x20 || c == 0x7F)) {
      switch (c) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: AppendEscape(out, 'x', c, 2);
      }
    } else if (n == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // For U+0080 to U+009F the second byte equals the code point: C2 9B is U+009B.
      AppendEscape(out, 'u', static_cast<unsigned char>(text[i + 1]), 4);
    } else {
      out.append(text.substr(i, n));
    }
    i += n;
  }
  return out;
}

std::vector<std::string> VisibleLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Runs one past the end to close the last line, so an empty text gives one empty line and "a\n"
  // gives "a" and "".
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\n' && text[i] != '\r') continue;
    lines.push_back(Visible(text.substr(start, i - start)));
    if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  return lines;
}

std::vector<std::string> LaidOutLines(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\n' && text[i] != '\r') continue;
    std::string laid;
    std::size_t from = start;
    for (std::size_t k = start; k <= i; ++k) {
      if (k < i && text[k] != '\t') continue;
      laid += Visible(text.substr(from, k - from));
      if (k < i) laid += std::string(kTabStop - TextWidth(laid) % kTabStop, ' ');
      from = k + 1;
    }
    out.push_back(std::move(laid));
    if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  return out;
}

std::vector<std::string> CodePoints(const std::string& s) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < s.size();) {
    // At least 1, or a stray byte would stop the loop from advancing.
    const std::size_t n = std::max<std::size_t>(CharacterLength(s, i), 1);
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

std::size_t TextWidth(const std::string& text) { return CodePoints(text).size(); }

}  // namespace platform
