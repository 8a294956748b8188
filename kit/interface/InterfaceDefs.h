// Constants of the interface kit: key codes, modifier and mouse-button masks, resizing modes,
// view and window flags, and the small enums that views, menus, alerts and bitmaps take.
#pragma once

#include "GraphicsDefs.h"
#include "SupportDefs.h"

// Key codes: the first byte of a B_KEY_DOWN's "bytes" for keys that have no character.
enum {
    B_BACKSPACE = 0x08,
    B_RETURN = 0x0A,
    B_ENTER = 0x0A,
    B_SPACE = 0x20,
    B_TAB = 0x09,
    B_ESCAPE = 0x1B,
    B_LEFT_ARROW = 0x1C,
    B_RIGHT_ARROW = 0x1D,
    B_UP_ARROW = 0x1E,
    B_DOWN_ARROW = 0x1F,
    B_INSERT = 0x05,
    B_DELETE = 0x7F,
    B_HOME = 0x01,
    B_END = 0x04,
    B_PAGE_UP = 0x0B,
    B_PAGE_DOWN = 0x0C,
    B_FUNCTION_KEY = 0x10,
};

// Modifier keys. The Command key is the Ctrl key on this platform: a display reports Ctrl as
// B_COMMAND_KEY; B_CONTROL_KEY is kept for a key of its own that no display reports today.
enum {
    B_SHIFT_KEY = 0x00000001,
    B_COMMAND_KEY = 0x00000002,
    B_CONTROL_KEY = 0x00000004,
    B_CAPS_LOCK = 0x00000008,
    B_OPTION_KEY = 0x00000040,
    B_MENU_KEY = 0x00000080,
};

enum {
    B_PRIMARY_MOUSE_BUTTON = 0x01,
    B_SECONDARY_MOUSE_BUTTON = 0x02,
    B_TERTIARY_MOUSE_BUTTON = 0x04,
};

// Resizing modes: four nibbles, one for each of the view's edges (left, top, right, bottom
// from the highest), each naming the parent edge it keeps its distance to. An edge whose
// nibble is 0 stays where it is, so B_FOLLOW_NONE keeps the view's place and size.
namespace kit {
enum : uint32 {
    kFollowEdgeNone = 0,
    kFollowEdgeLeftTop = 1,     // the parent's left (or top) edge: no move
    kFollowEdgeRightBottom = 2, // the parent's right (or bottom) edge: moves by the change
    kFollowEdgeCenter = 3,      // the parent's centre: moves by half the change
};
constexpr uint32 follow_rule(uint32 left, uint32 top, uint32 right, uint32 bottom)
{
    return (left << 12) | (top << 8) | (right << 4) | bottom;
}
} // namespace kit

enum : uint32 {
    B_FOLLOW_NONE = 0,
    B_FOLLOW_LEFT = kit::follow_rule(kit::kFollowEdgeLeftTop, 0, kit::kFollowEdgeLeftTop, 0),
    B_FOLLOW_RIGHT = kit::follow_rule(kit::kFollowEdgeRightBottom, 0, kit::kFollowEdgeRightBottom, 0),
    B_FOLLOW_LEFT_RIGHT = kit::follow_rule(kit::kFollowEdgeLeftTop, 0, kit::kFollowEdgeRightBottom, 0),
    B_FOLLOW_H_CENTER = kit::follow_rule(kit::kFollowEdgeCenter, 0, kit::kFollowEdgeCenter, 0),
    B_FOLLOW_TOP = kit::follow_rule(0, kit::kFollowEdgeLeftTop, 0, kit::kFollowEdgeLeftTop),
    B_FOLLOW_BOTTOM = kit::follow_rule(0, kit::kFollowEdgeRightBottom, 0, kit::kFollowEdgeRightBottom),
    B_FOLLOW_TOP_BOTTOM = kit::follow_rule(0, kit::kFollowEdgeLeftTop, 0, kit::kFollowEdgeRightBottom),
    B_FOLLOW_V_CENTER = kit::follow_rule(0, kit::kFollowEdgeCenter, 0, kit::kFollowEdgeCenter),
    B_FOLLOW_ALL_SIDES = B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP_BOTTOM,
    B_FOLLOW_ALL = B_FOLLOW_ALL_SIDES,
};

// View flags.
enum : uint32 {
    B_FULL_UPDATE_ON_RESIZE = 0x80000000u,
    B_WILL_DRAW = 0x20000000u,
    B_PULSE_NEEDED = 0x10000000u,
    B_NAVIGABLE_JUMP = 0x08000000u,
    B_FRAME_EVENTS = 0x04000000u,
    B_NAVIGABLE = 0x02000000u,
    B_SUBPIXEL_PRECISE = 0x01000000u,
    B_DRAW_ON_CHILDREN = 0x00800000u,
    B_INPUT_METHOD_AWARE = 0x00400000u,
};

enum window_type : uint32 {
    B_UNTYPED_WINDOW = 0,
    B_TITLED_WINDOW = 1,
    B_MODAL_WINDOW = 3,
    B_DOCUMENT_WINDOW = 11,
    B_BORDERED_WINDOW = 20,
    B_FLOATING_WINDOW = 21,
};

enum window_look : uint32 {
    B_BORDERED_WINDOW_LOOK = 20,
    B_NO_BORDER_WINDOW_LOOK = 19,
    B_TITLED_WINDOW_LOOK = 1,
    B_DOCUMENT_WINDOW_LOOK = 11,
    B_MODAL_WINDOW_LOOK = 3,
    B_FLOATING_WINDOW_LOOK = 7,
};

enum window_feel : uint32 {
    B_NORMAL_WINDOW_FEEL = 0,
    B_MODAL_SUBSET_WINDOW_FEEL = 2,
    B_MODAL_APP_WINDOW_FEEL = 1,
    B_MODAL_ALL_WINDOW_FEEL = 3,
    B_FLOATING_SUBSET_WINDOW_FEEL = 5,
    B_FLOATING_APP_WINDOW_FEEL = 4,
    B_FLOATING_ALL_WINDOW_FEEL = 6,
};

// Window flags.
enum : uint32 {
    B_NOT_MOVABLE = 0x00000001,
    B_NOT_CLOSABLE = 0x00000020,
    B_NOT_ZOOMABLE = 0x00000040,
    B_NOT_MINIMIZABLE = 0x00004000,
    B_NOT_RESIZABLE = 0x00000002,
    B_NOT_H_RESIZABLE = 0x00000004,
    B_NOT_V_RESIZABLE = 0x00000008,
    B_AVOID_FRONT = 0x00000080,
    B_AVOID_FOCUS = 0x00002000,
    B_WILL_ACCEPT_FIRST_CLICK = 0x00000010,
    B_OUTLINE_RESIZE = 0x00001000,
    B_NO_WORKSPACE_ACTIVATION = 0x00000100,
    B_NOT_ANCHORED_ON_ACTIVATE = 0x00020000,
    B_ASYNCHRONOUS_CONTROLS = 0x00080000,
    B_QUIT_ON_WINDOW_CLOSE = 0x00100000,
};

enum : uint32 {
    B_CURRENT_WORKSPACE = 0,
    B_ALL_WORKSPACES = 0xffffffffu,
};

enum alert_type : int32 {
    B_EMPTY_ALERT = 0,
    B_INFO_ALERT,
    B_IDEA_ALERT,
    B_WARNING_ALERT,
    B_STOP_ALERT,
};

enum button_width : int32 {
    B_WIDTH_AS_USUAL = 0,
    B_WIDTH_FROM_WIDEST,
    B_WIDTH_FROM_LABEL,
};

// Font properties, for SetFont's mask.
enum : uint32 {
    B_FONT_FAMILY_AND_STYLE = 0x00000001,
    B_FONT_SIZE = 0x00000002,
    B_FONT_SHEAR = 0x00000004,
    B_FONT_ROTATION = 0x00000008,
    B_FONT_SPACING = 0x00000010,
    B_FONT_ENCODING = 0x00000020,
    B_FONT_FACE = 0x00000040,
    B_FONT_FLAGS = 0x00000080,
    B_FONT_ALL = 0x000000FF,
};

// View bitmap options.
enum : uint32 {
    B_TILE_BITMAP_X = 0x00000001,
    B_TILE_BITMAP_Y = 0x00000002,
    B_TILE_BITMAP = 0x00000003,
};

enum menu_layout : int32 {
    B_ITEMS_IN_ROW = 0,
    B_ITEMS_IN_COLUMN,
    B_ITEMS_IN_MATRIX,
};

enum : int32 {
    B_CONTROL_OFF = 0,
    B_CONTROL_ON = 1,
};

enum border_style : int32 {
    B_PLAIN_BORDER = 0,
    B_FANCY_BORDER,
    B_NO_BORDER,
};

struct screen_id {
    int32 id;
    constexpr bool operator==(const screen_id&) const = default;
};
inline constexpr screen_id B_MAIN_SCREEN_ID = {0};

enum color_which : int32 {
    B_PANEL_BACKGROUND_COLOR = 1,
    B_MENU_BACKGROUND_COLOR = 2,
    B_DOCUMENT_BACKGROUND_COLOR = 11,
    B_PANEL_TEXT_COLOR = 10,
};

// The kit's colours; the panel background is the light grey of the palette's entry 27.
rgb_color ui_color(color_which which);
