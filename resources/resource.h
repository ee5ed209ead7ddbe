#pragma once
// Resource ids of the program's dialogs and their controls.

// Dialogs.
inline constexpr int IDD_GREPGLOBALIDENTITY = 9;
inline constexpr int IDD_REGISTERGLOBALID = 216;

// Controls of the logon and new-user dialogs.
inline constexpr int IDC_GLOBAL_LOGIN = 202;
inline constexpr int IDC_GLOBAL_PASSWORD = 203;
inline constexpr int IDC_GLOBAL_LOGIN_LABEL = 204;
inline constexpr int IDC_GLOBAL_PASSWORD_LABEL = 205;
inline constexpr int IDC_NEW_PASSWORD = 206;
inline constexpr int IDC_NEW_PASSWORD_VERIFY = 207;

// Dialogs of the exchange file.
inline constexpr int IDD_EXPORTIFPASSWDPROTECT = 105;
inline constexpr int IDD_IMPORTPASSWDAUTH = 106;
inline constexpr int IDD_IMPORTUPDATE = 107;

// Controls of the export preferences dialog.
inline constexpr int IDC_EXPORT_PROTECT = 225;
inline constexpr int IDC_EXPORT_PASSWORD = 202;
inline constexpr int IDC_EXPORT_PASSWORD_VERIFY = 214;
// Control of the import password dialog.
inline constexpr int IDC_IMPORT_PASSWORD = 202;
// Controls of the update question.
inline constexpr int IDC_UPDATE_URL = 202;
inline constexpr int IDC_UPDATE_NOTE = 214;
inline constexpr int IDC_UPDATE_YES_TO_ALL = 226;
