#include "database/secret_text.h"

#include <string.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "platform/com/bstr.h"
#include "platform/com/wide_text.h"

void CopyDialogText(char* out, std::size_t size, const CString& text) {
  if (out == nullptr || size == 0) return;
  const std::size_t n = std::min(static_cast<std::size_t>(text.GetLength()), size - 1);
  std::memcpy(out, text.GetString(), n);
  out[n] = '\0';
}

void WipeSecret(void* data, std::size_t size) {
  if (data == nullptr || size == 0) return;
  // Kept even where the memory is never read again.
  explicit_bzero(data, size);
}

void WipeSecret(CString& text) {
  std::string& s = text.str();
  // The bytes go while the string still has its length; after Empty() there would be none left to
  // overwrite.
  WipeSecret(s.data(), s.size());
  text.Empty();
}

CSecretText::CSecretText() { VariantInit(&variant_); }

CSecretText::CSecretText(std::string_view text) : CSecretText() { text_.assign(text); }

CSecretText::~CSecretText() { Wipe(); }

CSecretText::CSecretText(CSecretText&& other) noexcept : text_(std::move(other.text_)), variant_(other.variant_) {
  // The BSTR changed hands; the other holder lets go of it unwiped.
  VariantInit(&other.variant_);
  other.Wipe();
}

CSecretText& CSecretText::operator=(CSecretText&& other) noexcept {
  if (this == &other) return *this;
  Wipe();
  text_ = std::move(other.text_);
  variant_ = other.variant_;
  VariantInit(&other.variant_);
  other.Wipe();
  return *this;
}

CSecretText& CSecretText::operator=(std::string_view text) {
  // The text may be this holder's own.
  CSecretText fresh(text);
  *this = std::move(fresh);
  return *this;
}

bool CSecretText::TakeVariant(VARIANT& value) {
  Wipe();
  if (value.vt != VT_BSTR) {
    VariantClear(&value);
    return false;
  }
  BSTR wide = value.bstrVal;
  const UINT length = SysStringLen(wide);
  // Room for the longest UTF-8 text first, so that the string never grows:
  // one UTF-16 unit is at most three bytes.
  text_.reserve(static_cast<std::size_t>(length) * 3);
  for (UINT i = 0; i < length;) {
    // A surrogate pair is one character.
    const bool pair = wide[i] >= 0xD800 && wide[i] <= 0xDBFF && i + 1 < length && wide[i + 1] >= 0xDC00 &&
                      wide[i + 1] <= 0xDFFF;
    const UINT units = pair ? 2 : 1;
    std::string part = platform::com::ToUtf8(std::u16string_view(wide + i, units));
    text_ += part;
    WipeSecret(part.data(), part.size());
    i += units;
  }
  WipeSecret(wide, static_cast<std::size_t>(length) * sizeof(OLECHAR));
  VariantClear(&value);
  return true;
}

const VARIANT& CSecretText::AsVariant() {
  if (variant_.vt == VT_BSTR) return variant_;
  // The conversion reserves room for the whole text at once.
  std::u16string wide = platform::com::ToUtf16(text_);
  variant_.vt = VT_BSTR;
  variant_.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  WipeSecret(wide.data(), wide.size() * sizeof(char16_t));
  return variant_;
}

void CSecretText::WipeVariant() {
  if (variant_.vt == VT_BSTR && variant_.bstrVal != nullptr) {
    WipeSecret(variant_.bstrVal, static_cast<std::size_t>(SysStringLen(variant_.bstrVal)) * sizeof(OLECHAR));
  }
  VariantClear(&variant_);
}

void CSecretText::Wipe() {
  WipeVariant();
  // The whole block, beyond the text as well: it may hold a longer one
  // from before.
  text_.resize(text_.capacity());
  WipeSecret(text_.data(), text_.size());
  text_.clear();
}
