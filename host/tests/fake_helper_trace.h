#pragma once
// What the fake helper module (tests/modules/host_fake_helper.cpp) heard:
// it appends each step to this environment variable of the test process.

#include <cstdlib>
#include <string>

namespace host_test {

inline std::string FakeHelperTrace() {
  const char* trace = std::getenv("HOST_FAKE_HELPER_TRACE");
  return trace != nullptr ? trace : "";
}

}  // namespace host_test
