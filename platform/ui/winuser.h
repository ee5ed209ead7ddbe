#pragma once
// The user-interface layer in one include: windows, dialogs, controls,
// menus, the toolbar and image lists, message boxes, file dialogs, keys and
// the keyboard hook.

#include "platform/ui/commdlg.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/dialog_resource.h"
#include "platform/ui/image.h"
#include "platform/ui/imagelist.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/keys.h"
#include "platform/ui/library.h"
#include "platform/ui/menu.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/toolbar.h"
#include "platform/ui/window.h"
