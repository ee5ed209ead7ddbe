// The toolbar band's resources: the icons of its five buttons, its three
// drop-down menus, and the templates of the favorites manager and of the
// privacy statement.

#include "platform/ui/controls/button.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/image.h"
#include "platform/ui/controls/listbox.h"
#include "platform/ui/controls/static_control.h"
#include "platform/ui/services/dialog_resource.h"
#include "platform/ui/services/menu.h"
#include "platform/ui/services/messagebox.h"
#include "resources/resource_toolbar.h"
#include "resources/resources.h"

namespace {

using namespace platform::ui;

// DS_SETFONT says that the template names a font, so a dialog using this style must also set
// fontName and fontSize.
constexpr DWORD kModalFrame = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
// LBS_EXTENDEDSEL lets Shift and Ctrl select several urls at once, which the Select All and Clear
// Selection buttons rely on. LBS_NOINTEGRALHEIGHT keeps the height given in the template instead
// of cutting it to whole rows.
constexpr DWORD kUrlList =
    LBS_SORT | LBS_EXTENDEDSEL | LBS_NOTIFY | WS_VSCROLL | WS_BORDER | LBS_NOINTEGRALHEIGHT | WS_TABSTOP;

// Two lists side by side with the arrow buttons between them, in dialog units: the left list ends
// at 16 + 131 = 147, the buttons take 151 to 201, and the right list starts at 205. The group box
// leaves a margin of 7 on the right, as 7 + 349 = 356 of 363. Control ids need to be unique only
// within one dialog, so 227 can serve here and in the options dialog.
DialogTemplate ManageFavoritesDialog() {
  DialogTemplate t;
  t.id = IDD_MANAGEFAVORITESTAB;
  t.caption = "Manage Morvidex' Favorite Urls...";
  t.cx = 363;
  t.cy = 201;
  t.style = kModalFrame;
  t.fontName = "MS Sans Serif";
  t.fontSize = 8;
  t.items = {
      DefPushButton("OK", IDOK, 121, 172, 50, 16),
      PushButton("Cancel", IDCANCEL, 181, 172, 50, 16),
      ListBox(IDC_FAV_URLS, 16, 22, 131, 131, kUrlList),
      PushButton("Select All", IDC_FAV_URLS_SELECT_ALL, 19, 153, 50, 10),
      PushButton("Clear Selection", IDC_FAV_URLS_CLEAR, 77, 153, 57, 10),
      PushButton(" >> ", IDC_FAV_ADD, 151, 63, 50, 14),
      PushButton(" << ", IDC_FAV_REMOVE, 151, 114, 50, 14),
      ListBox(IDC_FAV_FAVORITES, 205, 22, 143, 131, kUrlList),
      PushButton("Select All", IDC_FAV_FAVORITES_SELECT_ALL, 216, 153, 50, 10),
      PushButton("Clear Selection", IDC_FAV_FAVORITES_CLEAR, 273, 153, 57, 10),
      GroupBox("", IDC_STATIC, 7, 7, 349, 187),
      CText("Add to Favorites", IDC_STATIC, 152, 45, 50, 17),
      LText("All Recorded Urls (Except favorites)", IDC_STATIC, 25, 14, 116, 8),
      LText("Favorite Urls", IDC_STATIC, 255, 14, 40, 8),
      CText("Remove From Favorites", IDC_STATIC, 149, 95, 52, 17),
  };
  return t;
}

// The statement's edit control is read-only and has no text in the template. The contact button is
// disabled and has no caption; it frames the "Contact Us" label, which lies inside it: 157 to 198
// within 149 to 201 across, 151 to 159 within 147 to 163 down. Move the two together. The label
// has an id of its own instead of IDC_STATIC, so that it can be told from the other static
// controls.
DialogTemplate SecurityStatementDialog() {
  DialogTemplate t;
  t.id = IDD_SECURITYSTATEMENT;
  t.caption = "Morvidex Privacy Statement";
  t.cx = 283;
  t.cy = 170;
  t.style = kModalFrame;
  t.fontName = "MS Sans Serif";
  t.fontSize = 8;
  t.items = {
      DefPushButton("OK", IDOK, 82, 147, 50, 16),
      EditText(IDC_PRIVACY_TEXT, 16, 17, 251, 120, ES_MULTILINE | ES_READONLY | WS_VSCROLL),
      GroupBox("", IDC_STATIC, 7, 7, 269, 137),
      PushButton("", IDC_PRIVACY_CONTACT_BUTTON, 149, 147, 52, 16, WS_DISABLED),
      LText("Contact Us", IDC_PRIVACY_CONTACT_LINK, 157, 151, 41, 8),
  };
  return t;
}

// A menu resource loads as a menu bar, while a drop-down needs a popup, so the commands sit in one
// submenu at position 0. Its caption is not seen when the submenu is opened on its own.
MenuTemplate AdvancedMenu() {
  return {.id = IDR_MENU_ADVANCED,
          .items = {MenuPopup("DummyPopup", {
                                                MenuCommand("User Preferences...", ID_ADV_PREFERENCES),
                                                MenuCommand("Logout ...", ID_ADV_LOGOUT),
                                                MenuSeparator(),
                                                MenuCommand("Global Options...", ID_ADV_OPTIONS),
                                                MenuCommand("Disable Morvidex", ID_ADV_DISABLE),
                                                MenuCommand("Create new user", ID_ADV_NEW_USER),
                                            })}};
}

// Nested like the Advanced menu: the commands are in the single submenu, not at the top level.
MenuTemplate HelpMenu() {
  return {.id = IDR_MENU_HELP,
          .items = {MenuPopup("DummyPopuphelp", {
                                                    MenuCommand("Privacy Statement", ID_HELP_PRIVACY),
                                                    MenuSeparator(),
                                                    MenuCommand("Index and Contents", ID_HELP_CONTENTS),
                                                    MenuCommand("Contact Us...", ID_HELP_CONTACT),
                                                    MenuSeparator(),
                                                    MenuCommand("About Morvidex QV", ID_HELP_ABOUT),
                                                })}};
}

// Holds only the fixed part of the menu. The items for the favorites are not in the template;
// their ids count up from ID_FAV_FIRST, so the third has 12, and the closing separator sets them
// off from the manager's command.
MenuTemplate FavoritesMenu() {
  return {.id = IDR_MENU_FAVORITES,
          .items = {MenuPopup("DummyNode", {
                                               MenuCommand("Manage Favorite Urls...", ID_FAV_MANAGE),
                                               MenuSeparator(),
                                           })}};
}

}  // namespace

// The images are registered by a description in words, not by picture data. A new icon, menu or
// dialog of the toolbar needs an id in resource_toolbar.h and a call here.
void RegisterToolbarResources() {
  RegisterImageResource(IDI_TOOLBAR_RECORD, "Record: a red dot over a form");
  RegisterImageResource(IDI_TOOLBAR_RECALL, "Recall: a key filling a form");
  RegisterImageResource(IDI_TOOLBAR_ADVANCED, "Advanced: a gear wheel");
  RegisterImageResource(IDI_TOOLBAR_FAVORITES, "Favorites: a yellow star");
  RegisterImageResource(IDI_TOOLBAR_HELP, "Help: a question mark");
  RegisterMenuResource(AdvancedMenu());
  RegisterMenuResource(HelpMenu());
  RegisterMenuResource(FavoritesMenu());
  RegisterDialogTemplate(ManageFavoritesDialog());
  RegisterDialogTemplate(SecurityStatementDialog());
}
