#pragma once
// The account of the machine that is logged on, and the time of its logon,
// as the registry's HKEY_USERS presents them.

#include "platform/base/win_types.h"
#include "platform/registry/registry.h"

// accountName: a buffer of 4500 that the caller cleared; it receives the
// account's name, "*Nobody*" when no account has a logon time, and stays
// empty when HKEY_USERS cannot be opened. logonTime (local) is written only
// when some account's logon time was found.
void FindLoggedOnWindowsUser(char* accountName, SYSTEMTIME& logonTime);

// The local logon time of the account whose key under HKEY_USERS is
// subKeyName; false (logonTime untouched) when it has none.
bool GetUserLogonTime(HKEY usersKey, const char* subKeyName, SYSTEMTIME& logonTime);

inline constexpr char kNobody[] = "*Nobody*";
