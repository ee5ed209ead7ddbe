#pragma once
// Image lists: numbered images of one size, taken from icons and bitmaps
// (copies: the icon or bitmap may be destroyed afterwards). A list is owned
// by whoever created it; a control that shows it does not destroy it.

#include <vector>

#include "platform/ui/controls/image.h"

struct HIMAGELIST__;
using HIMAGELIST = HIMAGELIST__*;

using COLORREF = DWORD;
constexpr COLORREF CLR_NONE = 0xFFFFFFFFu;
constexpr COLORREF CLR_DEFAULT = 0xFF000000u;

constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR = 0x0000;
constexpr UINT ILC_COLORDDB = 0x00FE;
constexpr UINT ILC_COLOR4 = 0x0004;
constexpr UINT ILC_COLOR8 = 0x0008;
constexpr UINT ILC_COLOR16 = 0x0010;
constexpr UINT ILC_COLOR24 = 0x0018;
constexpr UINT ILC_COLOR32 = 0x0020;

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int cInitial, int cGrow);
BOOL ImageList_Destroy(HIMAGELIST himl);
int ImageList_GetImageCount(HIMAGELIST himl);
BOOL ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy);
// Replaces image i with the icon, or appends it when i is -1; the image's
// index, or -1.
int ImageList_ReplaceIcon(HIMAGELIST himl, int i, HICON hicon);
inline int ImageList_AddIcon(HIMAGELIST himl, HICON hicon) { return ImageList_ReplaceIcon(himl, -1, hicon); }
// Appends the images of a bitmap: as many as the list's width fits into the
// bitmap's width, at least one. The index of the first, or -1.
int ImageList_Add(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP hbmMask);
int ImageList_AddMasked(HIMAGELIST himl, HBITMAP hbmImage, COLORREF crMask);

namespace platform::ui {

// The images of a list in order; empty for a handle that is no list.
std::vector<ImageInfo> ImageListImages(HIMAGELIST list);
// Image lists not destroyed yet.
int ImageListCount();

}  // namespace platform::ui
