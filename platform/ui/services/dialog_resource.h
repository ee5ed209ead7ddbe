#pragma once
// Dialog templates as resource data: the dialog's id, caption, size in
// dialog units, font and styles, and its controls with id, class, text,
// position and styles. Templates live in a resource table by (module, id).
//
// The helpers below are the statements of a resource script: each gives a
// control its class and the styles the resource compiler adds by default
// (WS_CHILD | WS_VISIBLE, and WS_TABSTOP for the controls that take input);
// `style` is added to them and Without() takes styles away ("NOT WS_TABSTOP").
//
//   RegisterDialogTemplate({.id = 9, .caption = "Sign in", .cx = 200, .cy = 100,
//                           .style = WS_POPUP | WS_CAPTION | DS_MODALFRAME,
//                           .items = {EditText(202, 60, 10, 120, 14, ES_AUTOHSCROLL),
//                                     DefPushButton("OK", IDOK, 40, 70, 50, 14)}});

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/windowing/window.h"

// Dialog styles.
constexpr DWORD DS_ABSALIGN = 0x0001;
constexpr DWORD DS_SYSMODAL = 0x0002;
constexpr DWORD DS_3DLOOK = 0x0004;
constexpr DWORD DS_FIXEDSYS = 0x0008;
constexpr DWORD DS_NOFAILCREATE = 0x0010;
constexpr DWORD DS_LOCALEDIT = 0x0020;
constexpr DWORD DS_SETFONT = 0x0040;
constexpr DWORD DS_MODALFRAME = 0x0080;
constexpr DWORD DS_NOIDLEMSG = 0x0100;
constexpr DWORD DS_SETFOREGROUND = 0x0200;
constexpr DWORD DS_CONTROL = 0x0400;
constexpr DWORD DS_CENTER = 0x0800;
constexpr DWORD DS_CENTERMOUSE = 0x1000;
constexpr DWORD DS_CONTEXTHELP = 0x2000;
constexpr DWORD DS_SHELLFONT = DS_SETFONT | DS_FIXEDSYS;

// The id of controls that need none (labels, frames).
constexpr int IDC_STATIC = -1;

namespace platform::ui {

struct DialogItemTemplate {
  int id = IDC_STATIC;
  std::string className;
  std::string text;
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
  DWORD style = 0;  // complete, as the binary template holds it
  DWORD exStyle = 0;
  int imageId = 0;  // the image resource of a static bitmap

  DialogItemTemplate& Without(DWORD styles) {
    style &= ~styles;
    return *this;
  }
};

struct DialogTemplate {
  int id = 0;
  std::string caption;
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  std::string fontName = "MS Shell Dlg";
  int fontSize = 8;
  std::vector<DialogItemTemplate> items;

  const DialogItemTemplate* Item(int itemId) const {
    for (const auto& item : items) {
      if (item.id == itemId) return &item;
    }
    return nullptr;
  }
};

// Resource statements.
DialogItemTemplate PushButton(std::string text, int id, int x, int y, int cx, int cy, DWORD style = 0);
DialogItemTemplate DefPushButton(std::string text, int id, int x, int y, int cx, int cy, DWORD style = 0);
DialogItemTemplate AutoCheckBox(std::string text, int id, int x, int y, int cx, int cy, DWORD style = 0);
DialogItemTemplate GroupBox(std::string text, int id, int x, int y, int cx, int cy, DWORD style = 0);
DialogItemTemplate EditText(int id, int x, int y, int cx, int cy, DWORD style = 0);
DialogItemTemplate LText(std::string text, int id, int x, int y, int cx, int cy, DWORD style = 0);
DialogItemTemplate RText(std::string text, int id, int x, int y, int cx, int cy, DWORD style = 0);
DialogItemTemplate CText(std::string text, int id, int x, int y, int cx, int cy, DWORD style = 0);
DialogItemTemplate ListBox(int id, int x, int y, int cx, int cy, DWORD style = 0);
DialogItemTemplate ComboBox(int id, int x, int y, int cx, int cy, DWORD style = 0);
// A static showing bitmap resource imageId (SS_BITMAP).
DialogItemTemplate Bitmap(int imageId, int id, int x, int y, int cx, int cy, DWORD style = 0);
// Any class, with exactly WS_CHILD | WS_VISIBLE | style.
DialogItemTemplate Control(std::string text, int id, std::string className, DWORD style, int x, int y, int cx,
                           int cy, DWORD exStyle = 0);

// Adds a template to the resources of this program image, replacing one of
// the same id. Every module handle of the image finds them.
void RegisterDialogTemplate(DialogTemplate tmpl);
// Adds a template to the resources of another module (a library loaded by
// handle); that module's handle finds only its own.
void RegisterDialogTemplate(HINSTANCE module, DialogTemplate tmpl);
// The template, or nullptr.
std::shared_ptr<const DialogTemplate> FindDialogTemplate(HINSTANCE module, int id);
// The ids of this program image's templates, ascending.
std::vector<int> DialogTemplateIds();

// The module whose resources the window library's dialog classes load
// (ATL's resource instance). The module object sets it when it starts;
// nullptr stands for this image.
void SetResourceModule(HINSTANCE module);
HINSTANCE ResourceModule();

// Dialog units to pixels for a template's font.
RECT DialogUnitsToPixels(const DialogTemplate& tmpl, int x, int y, int cx, int cy);

}  // namespace platform::ui
