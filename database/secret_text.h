#pragma once
// Texts the dialogs keep: copied into fixed buffers, and wiped when they held a secret.

#include <cstddef>

#include "platform/com/atlstr.h"

// Copies a control's text into a buffer of `size` bytes, cut to size - 1.
void CopyDialogText(char* out, std::size_t size, const CString& text);

// Overwrites memory that held a password, in a way the optimiser keeps.
void WipeSecret(void* data, std::size_t size);
void WipeSecret(CString& text);
