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
inline constexpr char kNotificationBare[] = "Morvidex Notification";
inline constexpr char kErrorBare[] = "Morvidex Error";
inline constexpr char kWarningBare[] = "Morvidex Warning";
inline constexpr char kQuestionBare[] = "Morvidex Question";
inline constexpr char kErrorBang[] = "Morvidex Error!";
inline constexpr char kErrorSpaced[] = "Morvidex Error !";
inline constexpr char kWarningSpaced[] = "Morvidex Warning !";
inline constexpr char kQuestionSpaced[] = "Morvidex Question !";
inline constexpr char kInformationSpaced[] = "Morvidex Information !";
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

// The refusals of the dialogs that take a login and a password.
namespace texts {
inline constexpr char kLoginEmpty[] = "Login field cannot be empty!";
inline constexpr char kPasswordEmpty[] = "Password field cannot be empty!";
inline constexpr char kPasswordTooLong[] = "User password cannot exceed 40 characters!";
inline constexpr char kPasswordsDiffer[] = "Passwords do not match...";
}  // namespace texts

// Texts of the commands and dialogs that log a user on and list the URL table.
namespace texts {
inline constexpr char kNotCertified[] = "Could not certify user!!!!";
inline constexpr char kNoLogonLog[] = "Info - User did not log on after 3 retries or canceled the logon screen!!!!\n";
inline constexpr char kNoDatabase[] = "Could not find Morvidex QV database !!!";
inline constexpr char kNoDatabaseLog[] = "Error - Could not find Morvidex QV database !!!\n";
inline constexpr char kUrlTableUnreadableLog[] =
    "Information - Could not read from Morvidex QV url table. Table either does not exist or user has no rights to "
    "access it\n";
inline constexpr char kUrlTableParseError[] = "Error while parsing Morvidex QV url database";
inline constexpr char kNoStoredUrls[] = "There are no urls currently stored in your Morvidex QV database!";
inline constexpr char kNoUrlsInTable[] = "It appears that there are no urls currently stored in your Morvidex url table!";
inline constexpr char kStoredDataDecodeError[] = "Failure while Morvidex attempted to decode stored data!";
inline constexpr char kNotCertifiedLog[] = "Error - Could not certify this user...\n";
inline constexpr char kUserSearchFailed[] = "Morvidex encountered an error and could not search user database...";
inline constexpr char kRegistryUnreadable[] = "Could not read from Registry !!";
inline constexpr char kRegistryEntryUnreadable[] = "Could not read entry from Registry !!";
inline constexpr char kTooManyUrlsSelected[] =
    "Too many urls selected. Please select fewer for Morvidex to process them without problems...";
}  // namespace texts
