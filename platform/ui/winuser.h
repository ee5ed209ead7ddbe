#pragma once
// The user-interface layer in one include: windows, dialogs, controls,
// message boxes, file dialogs, keys and the keyboard hook.

#include "platform/ui/commdlg.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/dialog_resource.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/keys.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/window.h"
