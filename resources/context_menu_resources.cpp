// The program's popup that the browser helper appends to the browser's
// context menu. Its items are the menu's own top level: the whole loaded
// menu becomes the popup.

#include "platform/ui/services/menu.h"
#include "resources/resource_menu.h"

void RegisterContextMenu() {
  using namespace platform::ui;
  MenuTemplate menu;
  menu.id = IDR_MORVIDEX_CONTEXT;
  menu.items = {
      MenuCommand("Recall Login/Pass (Ctrl+1)", ID_CONTEXT_RECALL),
      MenuCommand("Record Login/Pass (Ctrl+2)", ID_CONTEXT_RECORD),
      MenuSeparator(),
      MenuCommand("User Preferences...", ID_CONTEXT_PREFERENCES),
      // Enabled only once a logged-on user is found, as the popup opens.
      MenuCommand("Logout...", ID_CONTEXT_LOGOUT, MF_GRAYED),
      MenuSeparator(),
      MenuCommand("Global Options...", ID_CONTEXT_GLOBAL_OPTIONS),
      MenuCommand("Disable Morvidex", ID_CONTEXT_TOGGLE_DISABLED),
      MenuCommand("Create New User", ID_CONTEXT_NEW_USER),
      MenuSeparator(),
      MenuCommand("Help...", ID_CONTEXT_HELP),
      MenuCommand("About Morvidex...", ID_CONTEXT_ABOUT),
  };
  RegisterMenuResource(std::move(menu));
}
