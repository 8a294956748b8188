// Adding Tunestrand to the user's desktop and taking it out again: which files go where, and
// the order in which they are checked, written and removed.
#include "Integration.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "DefaultPins.h"
#include "DesktopDatabases.h"
#include "IconImage.h"
#include "SharedFile.h"
#include "Templates.h"
#include "ThunarActions.h"

using namespace integration;

namespace {

struct Folders {
    std::string data;     // $XDG_DATA_HOME, else ~/.local/share
    std::string config;   // $XDG_CONFIG_HOME, else ~/.config
};

// The folders the file managers read, as they find them. A relative XDG value is ignored, as
// the base-directory convention asks.
bool user_folders(Folders* folders, std::string* error)
{
    const char* home = std::getenv("HOME");
    struct stat info;
    const bool haveHome = home != nullptr && home[0] == '/' && stat(home, &info) == 0 && S_ISDIR(info.st_mode);
    auto pick = [&](const char* variable, const char* underHome, std::string* out) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] == '/')
            *out = value;
        else if (haveHome)
            *out = std::string(home) + underHome;
        return !out->empty();
    };
    if (pick("XDG_DATA_HOME", "/.local/share", &folders->data) && pick("XDG_CONFIG_HOME", "/.config", &folders->config))
        return true;
    *error = "HOME is not set to a folder, so the user's folders (~/.local/share, ~/.config) are not known";
    return false;
}

struct Planned {
    std::string path;
    std::string content;
    mode_t mode;
};

// Every file of ours but Thunar's, which is shared with the user's own actions.
std::vector<Planned> planned_files(const Folders& folders, const std::string& program)
{
    auto fill = [&](const char* text) {
        return expand(text, {{"@MARKER@", kMarker}, {"@EXEC@", exec_word(program)}, {"@PROGRAM@", shell_word(program)}});
    };
    // The desktop entry comes first: the install asks about the types it claims.
    std::vector<Planned> files = {
        {folders.data + "/applications/" + kDesktopId, fill(kTemplate_tunestrand_desktop), 0644},
        {folders.data + "/nautilus/scripts/Tunestrand", fill(kTemplate_file_manager_script), 0755},
        {folders.data + "/nemo/actions/tunestrand.nemo_action", fill(kTemplate_tunestrand_nemo_action), 0644},
        // KDE runs service menus from this folder only when they are executable.
        {folders.data + "/kio/servicemenus/tunestrand.desktop", fill(kTemplate_servicemenu_desktop), 0755},
        {folders.config + "/caja/scripts/Tunestrand", fill(kTemplate_file_manager_script), 0755},
        {folders.data + "/file-manager/actions/tunestrand.desktop", fill(kTemplate_file_manager_action_desktop), 0644},
        {folders.data + "/mime/packages/tunestrand.xml", fill(kTemplate_tunestrand_mime_xml), 0644},
    };
    for (int size : {16, 32, 48, 64, 128}) {
        const std::string side = std::to_string(size);
        files.push_back({folders.data + "/icons/hicolor/" + side + "x" + side + "/apps/tunestrand.png",
            icon_png(size, kMarker), 0644});
    }
    return files;
}

std::string record_path(const Folders& folders)
{
    return folders.data + "/tunestrand/pinned-defaults";
}

struct UcaPlace {
    SharedFile shared;
    UcaFile file;
};

bool load_uca(const Folders& folders, UcaPlace* place, std::string* error)
{
    if (!load_shared(folders.config + "/Thunar/uca.xml", &place->shared, error))
        return false;
    std::string reason;
    if (!read_uca(place->shared.exists ? place->shared.text : thunar_defaults(), &place->file, &reason)) {
        *error = place->shared.path + " is not a Thunar actions file Tunestrand can change (" + reason
            + "); it was left as it was";
        return false;
    }
    return true;
}

} // namespace

bool install_integration(const std::string& program, std::string* error)
{
    const std::string problem = problem_with(program);
    if (!problem.empty()) {
        *error = "cannot install for " + program + ": the path " + problem;
        return false;
    }
    Folders folders;
    if (!user_folders(&folders, error))
        return false;
    const std::vector<Planned> files = planned_files(folders, program);

    // Everything is checked before anything is written: a file of the user's in one of our
    // places, or a Thunar file that cannot be read, stops the install with nothing changed.
    std::vector<bool> same(files.size(), false);
    for (size_t i = 0; i < files.size(); i++) {
        std::string content;
        int number = 0;
        if (read_whole(files[i].path, &content, &number)) {
            if (!is_ours(content)) {
                *error = files[i].path + " was not written by Tunestrand; it was left as it was (move it away to install)";
                return false;
            }
            struct stat info;
            same[i] = content == files[i].content && stat(files[i].path.c_str(), &info) == 0
                && (info.st_mode & 07777) == files[i].mode;
        } else if (number != ENOENT) {
            *error = "cannot read " + files[i].path + ": " + reason_of(number);
            return false;
        }
    }
    UcaPlace uca;
    DefaultsPlace defaults;
    if (!load_uca(folders, &uca, error) || !load_defaults(folders.config + "/mimeapps.list", record_path(folders), true, &defaults, error))
        return false;

    // The desktop's defaults are asked for before the entry is written (GIO reads the
    // applications folders once in a process) and pinned before the entry can change them.
    const Planned& entry = files.front();
    if (!store_pins(defaults, planned_pins(defaults, entry.path, entry.content), error))
        return false;
    for (size_t i = 0; i < files.size(); i++) {
        if (!same[i] && !write_beside(files[i].path, files[i].content, files[i].mode, error))
            return false;
    }
    if (!store_shared(uca.shared, merged(uca.file, thunar_action(program)), error))
        return false;
    refresh_databases(folders.data);
    return true;
}

bool uninstall_integration(std::string* error)
{
    Folders folders;
    if (!user_folders(&folders, error))
        return false;
    UcaPlace uca;
    DefaultsPlace defaults;
    if (!load_uca(folders, &uca, error) || !load_defaults(folders.config + "/mimeapps.list", record_path(folders), false, &defaults, error))
        return false;
    for (const Planned& file : planned_files(folders, "/")) {
        std::string content;
        int number = 0;
        if (!read_whole(file.path, &content, &number) || !is_ours(content))
            continue;
        if (unlink(file.path.c_str()) != 0) {
            *error = "cannot remove " + file.path + ": " + reason_of(errno);
            return false;
        }
    }
    const std::string text = merged(uca.file, std::string());
    if (uca.shared.exists && text != uca.shared.text) {
        // Left as Thunar would have it without a file of the user's: then the file goes too.
        if (!(text == thunar_defaults() ? remove_shared(uca.shared, text, error) : store_shared(uca.shared, text, error)))
            return false;
    }
    // Last, so that the defaults stay pinned while our entry is there.
    if (!remove_pins(defaults, error))
        return false;
    refresh_databases(folders.data);
    return true;
}
