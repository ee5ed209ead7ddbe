#pragma once
// Resource ids of the stored-forms dialogs (the list, modify, reveal) and of
// the user preferences dialog, with their controls.

// Dialogs.
inline constexpr int IDD_URLSRECORDEDVIEW = 108;
inline constexpr int IDD_MODIFYURLFRM = 111;
inline constexpr int IDD_REVEALPASSWD = 133;
inline constexpr int IDD_SETMYPROFILE = 217;

// The stored-forms dialog.
inline constexpr int IDC_FORMS_LIST = 202;
inline constexpr int IDC_FORMS_SELECT_ALL = 216;
inline constexpr int IDC_FORMS_CLEAR_SELECTION = 218;
inline constexpr int IDC_FORMS_MODIFY = 233;
inline constexpr int IDC_FORMS_EXPORT = 226;
inline constexpr int IDC_FORMS_REVEAL = 232;
inline constexpr int IDC_FORMS_DELETE = 231;

// The modify dialog.
inline constexpr int IDC_MODIFY_URL = 207;
inline constexpr int IDC_MODIFY_LOGIN = 231;
inline constexpr int IDC_MODIFY_PASSWORD = 232;

// The reveal dialog.
inline constexpr int IDC_REVEAL_URL = 259;
inline constexpr int IDC_REVEAL_LOGIN = 260;
inline constexpr int IDC_REVEAL_PASSWORD = 261;
inline constexpr int IDC_UNHIDE_INFO = 262;
inline constexpr int IDC_NEXT_URL = 263;

// The user preferences dialog.
inline constexpr int IDC_PROFILE_AUTO_SUBMIT = 209;
inline constexpr int IDC_PROFILE_NEVER_EXPIRES = 211;
inline constexpr int IDC_PROFILE_SMART_URLS = 210;
inline constexpr int IDC_PROFILE_AUTO_RECALL = 213;
inline constexpr int IDC_PROFILE_NO_SMART_QUESTION = 249;
inline constexpr int IDC_PROFILE_AUTO_RECORD = 250;
inline constexpr int IDC_PROFILE_RESTORE_DEFAULTS = 227;
inline constexpr int IDC_PROFILE_IMPORT = 216;
inline constexpr int IDC_PROFILE_IMPORT_PATH = 202;
inline constexpr int IDC_PROFILE_EXPORT = 218;
inline constexpr int IDC_PROFILE_EXPORT_PATH = 214;
inline constexpr int IDC_PROFILE_MANAGE_FORMS = 230;
inline constexpr int IDC_PROFILE_CHANGE_PASSWORD = 228;
inline constexpr int IDC_PROFILE_APPLY = 221;
