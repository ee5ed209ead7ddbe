/*
 * Runs the registration functions behind one std::once_flag, so a concurrent caller returns only
 * after the first call has filled the tables.
 */
#include "resources/resources.h"

#include <mutex>

#include "resources/resource_menu.h"

void RegisterProgramResources() {
  static std::once_flag registered;
  std::call_once(registered, [] {
    RegisterDatabaseDialogs();
    RegisterFormsDialogs();
    RegisterExchangeDialogs();
    RegisterOptionsDialogs();
    RegisterContextMenu();
    RegisterToolbarResources();
    RegisterModuleVersion();
    RegisterModuleComponents();
  });
}
