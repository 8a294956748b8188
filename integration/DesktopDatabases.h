// Bringing the user's desktop databases up to date after a change.
#pragma once

#include <string>

namespace integration {

// Runs update-mime-database and update-desktop-database on the user's data folder
// ($XDG_DATA_HOME), each where its folder is there and the tool is installed.
void refresh_databases(const std::string& dataFolder);

} // namespace integration
