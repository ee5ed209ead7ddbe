// The module's version resource: the product and the file version, which the
// build takes from the project's version.

#include <utility>

#include "platform/system/version.h"
#include "resources/resources.h"

#ifndef HALDOVERINE_FILE_VERSION
#error "the build defines HALDOVERINE_FILE_VERSION as the project's version"
#endif

void RegisterModuleVersion() {
  platform::system::VersionResource resource;
  resource.stringTable = "040904B0";
  resource.strings = {
      {"FileVersion", HALDOVERINE_FILE_VERSION},
      {"ProductVersion", HALDOVERINE_FILE_VERSION},
      {"ProductName", "Morvidex QV"},
  };
  platform::system::RegisterVersionResource(std::move(resource));
}
