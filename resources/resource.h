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
