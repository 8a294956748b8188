// Adding Tunestrand to the user's desktop and taking it out again: which files go where, and
// the order in which they are checked, written and removed.
#include "Integration.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include "DefaultPins.h"
#include "DesktopDatabases.h"
#include "Escapes.h"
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
        return expand(text, {{"@MARKER@", kMarker}, {"@EXEC@", exec_word(program)}, {"@PROGRAM@", kit::shell_word(program)}});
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

// Tunestrand's own folder in the user's data folder: the record and the lock.
std::string own_folder(const Folders& folders)
{
    return folders.data + "/tunestrand";
}

std::string record_path(const Folders& folders)
{
    return own_folder(folders) + "/pinned-defaults";
}

struct UcaPlace {
    SharedFile shared;
    UcaFile file;
    std::string seed;   // what Thunar shows without a file of the user's, when there is none
};

bool load_uca(const Folders& folders, UcaPlace* place, std::string* error)
{
    if (!load_shared(folders.config + "/Thunar/uca.xml", &place->shared, error))
        return false;
    if (!place->shared.exists)
        place->seed = thunar_defaults();
    std::string reason;
    if (!read_uca(place->shared.exists ? place->shared.text : place->seed, &place->file, &reason)) {
        *error = place->shared.path + " is not a Thunar actions file Tunestrand can change (" + reason
            + "); it was left as it was";
        return false;
    }
    return true;
}

std::string checksum(const std::string& text)
{
    gchar* sum = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(text.data()), text.size());
    std::string out = sum;
    g_free(sum);
    return out;
}

// Whether a file of ours is at path: false with the reason when something that cannot be read
// is there. A file where a folder above it should be means that nothing is there.
bool read_ours(const std::string& path, std::string* content, bool* there, std::string* error)
{
    int number = 0;
    *there = read_whole(path, content, &number);
    if (*there || number == ENOENT || number == ENOTDIR)
        return true;
    *error = "cannot read " + path + ": " + reason_of(number);
    return false;
}

// A run that leaves no install behind leaves no lock file either, nor the folders made for it.
void end_run(RunLock* lock, const Folders& folders)
{
    struct stat info;
    lock->Release(stat(record_path(folders).c_str(), &info) != 0);
}

// One write of a run, checked before the first of them is made.
struct Change {
    enum Kind { kWrite, kStore, kRemove, kRemoveShared } kind;
    std::string path;
    std::string content{};
    mode_t mode = 0644;
    const SharedFile* shared = nullptr;
};

std::string problem_of(const Change& change)
{
    switch (change.kind) {
        case Change::kWrite:
            return write_problem(change.path, false);
        case Change::kStore:
            return write_problem(change.shared->target, change.shared->exists);
        case Change::kRemove:
            return write_problem(change.path, false);
        case Change::kRemoveShared:
            return write_problem(change.shared->target, false);
    }
    return std::string();
}

bool make(Journal* journal, const Change& change, std::string* error)
{
    switch (change.kind) {
        case Change::kWrite:
            return journal->Write(change.path, change.content, change.mode, error);
        case Change::kStore:
            return journal->Store(*change.shared, change.content, error);
        case Change::kRemove:
            return journal->Remove(change.path, error);
        case Change::kRemoveShared:
            return journal->Remove(change.shared->target, error);
    }
    return false;
}

// Every change, or none: each is checked first, and a failure half way takes back those made.
bool make_all(const std::vector<Change>& changes, Journal* journal, std::string* error)
{
    for (const Change& change : changes) {
        const std::string problem = problem_of(change);
        if (!problem.empty()) {
            *error = problem;
            return false;
        }
    }
    for (const Change& change : changes) {
        if (!make(journal, change, error)) {
            journal->Undo();
            return false;
        }
    }
    return true;
}

void add_folders(std::vector<std::string>* folders, const std::vector<std::string>& more)
{
    for (const std::string& folder : more) {
        if (std::find(folders->begin(), folders->end(), folder) == folders->end())
            folders->push_back(folder);
    }
}

// The file managers that read their actions only when they start, for the files of theirs
// that a run wrote.
std::string to_restart(const std::vector<Change>& changes, const Folders& folders)
{
    std::vector<std::string> names;
    for (const Change& change : changes) {
        const std::string& path = change.shared != nullptr ? change.shared->path : change.path;
        if (path == folders.config + "/Thunar/uca.xml")
            names.push_back("Thunar");
        if (path == folders.data + "/file-manager/actions/tunestrand.desktop")
            names.push_back("PCManFM-Qt");
    }
    if (names.empty())
        return std::string();
    std::string line = "Restart " + names[0];
    for (size_t i = 1; i < names.size(); i++)
        line += (i + 1 == names.size() ? " and " : ", ") + names[i];
    return line + ", if running, to see the new action.";
}

} // namespace

bool install_integration(const std::string& program, std::vector<std::string>* done, std::string* error)
{
    const std::string problem = problem_with(program);
    if (!problem.empty()) {
        *error = "cannot install for " + program + ": the path " + problem;
        return false;
    }
    Folders folders;
    if (!user_folders(&folders, error))
        return false;
    RunLock lock;
    if (!lock.Acquire(own_folder(folders) + "/lock", error))
        return false;
    // Nothing is written until everything is read and checked.
    struct stat info;
    auto fail = [&] {
        end_run(&lock, folders);
        return false;
    };
    const std::vector<Planned> files = planned_files(folders, program);
    std::vector<Change> changes;
    std::vector<std::string> current;
    for (const Planned& file : files) {
        std::string content;
        bool there = false;
        if (!read_ours(file.path, &content, &there, error))
            return fail();
        if (there && !is_ours(content)) {
            *error = file.path + " was not written by Tunestrand; it was left as it was (move it away to install)";
            return fail();
        }
        if (there && content == file.content && stat(file.path.c_str(), &info) == 0 && (info.st_mode & 07777) == file.mode)
            current.push_back(file.path);
        else
            changes.push_back({Change::kWrite, file.path, file.content, file.mode});
    }
    UcaPlace uca;
    DefaultsPlace defaults;
    if (!load_uca(folders, &uca, error)
        || !load_defaults(folders.config + "/mimeapps.list", record_path(folders), true, &defaults, error))
        return fail();

    // The desktop's defaults are asked for before the entry is written (GIO reads the
    // applications folders once in a process), and pinned before the entry can change them.
    Record record = defaults.recorded;
    record.pins = planned_pins(defaults, files.front().path, files.front().content);
    const std::string list = pinned_list(defaults, &record.pins);
    const std::string actions = merged(uca.file, thunar_action(program));
    if (!uca.shared.exists)
        record.thunarSeed = checksum(uca.seed);

    // The folders this install makes, for the uninstall to take away once they are empty.
    for (const std::string& target : {defaults.record.target, defaults.list.target, uca.shared.target})
        add_folders(&record.folders, missing_folders(target));
    for (const Change& change : changes)
        add_folders(&record.folders, missing_folders(change.path));
    add_folders(&record.folders, lock.MadeFolders());
    // The record first and the pins second, so that a run cut short leaves no pin that the
    // uninstall would not know; the Thunar file last.
    std::vector<Change> all = {{Change::kStore, defaults.record.path, record_text(record), 0644, &defaults.record}};
    if (list != defaults.list.text)
        all.push_back({Change::kStore, defaults.list.path, list, 0644, &defaults.list});
    all.insert(all.end(), changes.begin(), changes.end());
    if (!uca.shared.exists || actions != uca.shared.text)
        all.push_back({Change::kStore, uca.shared.path, actions, 0644, &uca.shared});
    Journal journal;
    if (!make_all(all, &journal, error))
        return fail();
    refresh_databases(folders.data);

    for (const Change& change : all) {
        if (change.shared == &defaults.record)
            continue;
        if (change.shared == &defaults.list)
            done->push_back("pinned the present defaults in " + change.path + ", so that Tunestrand takes over none");
        else if (change.shared == &uca.shared)
            done->push_back("added Tunestrand's action to " + change.path);
        else
            done->push_back("wrote " + change.path);
    }
    for (const std::string& path : current)
        done->push_back("already current: " + path);
    const std::string restart = to_restart(all, folders);
    if (!restart.empty())
        done->push_back(restart);
    return true;
}

bool uninstall_integration(std::vector<std::string>* done, std::string* error)
{
    Folders folders;
    if (!user_folders(&folders, error))
        return false;
    RunLock lock;
    if (!lock.Acquire(own_folder(folders) + "/lock", error))
        return false;
    auto fail = [&] {
        end_run(&lock, folders);
        return false;
    };
    UcaPlace uca;
    DefaultsPlace defaults;
    if (!load_uca(folders, &uca, error)
        || !load_defaults(folders.config + "/mimeapps.list", record_path(folders), false, &defaults, error))
        return fail();
    std::vector<Change> all;
    for (const Planned& file : planned_files(folders, "/")) {
        std::string content;
        bool there = false;
        if (!read_ours(file.path, &content, &there, error))
            return fail();
        if (there && is_ours(content))
            all.push_back({Change::kRemove, file.path});
    }
    // Thunar's file without our action; gone when an install made it and it holds no more
    // than what it was made with.
    const std::string actions = merged(uca.file, std::string());
    const bool seeded = uca.shared.exists && !defaults.recorded.thunarSeed.empty()
        && checksum(actions) == defaults.recorded.thunarSeed;
    if (seeded)
        all.push_back({Change::kRemoveShared, uca.shared.path, std::string(), 0644, &uca.shared});
    else if (uca.shared.exists && actions != uca.shared.text)
        all.push_back({Change::kStore, uca.shared.path, actions, 0644, &uca.shared});
    // The pins last, so that the defaults stay pinned while our entry is there; then the record.
    if (defaults.record.exists) {
        const std::string list = without_pins(defaults.list.text, defaults.recorded.pins);
        if (defaults.list.exists && list.empty() && defaults.recorded.pins.file)
            all.push_back({Change::kRemoveShared, defaults.list.path, std::string(), 0644, &defaults.list});
        else if (defaults.list.exists && list != defaults.list.text)
            all.push_back({Change::kStore, defaults.list.path, list, 0644, &defaults.list});
        all.push_back({Change::kRemove, defaults.record.path});
    }
    Journal journal;
    if (!make_all(all, &journal, error))
        return fail();

    // What the desktop's tools made from our files alone goes with the folders an install
    // made, all while the lock is held, so that no run that follows finds a folder gone.
    const std::vector<std::string>& made = defaults.recorded.folders;
    auto madeByInstall = [&](const std::string& folder) { return std::find(made.begin(), made.end(), folder) != made.end(); };
    std::error_code ignored;
    const std::string mime = folders.data + "/mime";
    if (madeByInstall(mime) && std::filesystem::is_empty(mime + "/packages", ignored))
        std::filesystem::remove_all(mime, ignored);
    const std::string applications = folders.data + "/applications";
    const std::string cache = applications + "/mimeinfo.cache";
    if (madeByInstall(applications) && std::filesystem::exists(cache, ignored)) {
        size_t entries = 0;
        for (auto it = std::filesystem::directory_iterator(applications, ignored); !ignored && it != std::filesystem::directory_iterator(); it.increment(ignored))
            entries++;
        if (entries == 1 && unlink(cache.c_str()) == 0)
            rmdir(applications.c_str());
    }
    refresh_databases(folders.data);
    std::vector<std::string> deepestFirst = made;
    std::sort(deepestFirst.begin(), deepestFirst.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    lock.Release(true, deepestFirst);

    for (const Change& change : all) {
        if (change.kind == Change::kRemove && change.path == defaults.record.path)
            continue;
        if (change.kind != Change::kStore)
            done->push_back("removed " + change.path);
        else if (change.shared == &defaults.list)
            done->push_back("took the pinned defaults out of " + change.path);
        else
            done->push_back("took Tunestrand's action out of " + change.path);
    }
    if (done->empty())
        done->push_back("nothing of Tunestrand's was installed for this user");
    return true;
}
