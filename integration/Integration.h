// Adding Tunestrand to the current user's desktop and file managers, and taking it out again.
#pragma once

#include <string>

// Writes the desktop entry, the file managers' actions, the icons and the playlist's MIME
// package into the user's folders ($XDG_DATA_HOME or ~/.local/share, $XDG_CONFIG_HOME or
// ~/.config), each pointing at program (an absolute path). Every file is written beside its
// place and renamed into it; a file of the same name that this program did not write is left
// alone and reported. Running it again changes nothing. True when all was done; otherwise
// false with what failed, naming the file, in error.
bool install_integration(const std::string& program, std::string* error);

// Removes what install_integration wrote and nothing else: the user's own Thunar actions stay.
bool uninstall_integration(std::string* error);
