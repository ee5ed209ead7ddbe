/*
 * Copies control text into fixed buffers and zeroes secrets in place, byte by byte.
 */
#include "database/secret_text.h"

#include <algorithm>
#include <cstring>
#include <string>

void CopyDialogText(char* out, std::size_t size, const CString& text) {
  if (out == nullptr || size == 0) return;
  const std::size_t n = std::min(static_cast<std::size_t>(text.GetLength()), size - 1);
  std::memcpy(out, text.GetString(), n);
  out[n] = '\0';
}

void WipeSecret(void* data, std::size_t size) {
  volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) p[i] = 0;
}

void WipeSecret(CString& text) {
  std::string& s = text.str();
  // The bytes go while the string still has its length; after Empty() there would be none left to
  // overwrite.
  WipeSecret(s.data(), s.size());
  text.Empty();
}
