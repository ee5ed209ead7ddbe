#pragma once
// The user-interface layer in one include: windows, dialogs, controls,
// menus, the toolbar and image lists, message boxes, file dialogs, keys and
// the keyboard hook.

#include "platform/ui/services/commdlg.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/services/dialog.h"
#include "platform/ui/services/dialog_resource.h"
#include "platform/ui/controls/image.h"
#include "platform/ui/controls/imagelist.h"
#include "platform/ui/windowing/keyboard.h"
#include "platform/ui/windowing/keys.h"
#include "platform/ui/services/library.h"
#include "platform/ui/services/menu.h"
#include "platform/ui/services/messagebox.h"
#include "platform/ui/services/string_table.h"
#include "platform/ui/controls/toolbar.h"
#include "platform/ui/windowing/window.h"
