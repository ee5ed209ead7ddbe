#pragma once
// Texts the dialogs keep: copied into fixed buffers, and wiped when they held a secret.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/com/atlstr.h"
#include "platform/com/variant.h"

// Copies a control's text into a buffer of `size` bytes, cut to size - 1.
void CopyDialogText(char* out, std::size_t size, const CString& text);

// Overwrites memory that held a password, in a way the optimiser keeps.
void WipeSecret(void* data, std::size_t size);
void WipeSecret(CString& text);

// A password held in memory: its text and, once asked for, the VARIANT that
// hands it to the page. Every copy it holds is wiped when it is replaced,
// moved from or goes, so that no freed block keeps the password.
class CSecretText {
 public:
  CSecretText();
  explicit CSecretText(std::string_view text);
  ~CSecretText();
  CSecretText(CSecretText&& other) noexcept;
  CSecretText& operator=(CSecretText&& other) noexcept;
  CSecretText& operator=(std::string_view text);
  CSecretText(const CSecretText&) = delete;
  CSecretText& operator=(const CSecretText&) = delete;

  // Takes the text of a page's VT_BSTR value, wiping and clearing the
  // value; false (and empty) when it is no string.
  bool TakeVariant(VARIANT& value);

  const char* c_str() const { return text_.c_str(); }
  std::size_t size() const { return text_.size(); }
  bool empty() const { return text_.empty(); }

  // The text as a VT_BSTR, owned by this holder: valid until it changes.
  const VARIANT& AsVariant();

  // Wipes every copy and leaves the text empty.
  void Wipe();

 private:
  void WipeVariant();

  // Never grown once it holds text: a string that grows frees its old block
  // unwiped. A short text lives inside the string itself, which a move
  // copies: the moved-from holder is wiped as well.
  std::string text_;
  VARIANT variant_;
};
