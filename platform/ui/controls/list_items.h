#pragma once
// The items of list boxes and combo boxes. Both sort alike: without regard
// to case, a new item after the items equal to it.

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/windowing/window.h"

namespace platform::ui::detail {

struct ListItem {
  std::string text;
  LONG_PTR data = 0;
  bool selected = false;
};

class ItemList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  bool Valid(int index) const { return index >= 0 && index < Count(); }
  ListItem& At(int index) { return items_[static_cast<std::size_t>(index)]; }
  const ListItem& At(int index) const { return items_[static_cast<std::size_t>(index)]; }
  const std::vector<ListItem>& Items() const { return items_; }

  // Where a sorted list puts a new item.
  int SortedPosition(std::string_view text) const;
  // Inserts at index (Count() appends); returns the index.
  int Insert(int index, std::string text);
  void Erase(int index);
  void Clear() { items_.clear(); }
  // The first item after `start` (-1: from the top) equal to text without
  // regard to case, going round to `start`; -1 when none.
  int FindExact(int start, std::string_view text) const;
  // The same for an item that begins with text.
  int FindPrefix(int start, std::string_view text) const;

 private:
  int Find(int start, std::string_view text, bool prefix) const;
  std::vector<ListItem> items_;
};

// Copies an item's text into a caller's buffer as LB_GETTEXT does; returns
// the length, or -1 when there is no buffer.
LRESULT CopyItemText(const std::string& text, LPARAM buffer);

}  // namespace platform::ui::detail
