#include "platform/ui/services/dialog_resource.h"

#include <map>
#include <utility>

#include "platform/system/module_loader.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/listbox.h"
#include "platform/ui/controls/static_control.h"

namespace platform::ui {
namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

DialogItemTemplate Item(std::string text, int id, const char* className, DWORD style, int x, int y, int cx, int cy) {
  DialogItemTemplate item;
  item.id = id;
  item.className = className;
  item.text = std::move(text);
  item.x = x;
  item.y = y;
  item.cx = cx;
  item.cy = cy;
  // Bits are only added here, so a button or static type passed in style mixes with the default
  // type instead of replacing it; Control starts without one.
  item.style = kChild | style;
  return item;
}

using Table = std::map<std::pair<HINSTANCE, int>, std::shared_ptr<const DialogTemplate>>;

struct Resources {
  std::map<int, std::shared_ptr<const DialogTemplate>> own;
  Table foreign;
  HINSTANCE resourceModule = nullptr;
};

// Built on first use, so registrations made during static initialisation in other source files
// find the tables ready.
Resources& R() {
  static Resources resources;
  return resources;
}

}  // namespace

DialogItemTemplate PushButton(std::string text, int id, int x, int y, int cx, int cy, DWORD style) {
  return Item(std::move(text), id, WC_BUTTONA, BS_PUSHBUTTON | WS_TABSTOP | style, x, y, cx, cy);
}

DialogItemTemplate DefPushButton(std::string text, int id, int x, int y, int cx, int cy, DWORD style) {
  return Item(std::move(text), id, WC_BUTTONA, BS_DEFPUSHBUTTON | WS_TABSTOP | style, x, y, cx, cy);
}

DialogItemTemplate AutoCheckBox(std::string text, int id, int x, int y, int cx, int cy, DWORD style) {
  return Item(std::move(text), id, WC_BUTTONA, BS_AUTOCHECKBOX | WS_TABSTOP | style, x, y, cx, cy);
}

DialogItemTemplate GroupBox(std::string text, int id, int x, int y, int cx, int cy, DWORD style) {
  return Item(std::move(text), id, WC_BUTTONA, BS_GROUPBOX | style, x, y, cx, cy);
}

DialogItemTemplate EditText(int id, int x, int y, int cx, int cy, DWORD style) {
  return Item("", id, WC_EDITA, ES_LEFT | WS_BORDER | WS_TABSTOP | style, x, y, cx, cy);
}

DialogItemTemplate LText(std::string text, int id, int x, int y, int cx, int cy, DWORD style) {
  return Item(std::move(text), id, WC_STATICA, SS_LEFT | WS_GROUP | style, x, y, cx, cy);
}

DialogItemTemplate RText(std::string text, int id, int x, int y, int cx, int cy, DWORD style) {
  return Item(std::move(text), id, WC_STATICA, SS_RIGHT | WS_GROUP | style, x, y, cx, cy);
}

DialogItemTemplate CText(std::string text, int id, int x, int y, int cx, int cy, DWORD style) {
  return Item(std::move(text), id, WC_STATICA, SS_CENTER | WS_GROUP | style, x, y, cx, cy);
}

// WS_TABSTOP is not a default here; a list that Tab should reach needs it in style.
DialogItemTemplate ListBox(int id, int x, int y, int cx, int cy, DWORD style) {
  return Item("", id, WC_LISTBOXA, LBS_NOTIFY | WS_BORDER | style, x, y, cx, cy);
}

DialogItemTemplate ComboBox(int id, int x, int y, int cx, int cy, DWORD style) {
  return Item("", id, WC_COMBOBOXA, WS_TABSTOP | style, x, y, cx, cy);
}

DialogItemTemplate Bitmap(int imageId, int id, int x, int y, int cx, int cy, DWORD style) {
  DialogItemTemplate item = Item("", id, WC_STATICA, SS_BITMAP | style, x, y, cx, cy);
  item.imageId = imageId;
  return item;
}

DialogItemTemplate Control(std::string text, int id, std::string className, DWORD style, int x, int y, int cx,
                           int cy, DWORD exStyle) {
  DialogItemTemplate item = Item(std::move(text), id, "", style, x, y, cx, cy);
  item.className = std::move(className);
  item.exStyle = exStyle;
  return item;
}

void RegisterDialogTemplate(DialogTemplate tmpl) {
  const int id = tmpl.id;
  // Replacing an entry drops only the table's reference, so a caller still holding the old
  // template keeps it alive and unchanged.
  R().own[id] = std::make_shared<const DialogTemplate>(std::move(tmpl));
}

void RegisterDialogTemplate(HINSTANCE module, DialogTemplate tmpl) {
  if (module == nullptr) {
    RegisterDialogTemplate(std::move(tmpl));
    return;
  }
  const int id = tmpl.id;
  R().foreign[{module, id}] = std::make_shared<const DialogTemplate>(std::move(tmpl));
}

std::vector<int> DialogTemplateIds() {
  std::vector<int> ids;
  for (const auto& [id, tmpl] : R().own) ids.push_back(id);
  return ids;
}

std::shared_ptr<const DialogTemplate> FindDialogTemplate(HINSTANCE module, int id) {
  Resources& r = R();
  if (auto it = r.foreign.find({module, id}); it != r.foreign.end()) return it->second;
  // A loaded module finds the program's templates beside its own.
  bool foreignModule = false;
  for (const auto& [key, tmpl] : r.foreign) {
    if (key.first == module) {
      foreignModule = !platform::system::IsLoadedModule(module);
      break;
    }
  }
  if (foreignModule) return nullptr;
  auto it = r.own.find(id);
  return it != r.own.end() ? it->second : nullptr;
}

void SetResourceModule(HINSTANCE module) { R().resourceModule = module; }
HINSTANCE ResourceModule() { return R().resourceModule; }

RECT DialogUnitsToPixels(const DialogTemplate& tmpl, int x, int y, int cx, int cy) {
  // The base units of an 8-point dialog font, scaled by the font size.
  const int size = tmpl.fontSize > 0 ? tmpl.fontSize : 8;
  // Adding 4 before dividing by 8 rounds to the nearest pixel: size 8 gives base units 6 by 13,
  // size 9 gives 7 by 15.
  const int baseX = (6 * size + 4) / 8;
  const int baseY = (13 * size + 4) / 8;
  auto px = [&](int v) { return v * baseX / 4; };
  auto py = [&](int v) { return v * baseY / 8; };
  // Right and bottom are converted from the sums, so controls that touch in dialog units still
  // touch in pixels. At size 8, x = 1 and cx = 1 give edges 1 and 3, while converting cx alone
  // would give a width of 1.
  return RECT{px(x), py(y), px(x + cx), py(y + cy)};
}

}  // namespace platform::ui
