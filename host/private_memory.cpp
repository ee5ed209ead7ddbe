#include "host/private_memory.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstring>

namespace host {

bool KeepMemoryPrivate(std::string& error) {
  error.clear();
  // The hard limit as well, so that nothing in the process raises it again.
  const rlimit none{0, 0};
  if (setrlimit(RLIMIT_CORE, &none) != 0) error = std::string("core file limit: ") + std::strerror(errno);
  if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
    error += (error.empty() ? "" : "; ") + std::string("not dumpable: ") + std::strerror(errno);
  }
  return error.empty();
}

}  // namespace host
