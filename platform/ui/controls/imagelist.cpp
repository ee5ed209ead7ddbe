/*
 * Keeps image lists in a table by handle number, each with one image size and an ordered row of
 * image descriptions. ImageList_ReplaceIcon and ImageList_Add look up the source handle, copy its
 * description and overwrite the size with the list's, so nothing refers back to the source. Handle
 * lookups go through Get, whose nullptr becomes each caller's failure or empty result.
 */
#include "platform/ui/controls/imagelist.h"

#include <cstdint>
#include <unordered_map>

namespace platform::ui {
namespace {

struct ImageList {
  int cx = 0;
  int cy = 0;
  UINT flags = 0;
  std::vector<ImageInfo> images;
};

struct Lists {
  std::unordered_map<std::uintptr_t, ImageList> lists;
  std::uintptr_t nextHandle = 0x40004;
};

Lists& L() {
  static Lists lists;
  return lists;
}

// The pointer stays good while other lists are created, but not after this list is destroyed.
ImageList* Get(HIMAGELIST h) {
  auto it = L().lists.find(reinterpret_cast<std::uintptr_t>(h));
  return it != L().lists.end() ? &it->second : nullptr;
}

}  // namespace

std::vector<ImageInfo> ImageListImages(HIMAGELIST list) {
  const ImageList* l = Get(list);
  return l != nullptr ? l->images : std::vector<ImageInfo>{};
}

int ImageListCount() { return static_cast<int>(L().lists.size()); }

}  // namespace platform::ui

using platform::ui::ImageInfo;

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int cInitial, int cGrow) {
  (void)cInitial;
  (void)cGrow;
  // ImageList_Add divides by the list's width, so a list of zero width must not come into being.
  if (cx <= 0 || cy <= 0) return nullptr;
  auto& lists = platform::ui::L();
  const std::uintptr_t h = lists.nextHandle;
  lists.nextHandle += 4;
  platform::ui::ImageList& list = lists.lists[h];
  list.cx = cx;
  list.cy = cy;
  list.flags = flags;
  return reinterpret_cast<HIMAGELIST>(h);
}

BOOL ImageList_Destroy(HIMAGELIST himl) {
  return platform::ui::L().lists.erase(reinterpret_cast<std::uintptr_t>(himl)) != 0 ? TRUE : FALSE;
}

int ImageList_GetImageCount(HIMAGELIST himl) {
  const platform::ui::ImageList* list = platform::ui::Get(himl);
  return list != nullptr ? static_cast<int>(list->images.size()) : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy) {
  const platform::ui::ImageList* list = platform::ui::Get(himl);
  if (list == nullptr || cx == nullptr || cy == nullptr) return FALSE;
  *cx = list->cx;
  *cy = list->cy;
  return TRUE;
}

int ImageList_ReplaceIcon(HIMAGELIST himl, int i, HICON hicon) {
  platform::ui::ImageList* list = platform::ui::Get(himl);
  const ImageInfo* icon = platform::ui::DescribeIcon(hicon);
  // Only -1 appends. A list of 3 images takes -1 to 2; an index of 3 is refused.
  if (list == nullptr || icon == nullptr || i < -1 || i >= static_cast<int>(list->images.size())) return -1;
  ImageInfo image = *icon;
  image.cx = list->cx;
  image.cy = list->cy;
  if (i == -1) {
    list->images.push_back(image);
    return static_cast<int>(list->images.size()) - 1;
  }
  list->images[static_cast<std::size_t>(i)] = image;
  return i;
}

int ImageList_Add(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP hbmMask) {
  (void)hbmMask;
  platform::ui::ImageList* list = platform::ui::Get(himl);
  const ImageInfo* bitmap = platform::ui::DescribeBitmap(hbmImage);
  if (list == nullptr || bitmap == nullptr) return -1;
  const int first = static_cast<int>(list->images.size());
  // Only widths count: a bitmap 50 wide in a list 16 wide gives 3 images and the last 2 columns
  // are dropped, while one 10 wide still gives 1.
  const int count = bitmap->cx >= list->cx ? bitmap->cx / list->cx : 1;
  for (int part = 0; part < count; ++part) {
    ImageInfo image = *bitmap;
    image.cx = list->cx;
    image.cy = list->cy;
    image.part = part;
    list->images.push_back(image);
  }
  // A list of 2 images that gains 3 returns 2, and the new ones are at 2, 3 and 4.
  return first;
}

int ImageList_AddMasked(HIMAGELIST himl, HBITMAP hbmImage, COLORREF crMask) {
  (void)crMask;
  return ImageList_Add(himl, hbmImage, nullptr);
}
