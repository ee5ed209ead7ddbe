/*
 * Builds printf-style text for CString: both methods collect their arguments and let VFormat
 * produce a std::string.
 */
#include "platform/com/atlstr.h"

#include <cstdio>
#include <vector>

namespace {
__attribute__((format(printf, 1, 0))) std::string VFormat(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  // This pass only measures and uses up the copy; args stays fresh for the second pass.
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return std::string();
  std::vector<char> buf(static_cast<std::size_t>(n) + 1);
  std::vsnprintf(buf.data(), buf.size(), format, args);
  return std::string(buf.data(), static_cast<std::size_t>(n));
}
}  // namespace

void CString::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // VFormat finishes before s_ changes, so an argument may point into this string.
  s_ = VFormat(format, args);
  va_end(args);
}

void CString::AppendFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  s_ += VFormat(format, args);
  va_end(args);
}
