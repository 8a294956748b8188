// Adding Tunestrand to the current user's desktop and file managers, and taking it out again.
#pragma once

#include <string>

// Writes the desktop entry, the file managers' actions, the icons and the playlist's MIME
// package into the user's folders ($XDG_DATA_HOME or ~/.local/share, $XDG_CONFIG_HOME or
// ~/.config), each pointing at program (an absolute path). Every file is written beside its
// place and renamed into it; a file of the same name that this program did not write is left
// alone and reported. The desktop's present default for each type the desktop entry claims,
// where the user has chosen none, is pinned in their mimeapps.list first, so that the entry
// takes over no default, and the pins are recorded. Running it again changes nothing. True
// when all was done; otherwise false with what failed, naming the file, in error.
bool install_integration(const std::string& program, std::string* error);

// Removes what install_integration wrote and nothing else: the user's own Thunar actions stay,
// and of the pinned defaults only the lines that still read as they were written go.
bool uninstall_integration(std::string* error);
