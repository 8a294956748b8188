// Message codes the kit itself sends and understands.
#pragma once

#include "SupportDefs.h"

enum : uint32 {
    B_QUIT_REQUESTED = '_QRQ',
    B_SIMPLE_DATA = 'DATA',
    B_REFS_RECEIVED = 'RREF',
    B_SAVE_REQUESTED = 'SAVE',
    B_CANCEL = '_CNC',
    B_MOUSE_DOWN = '_MDN',
    B_MOUSE_UP = '_MUP',
    B_KEY_DOWN = '_KYD',
    B_WINDOW_MOVED = '_WMV',
    B_WINDOW_RESIZED = '_WRS',
    B_CONTROL_INVOKED = '_CIV',
    B_MODIFIERS_CHANGED = '_MCH',
    // Kit-internal: a text control's text as edited on the screen ("text"), an alert's answer
    // ("which"), a shortcut typed in a window ("key", "modifiers"), a list's tooltip asked for.
    B_TEXT_CHANGED_INTERNAL = '_TCH',
    B_MENU_INVOKED_INTERNAL = '_MIV',
    B_TOOL_TIP_INTERNAL = '_TTP',
};
