#pragma once
// Resource ids of the toolbar band: its button icons, its three drop-down
// menus with their commands, and the favorites and privacy dialogs.

// Dialogs.
inline constexpr int IDD_MANAGEFAVORITESTAB = 131;
inline constexpr int IDD_SECURITYSTATEMENT = 132;

// Menus: Advanced..., Help..., Favorites....
inline constexpr int IDR_MENU_ADVANCED = 231;
inline constexpr int IDR_MENU_HELP = 232;
inline constexpr int IDR_MENU_FAVORITES = 261;

// Icons of the buttons.
inline constexpr int IDI_TOOLBAR_RECORD = 263;
inline constexpr int IDI_TOOLBAR_RECALL = 264;
inline constexpr int IDI_TOOLBAR_HELP = 269;
inline constexpr int IDI_TOOLBAR_ADVANCED = 270;
inline constexpr int IDI_TOOLBAR_FAVORITES = 271;

// Button command ids.
inline constexpr int IDC_TB_RECALL = 112;
inline constexpr int IDC_TB_RECORD = 113;
inline constexpr int IDC_TB_ADVANCED = 123;
inline constexpr int IDC_TB_HELP = 125;
inline constexpr int IDC_TB_FAVORITES = 130;

// Advanced... menu.
inline constexpr unsigned ID_ADV_DISABLE = 32780;
inline constexpr unsigned ID_ADV_NEW_USER = 32781;
inline constexpr unsigned ID_ADV_PREFERENCES = 32782;
inline constexpr unsigned ID_ADV_LOGOUT = 32783;
inline constexpr unsigned ID_ADV_OPTIONS = 32786;
// Help... menu.
inline constexpr unsigned ID_HELP_CONTENTS = 32784;
inline constexpr unsigned ID_HELP_ABOUT = 32785;
inline constexpr unsigned ID_HELP_PRIVACY = 32793;
inline constexpr unsigned ID_HELP_CONTACT = 32794;
// Favorites... menu: the manager, then one item per favorite from the
// first id up.
inline constexpr unsigned ID_FAV_MANAGE = 32792;
inline constexpr unsigned ID_FAV_FIRST = 10;

// Controls of the favorites manager.
inline constexpr int IDC_FAV_URLS = 251;
inline constexpr int IDC_FAV_ADD = 252;
inline constexpr int IDC_FAV_FAVORITES = 253;
inline constexpr int IDC_FAV_REMOVE = 254;
inline constexpr int IDC_FAV_URLS_SELECT_ALL = 255;
inline constexpr int IDC_FAV_URLS_CLEAR = 227;
inline constexpr int IDC_FAV_FAVORITES_SELECT_ALL = 228;
inline constexpr int IDC_FAV_FAVORITES_CLEAR = 229;

// Controls of the privacy statement.
inline constexpr int IDC_PRIVACY_TEXT = 256;
inline constexpr int IDC_PRIVACY_CONTACT_BUTTON = 257;
inline constexpr int IDC_PRIVACY_CONTACT_LINK = 258;
