/*
 * Reads item texts and the selection out of a list box by window messages, and cuts a URL to a
 * displayable length. Nothing is kept between calls, and a failed message yields an empty result
 * rather than an error code.
 */
#include "dialogs/list_texts.h"

#include "platform/base/visible_text.h"
#include "platform/ui/controls/listbox.h"
#include "platform/ui/winuser.h"

namespace {

constexpr std::size_t kShownUrlCharacters = 40;

}  // namespace

std::string ListItemText(HWND list, int index) {
  const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length == LB_ERR || length < 0) return std::string();
  // LB_GETTEXT copies the whole item, however long, and its NUL.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  const LRESULT copied =
      SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  if (copied == LB_ERR || copied < 0) return std::string();
  text.resize(static_cast<std::size_t>(copied));
  return text;
}

std::vector<int> SelectedListItems(HWND list) {
  std::vector<int> indexes(kMaxSelectedUrls);
  const LRESULT n = SendMessageA(list, LB_GETSELITEMS, static_cast<WPARAM>(kMaxSelectedUrls),
                                 reinterpret_cast<LPARAM>(indexes.data()));
  // LB_ERR is negative, which a single-selection list box returns, so it ends as an empty vector
  // just like no selection.
  indexes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return indexes;
}

void ClearListSelection(HWND list) {
  // Index -1 applies the change to all items of a multiple-selection list box at once.
  SendMessageA(list, LB_SETSEL, FALSE, -1);
  SendMessageA(list, LB_SETCARETINDEX, 0, 0);
}

std::string ShortenedUrl(const std::string& url) {
  // Counted in characters, so that a character is never cut in two.
  const std::vector<std::string> characters = platform::CodePoints(url);
  // A text of 39 characters comes back unchanged; one of exactly 40 keeps all its characters and
  // still gets the dots.
  if (characters.size() < kShownUrlCharacters) return url;
  std::string shown;
  for (std::size_t i = 0; i < kShownUrlCharacters; ++i) shown += characters[i];
  return shown + "...";
}
