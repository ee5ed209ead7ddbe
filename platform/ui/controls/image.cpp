/*
 * Keeps a table of image resources and gives out numbered handles for the icons and bitmaps loaded
 * from it. RegisterImageResource fills the table; LoadImageA finds an entry there, settles the
 * size and stores a description under a handle, which DescribeIcon and DescribeBitmap read back.
 * DestroyIcon and DeleteObject both go through Free. All of them share the one Images object
 * behind I().
 */
#include "platform/ui/controls/image.h"

#include <cstdint>
#include <map>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "platform/ui/services/dialog.h"

namespace platform::ui {
namespace {

constexpr int kDefaultIconSize = 32;
constexpr int kDefaultBitmapSize = 16;

struct Handle {
  ImageInfo info;
  bool shared = false;
};

using ResourceKey = std::tuple<HINSTANCE, ImageKind, int>;
using SharedKey = std::tuple<HINSTANCE, ImageKind, int, int, int>;

struct Images {
  // Own resources are kept under nullptr.
  std::map<ResourceKey, std::shared_ptr<const ImageResource>> resources;
  std::unordered_map<std::uintptr_t, Handle> handles;
  // Points into handles. Entries cannot go stale, because Free leaves shared handles in place.
  std::map<SharedKey, std::uintptr_t> shared;
  // Only grows, by 4 for each new handle, so the value of a destroyed handle is not given out
  // again and looking it up fails.
  std::uintptr_t nextHandle = 0x30004;
};

// Built on the first call, so images can be registered even while other static objects are being
// constructed.
Images& I() {
  static Images images;
  return images;
}

// Turns a module into its table key: a foreign module stands for itself, anything else becomes
// nullptr, the key of the program's own images.
HINSTANCE TableModule(HINSTANCE module) { return detail::IsForeignModule(module) ? module : nullptr; }

// The kind must match too, so DestroyIcon cannot free a bitmap, nor DeleteObject an icon.
const Handle* FindHandle(const void* h, ImageKind kind) {
  auto it = I().handles.find(reinterpret_cast<std::uintptr_t>(h));
  if (it == I().handles.end() || it->second.info.kind != kind) return nullptr;
  return &it->second;
}

bool Free(const void* h, ImageKind kind) {
  const Handle* handle = FindHandle(h, kind);
  if (handle == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // A shared image stays for every caller that holds it.
  if (!handle->shared) I().handles.erase(reinterpret_cast<std::uintptr_t>(h));
  return true;
}

}  // namespace

void RegisterImageResource(int id, std::string description, ImageKind kind, int cx, int cy) {
  RegisterImageResource(nullptr, id, std::move(description), kind, cx, cy);
}

void RegisterImageResource(HINSTANCE module, int id, std::string description, ImageKind kind, int cx, int cy) {
  if (module != nullptr) detail::MarkForeignModule(module);
  auto image = std::make_shared<ImageResource>();
  image->id = id;
  image->kind = kind;
  image->description = std::move(description);
  // Each side falls back separately: an icon registered with cx 0 and cy 48 becomes 32 by 48.
  const int size = kind == ImageKind::kIcon ? kDefaultIconSize : kDefaultBitmapSize;
  image->cx = cx > 0 ? cx : size;
  image->cy = cy > 0 ? cy : size;
  // Replaces an earlier entry, but handles already loaded keep their own copy of the old
  // description and size.
  I().resources[{module, kind, id}] = std::move(image);
}

std::shared_ptr<const ImageResource> FindImageResource(HINSTANCE module, int id, ImageKind kind) {
  auto& resources = I().resources;
  // A loaded module's own images come before the program's.
  if (module != nullptr) {
    if (auto own = resources.find({module, kind, id}); own != resources.end()) return own->second;
  }
  // For a foreign module this is the same key again, so it does not fall back to the program's
  // images.
  auto it = resources.find({TableModule(module), kind, id});
  return it != resources.end() ? it->second : nullptr;
}

// The pointer leads into the handle table. Loading more images does not move the entry, but
// destroying the icon ends it.
const ImageInfo* DescribeIcon(HICON icon) {
  const Handle* h = FindHandle(icon, ImageKind::kIcon);
  return h != nullptr ? &h->info : nullptr;
}

const ImageInfo* DescribeBitmap(HBITMAP bitmap) {
  const Handle* h = FindHandle(bitmap, ImageKind::kBitmap);
  return h != nullptr ? &h->info : nullptr;
}

int ImageHandleCount() {
  int n = 0;
  for (const auto& [key, handle] : I().handles) {
    if (!handle.shared) ++n;
  }
  return n;
}

}  // namespace platform::ui

using platform::ui::ImageKind;

HANDLE LoadImageA(HINSTANCE hInst, LPCSTR name, UINT type, int cx, int cy, UINT fuLoad) {
  if (type != IMAGE_ICON && type != IMAGE_BITMAP) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Only integer ids made with MAKEINTRESOURCE are accepted; names given as strings are refused
  // like files.
  if ((fuLoad & LR_LOADFROMFILE) || name == nullptr || !IS_INTRESOURCE(name)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  const ImageKind kind = type == IMAGE_ICON ? ImageKind::kIcon : ImageKind::kBitmap;
  const int id = static_cast<int>(reinterpret_cast<std::uintptr_t>(name));
  auto resource = platform::ui::FindImageResource(hInst, id, kind);
  if (!resource) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  // Sizes are settled in two steps. An icon asked for as 16 by 0 with LR_DEFAULTSIZE keeps 16 and
  // takes the system height; whatever is still not positive afterwards takes the resource's own
  // size.
  if (kind == ImageKind::kIcon && (fuLoad & LR_DEFAULTSIZE)) {
    if (cx == 0) cx = GetSystemMetrics(SM_CXICON);
    if (cy == 0) cy = GetSystemMetrics(SM_CYICON);
  }
  if (cx <= 0) cx = resource->cx;
  if (cy <= 0) cy = resource->cy;

  auto& images = platform::ui::I();
  const bool shared = (fuLoad & LR_SHARED) != 0;
  // Built only after the sizes are final, so asking for 0 by 0 and asking outright for the size it
  // resolves to share one handle.
  const platform::ui::SharedKey key{platform::ui::TableModule(hInst), kind, id, cx, cy};
  if (shared) {
    auto it = images.shared.find(key);
    if (it != images.shared.end()) return reinterpret_cast<HANDLE>(it->second);
  }
  const std::uintptr_t h = images.nextHandle;
  images.nextHandle += 4;
  platform::ui::Handle& handle = images.handles[h];
  handle.info.resourceId = id;
  handle.info.kind = kind;
  handle.info.description = resource->description;
  handle.info.cx = cx;
  handle.info.cy = cy;
  handle.shared = shared;
  if (shared) images.shared[key] = h;
  return reinterpret_cast<HANDLE>(h);
}

HICON LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName) {
  return static_cast<HICON>(static_cast<void*>(
      LoadImageA(hInstance, lpIconName, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED)));
}

HBITMAP LoadBitmapA(HINSTANCE hInstance, LPCSTR lpBitmapName) {
  return static_cast<HBITMAP>(static_cast<void*>(LoadImageA(hInstance, lpBitmapName, IMAGE_BITMAP, 0, 0, 0)));
}

BOOL DestroyIcon(HICON hIcon) { return platform::ui::Free(hIcon, ImageKind::kIcon) ? TRUE : FALSE; }

BOOL DeleteObject(HGDIOBJ ho) { return platform::ui::Free(ho, ImageKind::kBitmap) ? TRUE : FALSE; }
