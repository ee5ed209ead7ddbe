#pragma once
// Texts that several parts of the credential store show or write, each
// defined once. A caption keeps the punctuation of the boxes that use it.

namespace captions {
inline constexpr char kError[] = "Morvidex Error...";
inline constexpr char kQuestion[] = "Morvidex Question...";
inline constexpr char kWarning[] = "Morvidex Warning...";
inline constexpr char kInformation[] = "Morvidex Information...";
inline constexpr char kWarningShort[] = "Morvidex Warning!";
inline constexpr char kInformationShort[] = "Morvidex Information";
inline constexpr char kNotification[] = "Morvidex Notification !";
}  // namespace captions

// A user's status in the user table.
inline constexpr char kStatusOn[] = "ON";
inline constexpr char kStatusOff[] = "OFF";
// The configuration's word for "no default user"; no login may be it.
inline constexpr char kNoUserWord[] = "none";

inline constexpr char kUserTableClearQuestion[] =
    "Would you like to clear the Morvidex Users Database and start over ?";
inline constexpr char kUserTableClearFailedLog[] = "Error - Could not apply changes to global database!\n";
inline constexpr char kLogonUpdateFailed[] = "Morvidex could not update user logon information...";
inline constexpr char kLogonUpdateFailedLog[] = "Error - Morvidex could not update user logon information...\n";
