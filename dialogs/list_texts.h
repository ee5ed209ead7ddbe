#pragma once
// What the stored-forms dialogs read of their list of URLs: item texts read
// whole (a stored URL may be longer than any fixed buffer, and a cut URL
// would be another record's key), the selection, and the URL as the small
// dialogs show it.

#include <string>
#include <vector>

#include "platform/base/win_types.h"

// The most selected items an action takes.
inline constexpr int kMaxSelectedUrls = 4500;

// The whole text of a list item; empty for an item that is not there.
std::string ListItemText(HWND list, int index);

// The selected indexes, ascending, at most kMaxSelectedUrls of them.
std::vector<int> SelectedListItems(HWND list);

// Clears the selection and puts the caret on the first item.
void ClearListSelection(HWND list);

// The URL shown in the modify and reveal dialogs: the text itself below 40
// characters, else its first 40 characters and "...".
std::string ShortenedUrl(const std::string& url);
