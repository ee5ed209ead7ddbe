#include "resources/resources.h"

#include <mutex>

void RegisterProgramResources() {
  static std::once_flag registered;
  std::call_once(registered, [] {
    RegisterDatabaseDialogs();
    RegisterFormsDialogs();
    RegisterExchangeDialogs();
    RegisterOptionsDialogs();
    RegisterToolbarResources();
    RegisterModuleVersion();
    RegisterModuleComponents();
  });
}
