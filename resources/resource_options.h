#pragma once
// Resource ids of the options, change-password and about dialogs and of the
// product picture.

// Dialogs.
inline constexpr int IDD_CHANGEUSERSPASSWD = 110;
inline constexpr int IDD_GLOBALSETTINGS = 126;
inline constexpr int IDD_ABOUTMORVIDEX = 212;

// Bitmaps.
inline constexpr int IDB_PRODUCT_PICTURE = 277;

// Controls of the options dialog.
inline constexpr int IDC_OPTIONS_CLEAR_LOG = 227;
inline constexpr int IDC_OPTIONS_DEFAULT_USER = 236;
inline constexpr int IDC_OPTIONS_SINGLE_USER = 237;
inline constexpr int IDC_OPTIONS_HOURS = 238;
inline constexpr int IDC_OPTIONS_MINUTES = 239;
inline constexpr int IDC_OPTIONS_DISABLE_MORVIDEX = 242;
inline constexpr int IDC_OPTIONS_VIEW_LOG = 243;
inline constexpr int IDC_OPTIONS_DISABLE_CONTEXT = 244;

// Controls of the change-password dialog.
inline constexpr int IDC_PASSWD_NEW = 202;
inline constexpr int IDC_PASSWD_VERIFY = 203;
inline constexpr int IDC_PASSWD_OLD = 204;

// Controls of the about dialog.
inline constexpr int IDC_ABOUT_TITLE = 201;
inline constexpr int IDC_ABOUT_VERSION = 202;
inline constexpr int IDC_ABOUT_AUTHOR = 234;
inline constexpr int IDC_ABOUT_WEBSITE = 235;
inline constexpr int IDC_ABOUT_EMAIL = 236;
