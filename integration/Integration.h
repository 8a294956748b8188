// Adding Tunestrand to the current user's desktop and file managers, and taking it out again.
#pragma once

#include <string>
#include <vector>

// Writes the desktop entry, the file managers' actions, the icons and the playlist's MIME
// package into the user's folders ($XDG_DATA_HOME or ~/.local/share, $XDG_CONFIG_HOME or
// ~/.config), each pointing at program (an absolute path). A file of the same name that this
// program did not write is left alone and reported. The desktop's present default for each
// type the desktop entry claims, where the user has chosen none, is pinned in their
// mimeapps.list first, so that the entry takes over no default, and the pins and the folders
// made are recorded. Every write is checked before the first is made, and one that fails takes
// back those before it; installs and uninstalls run one at a time. Running it again changes
// nothing. True with a line in done for each file written or found current; otherwise false
// with what failed, naming the file, in error, and nothing changed.
bool install_integration(const std::string& program, std::vector<std::string>* done, std::string* error);

// Removes what install_integration wrote and made and nothing else: the user's own Thunar
// actions stay, and of the pinned defaults only the lines that still read as they were written
// go. A line in done for each thing taken out.
bool uninstall_integration(std::vector<std::string>* done, std::string* error);
