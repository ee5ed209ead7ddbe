#pragma once
// String resources: texts by (module, id), as the other resources are kept.
//
//   RegisterStringResource(100, "Sample");
//   char name[64];
//   LoadStringA(module, 100, name, sizeof name);

#include <string>

#include "platform/base/win_types.h"

namespace platform::ui {

// Adds a text to the resources of this program image, replacing one of the
// same id; every module handle of the image finds it.
void RegisterStringResource(int id, std::string text);
// Adds a text to the resources of another module (a library loaded by
// handle), whose handle then finds only its own.
void RegisterStringResource(HINSTANCE module, int id, std::string text);

}  // namespace platform::ui

// Copies the text, cut to fit, with its NUL into the buffer; the number of
// characters copied. 0 with ERROR_RESOURCE_NAME_NOT_FOUND (and an empty
// buffer) when the module has no such text, with ERROR_INVALID_PARAMETER
// when there is no buffer to copy into.
int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax);
