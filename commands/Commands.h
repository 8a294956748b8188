// The four-character codes of the commands the windows send and take, named once. The program
// hands the list's orders to the add-on image's write_playlist, so these are shared by both.
#pragma once

#include "SupportDefs.h"

// The main window's own commands: its menus and buttons.
inline constexpr uint32 kAbout = 'abot';
inline constexpr uint32 kOpenPreferences = 'prfs';
inline constexpr uint32 kCancel = 'cncl';
inline constexpr uint32 kSave = 'save';
inline constexpr uint32 kPlaySelected = 'play';
// Ctrl+S: the Save button's command while the button can be pressed.
inline constexpr uint32 kSaveShortcut = 'svky';

// The song list's editing commands, from the menus, the context menu and the keys. The four
// orders are also write_playlist's order codes.
inline constexpr uint32 kMoveUp = 'mvup';
inline constexpr uint32 kMoveDown = 'mvdn';
inline constexpr uint32 kRemoveSelected = 'remv';
inline constexpr uint32 kClearAll = 'cler';
inline constexpr uint32 kSortByPath = 'srtp';
inline constexpr uint32 kSortByTitle = 'srtt';
inline constexpr uint32 kSortInAlbumOrder = 'srta';
inline constexpr uint32 kRandomize = 'rand';
inline constexpr uint32 kSelectAll = 'sall';
inline constexpr uint32 kRemoveDuplicates = 'rdup';
inline constexpr uint32 kUndo = 'undo';
inline constexpr uint32 kRedo = 'redo';
// The song list's own: tags that a command waits for have been read; the command's message
// rides along.
inline constexpr uint32 kTagsRead = 'tgrd';
// The song list's own: a song's tags, asked for by its tooltip, have been read ("path").
inline constexpr uint32 kToolTipTagsRead = 'tgtp';

// The preferences window's controls.
inline constexpr uint32 kQuitOnSaveChanged = 'qosv';
inline constexpr uint32 kPlayOnSaveChanged = 'posv';
inline constexpr uint32 kPlaylistFolderChanged = 'pldr';
inline constexpr uint32 kBrowsePlaylistFolder = 'pbrs';
inline constexpr uint32 kSavePreferences = 'svpf';

// The notice of paths that name nothing, shown once the main window is on the screen.
inline constexpr uint32 kShowMissing = 'miss';
