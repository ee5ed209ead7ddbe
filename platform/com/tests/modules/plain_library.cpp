// A library for the loader's tests that is no server: no DllMain, no
// DllGetClassObject, one function of its own. Its static construction and
// destruction are traced in PLAIN_LIBRARY_TRACE.

#include <cstdlib>
#include <string>

#include "platform/system/module_loader.h"

namespace {

void Trace(const char* event) {
  const char* before = std::getenv("PLAIN_LIBRARY_TRACE");
  std::string trace = before != nullptr ? before : "";
  if (!trace.empty()) trace += ' ';
  trace += event;
  setenv("PLAIN_LIBRARY_TRACE", trace.c_str(), 1);
}

struct Life {
  Life() { Trace("construct"); }
  ~Life() { Trace("destruct"); }
};
Life g_life;

}  // namespace

HV_MODULE_EXPORT int PlainLibraryValue() { return 7; }
