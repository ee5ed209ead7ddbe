/*
 * Holds the ordering, searching and text copying behind the item lists. Insert and Erase trust
 * their index, so callers check it first; the searches accept any start.
 */
#include "platform/ui/controls/list_items.h"

#include <cstring>

#include "platform/base/strings.h"

namespace platform::ui::detail {

// Needs items already in order. With "apple", "Pear", "plum", the text "pear" gets 2, just after
// its equal.
int ItemList::SortedPosition(std::string_view text) const {
  int i = 0;
  while (i < Count() && platform::CompareIgnoreCase(At(i).text, text) <= 0) ++i;
  return i;
}

int ItemList::Insert(int index, std::string text) {
  ListItem item;
  item.text = std::move(text);
  items_.insert(items_.begin() + index, std::move(item));
  return index;
}

void ItemList::Erase(int index) { items_.erase(items_.begin() + index); }

int ItemList::Find(int start, std::string_view text, bool prefix) const {
  const int n = Count();
  if (n == 0) return -1;
  if (start < -1 || start >= n) start = -1;
  // With 4 items and start 2 the order is 3, 0, 1, 2, so the start item is tried last.
  for (int step = 1; step <= n; ++step) {
    const int i = (start + step) % n;
    const std::string& item = At(i).text;
    const bool match = prefix ? (item.size() >= text.size() &&
                                 platform::EqualsIgnoreCase(std::string_view(item).substr(0, text.size()), text))
                              : platform::EqualsIgnoreCase(item, text);
    if (match) return i;
  }
  return -1;
}

int ItemList::FindExact(int start, std::string_view text) const { return Find(start, text, false); }
int ItemList::FindPrefix(int start, std::string_view text) const { return Find(start, text, true); }

// The buffer must hold the text and its terminator; no capacity is passed in.
LRESULT CopyItemText(const std::string& text, LPARAM buffer) {
  if (buffer == 0) return -1;
  char* out = reinterpret_cast<char*>(buffer);
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  return static_cast<LRESULT>(text.size());
}

}  // namespace platform::ui::detail
