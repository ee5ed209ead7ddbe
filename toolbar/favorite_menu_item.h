#pragma once
// One favorite of the open Favorites menu: the stored URL, whole, the text
// its item shows and the item's command id.

#include <string>

struct CFavoriteMenuItem {
  std::string m_szUrl;
  std::string m_szDisplayText;  // as built, before '&' is doubled for the menu
  int m_nCommandId = 0;
  // Only a web address without control characters is ever opened.
  bool m_bNavigable = false;
};

// The text of a favorite's item: long URLs shortened with "...", short
// "http://" ones without their scheme.
std::string FavoriteItemText(const std::string& url);

// Whether the Favorites menu may open url: "http://" or "https://" in any
// case, and no control characters.
bool IsNavigableFavorite(const std::string& url);
