#pragma once
// Icons and bitmaps from image resources. Nothing is drawn: a handle stands
// for what a person would be shown, the resource with its description, at
// the size it was loaded in. Image resources live in a table by (module,
// kind, id) as menus and dialogs do.
//
//   RegisterImageResource(263, "Record: a red dot");
//   HICON icon = static_cast<HICON>(LoadImageA(module, MAKEINTRESOURCEA(263), IMAGE_ICON, 16, 16, 0));

#include <memory>
#include <string>

#include "platform/ui/services/library.h"
#include "platform/ui/controls/static_control.h"
#include "platform/ui/windowing/window.h"

// IMAGE_BITMAP and IMAGE_ICON come with the static control.
constexpr WPARAM IMAGE_CURSOR = 2;

constexpr UINT LR_DEFAULTCOLOR = 0x0000;
constexpr UINT LR_MONOCHROME = 0x0001;
constexpr UINT LR_LOADFROMFILE = 0x0010;
constexpr UINT LR_LOADTRANSPARENT = 0x0020;
constexpr UINT LR_DEFAULTSIZE = 0x0040;
constexpr UINT LR_VGACOLOR = 0x0080;
constexpr UINT LR_LOADMAP3DCOLORS = 0x1000;
constexpr UINT LR_CREATEDIBSECTION = 0x2000;
constexpr UINT LR_SHARED = 0x8000;

using HGDIOBJ = void*;

// An icon resource comes in any size asked for; cx and cy 0 take the
// system size with LR_DEFAULTSIZE, else the resource's own. A bitmap keeps
// its own size unless one is given. LR_SHARED gives the same handle for the
// same image each time, which is never destroyed. Files and cursors are not
// loaded (nullptr).
HANDLE LoadImageA(HINSTANCE hInst, LPCSTR name, UINT type, int cx, int cy, UINT fuLoad);
// A shared icon of the system size.
HICON LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName);
HBITMAP LoadBitmapA(HINSTANCE hInstance, LPCSTR lpBitmapName);
BOOL DestroyIcon(HICON hIcon);
// Frees a bitmap; no other kind of object exists here.
BOOL DeleteObject(HGDIOBJ ho);

namespace platform::ui {

enum class ImageKind { kIcon, kBitmap };

struct ImageResource {
  int id = 0;
  ImageKind kind = ImageKind::kIcon;
  std::string description;
  int cx = 0;  // its own size; 0 for the default (32 for icons, 16 for bitmaps)
  int cy = 0;
};

// Adds an image to the resources of this program image, replacing one of
// the same kind and id.
void RegisterImageResource(int id, std::string description, ImageKind kind = ImageKind::kIcon, int cx = 0,
                           int cy = 0);
// Adds an image to the resources of another module.
void RegisterImageResource(HINSTANCE module, int id, std::string description, ImageKind kind = ImageKind::kIcon,
                           int cx = 0, int cy = 0);
std::shared_ptr<const ImageResource> FindImageResource(HINSTANCE module, int id, ImageKind kind);

// What an image shows.
struct ImageInfo {
  int resourceId = 0;
  ImageKind kind = ImageKind::kIcon;
  std::string description;
  int cx = 0;
  int cy = 0;
  int part = 0;  // in an image list: which image of a bitmap strip
};

// The image of an icon or bitmap handle; nullptr for one that is not (or no
// longer) valid.
const ImageInfo* DescribeIcon(HICON icon);
const ImageInfo* DescribeBitmap(HBITMAP bitmap);
// Icons and bitmaps loaded and not destroyed yet, shared ones not counted.
int ImageHandleCount();

}  // namespace platform::ui
