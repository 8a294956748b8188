// The user's default applications: the pins that keep our desktop entry from taking a default
// over, their record, and the lines of mimeapps.list they are written in and taken out of.
#include "DefaultPins.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <glib.h>

#include "Templates.h"

namespace integration {

namespace {

constexpr const char* kPinnedGroup = "Pinned Defaults";
constexpr const char* kWrittenGroup = "Written";

std::string pin_line(const Pin& pin)
{
    return pin.first + "=" + pin.second;
}

} // namespace

// The record the install keeps of its pins, a key file marked as ours like our other files.
std::string pins_record(const Pins& pins)
{
    std::string text = std::string("# ") + kMarker + "\n# The defaults it pinned in mimeapps.list, so that"
        + " installing it changed none of them.\n[" + kPinnedGroup + "]\n";
    for (const auto& pin : pins.lines)
        text += pin_line(pin) + "\n";
    return text + "[" + kWrittenGroup + "]\nGroup=" + (pins.group ? "true" : "false") + "\nFile="
        + (pins.file ? "true" : "false") + "\n";
}

Pins read_pins(const std::string& text)
{
    Pins pins;
    GKeyFile* keys = g_key_file_new();
    if (g_key_file_load_from_data(keys, text.data(), text.size(), G_KEY_FILE_NONE, nullptr)) {
        gchar** types = g_key_file_get_keys(keys, kPinnedGroup, nullptr, nullptr);
        for (gchar** type = types; type != nullptr && *type != nullptr; type++) {
            gchar* id = g_key_file_get_value(keys, kPinnedGroup, *type, nullptr);
            pins.lines.emplace_back(*type, id != nullptr ? id : "");
            g_free(id);
        }
        g_strfreev(types);
        pins.group = g_key_file_get_boolean(keys, kWrittenGroup, "Group", nullptr);
        pins.file = g_key_file_get_boolean(keys, kWrittenGroup, "File", nullptr);
    }
    g_key_file_free(keys);
    return pins;
}

// The MIME types our desktop entry claims.
std::vector<std::string> claimed_types(const std::string& entry)
{
    std::vector<std::string> types;
    GKeyFile* keys = g_key_file_new();
    if (g_key_file_load_from_data(keys, entry.data(), entry.size(), G_KEY_FILE_NONE, nullptr)) {
        gchar** list = g_key_file_get_string_list(keys, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_MIME_TYPE, nullptr, nullptr);
        for (gchar** type = list; type != nullptr && *type != nullptr; type++)
            types.emplace_back(*type);
        g_strfreev(list);
    }
    g_key_file_free(keys);
    return types;
}

std::vector<KeyLine> key_lines(const std::string& text)
{
    std::vector<KeyLine> lines;
    std::string group;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        KeyLine line{start, end, group};
        size_t first = start;
        while (first < end && g_ascii_isspace(text[first]))
            first++;
        const size_t close = text.find(']', first);
        if (first < end && text[first] == '[' && close < end
            && text.find_first_not_of(" \t", close + 1) >= end) {
            group = line.group = text.substr(first + 1, close - first - 1);
            line.header = true;
        } else {
            line.key = first < end && text[first] != '#';
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

namespace {

// text with line put in before offset at, which is at a line's start or the text's end.
void insert_line(std::string* text, size_t at, const std::string& line)
{
    if (at == text->size() && !text->empty() && text->back() != '\n')
        text->append("\n" + line);
    else
        text->insert(at, line + "\n");
}

// Takes out the line, and its line feed, or the one before it when it ends the text without one.
void erase_line(std::string* text, const KeyLine& line)
{
    if (line.end < text->size())
        text->erase(line.start, line.end + 1 - line.start);
    else
        text->erase(line.start > 0 ? line.start - 1 : 0, line.end - (line.start > 0 ? line.start - 1 : 0));
}

} // namespace

// mimeapps.list with the pins added after the last key of its first [Default Applications]
// group, or in a group of their own at its start when it has none.
std::string with_pins(std::string text, const std::vector<Pin>& lines, bool* addedGroup)
{
    size_t at = std::string::npos;
    for (const KeyLine& line : key_lines(text)) {
        if (line.group != kDefaultsGroup)
            continue;
        if (at != std::string::npos && line.header)
            break;
        if (line.header || line.key)
            at = line.end < text.size() ? line.end + 1 : line.end;
    }
    *addedGroup = at == std::string::npos;
    std::string block;
    if (*addedGroup)
        block = "[" + std::string(kDefaultsGroup) + "]\n";
    for (const auto& pin : lines)
        block += pin_line(pin) + "\n";
    if (*addedGroup) {
        text.insert(0, block);
        return text;
    }
    block.pop_back();
    insert_line(&text, at, block);
    return text;
}

// mimeapps.list without those of the pins that still read as they were written, and without
// the group line the install wrote once no key is left in its group.
std::string without_pins(std::string text, const Pins& pins)
{
    std::vector<std::string> ours;
    for (const auto& pin : pins.lines)
        ours.push_back(pin_line(pin));
    std::vector<KeyLine> lines = key_lines(text);
    for (size_t i = lines.size(); i-- > 0;) {
        const KeyLine& line = lines[i];
        if (line.group == kDefaultsGroup && line.key
            && std::find(ours.begin(), ours.end(), text.substr(line.start, line.end - line.start)) != ours.end())
            erase_line(&text, line);
    }
    if (!pins.group)
        return text;
    lines = key_lines(text);
    for (size_t i = 0; i < lines.size(); i++) {
        if (!lines[i].header || lines[i].group != kDefaultsGroup)
            continue;
        bool empty = true;
        for (size_t j = i + 1; j < lines.size() && !lines[j].header; j++)
            empty = empty && !lines[j].key;
        if (empty)
            erase_line(&text, lines[i]);
        break;
    }
    return text;
}

namespace {

// A desktop id that a key file line holds as it is: no line ends, list separators or escapes.
bool plain_id(const std::string& id)
{
    if (id.empty() || id.front() == ' ' || id.back() == ' ')
        return false;
    for (unsigned char c : id) {
        if (c < 0x20 || c == 0x7f || c == ';' || c == '\\')
            return false;
    }
    return true;
}

bool is_entry(gpointer app, const struct stat& entry)
{
    if (entry.st_ino == 0 || !G_IS_DESKTOP_APP_INFO(app))
        return false;
    const char* file = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(app));
    struct stat info;
    return file != nullptr && stat(file, &info) == 0 && info.st_dev == entry.st_dev && info.st_ino == entry.st_ino;
}

// The desktop id of the application the desktop opens type with, as it would be without our
// entry, which an earlier install may have written. With it there, GIO's choice is ours only
// when no default of the type is installed and ours claims it first; so the choice without it
// is the next application that claims the type, or else one that claims a type it is a kind of.
std::string default_without(const char* type, const struct stat& entry)
{
    GAppInfo* app = g_app_info_get_default_for_type(type, FALSE);
    const bool ours = app != nullptr && is_entry(app, entry);
    std::string id = app != nullptr && !ours && g_app_info_get_id(app) != nullptr ? g_app_info_get_id(app) : "";
    g_clear_object(&app);
    if (!ours)
        return id;
    GList* claiming = g_app_info_get_all_for_type(type);
    for (GList* item = claiming; item != nullptr && id.empty(); item = item->next) {
        if (!is_entry(item->data, entry) && g_app_info_get_id(G_APP_INFO(item->data)) != nullptr)
            id = g_app_info_get_id(G_APP_INFO(item->data));
    }
    g_list_free_full(claiming, g_object_unref);
    return id;
}

} // namespace

// Reads the user's list and the record. For an install, also the defaults the user has
// chosen, which needs a list GLib can read; a record of the user's stops it. An uninstall
// takes the pins out of the text as it is, and leaves a record of the user's alone.
bool load_defaults(const std::string& listPath, const std::string& recordPath, bool installing, DefaultsPlace* place,
    std::string* error)
{
    if (!load_shared(recordPath, &place->record, error) || !load_shared(listPath, &place->list, error))
        return false;
    if (place->record.exists && !is_ours(place->record.text)) {
        if (installing) {
            *error = place->record.path + " was not written by Tunestrand; it was left as it was (move it away to install)";
            return false;
        }
        place->record.exists = false;
    }
    if (place->record.exists)
        place->recorded = read_pins(place->record.text);
    if (!installing || !place->list.exists)
        return true;
    GKeyFile* keys = g_key_file_new();
    GError* failure = nullptr;
    if (!g_key_file_load_from_data(keys, place->list.text.data(), place->list.text.size(), G_KEY_FILE_NONE, &failure)) {
        *error = place->list.path + " is not a list of default applications Tunestrand can change ("
            + failure->message + "); it was left as it was";
        g_error_free(failure);
        g_key_file_free(keys);
        return false;
    }
    gchar** types = g_key_file_get_keys(keys, kDefaultsGroup, nullptr, nullptr);
    for (gchar** type = types; type != nullptr && *type != nullptr; type++)
        place->chosen.emplace_back(*type);
    g_strfreev(types);
    g_key_file_free(keys);
    return true;
}

// The pins of an install: those recorded before that still hold, and the desktop's present
// default for each type the entry claims and the user has not chosen one for.
Pins planned_pins(const DefaultsPlace& place, const std::string& entryPath, const std::string& entryText)
{
    Pins pins = place.recorded;
    pins.lines.clear();
    const std::vector<KeyLine> lines = key_lines(place.list.text);
    for (const auto& pin : place.recorded.lines) {
        const bool holds = std::any_of(lines.begin(), lines.end(), [&](const KeyLine& line) {
            return line.key && line.group == kDefaultsGroup
                && place.list.text.compare(line.start, line.end - line.start, pin_line(pin)) == 0;
        });
        if (holds)
            pins.lines.push_back(pin);
    }
    // An entry already there is ours: the install has stopped at any file of the user's.
    struct stat ours{};
    if (stat(entryPath.c_str(), &ours) != 0)
        ours = {};
    for (const std::string& type : claimed_types(entryText)) {
        if (std::find(place.chosen.begin(), place.chosen.end(), type) != place.chosen.end())
            continue;
        const std::string id = default_without(type.c_str(), ours);
        if (id != kDesktopId && plain_id(id))
            pins.lines.emplace_back(type, id);
    }
    return pins;
}

namespace {

// Removes the record, and its folder once empty.
bool drop_record(const DefaultsPlace& place, std::string* error)
{
    if (unlink(place.record.path.c_str()) != 0 && errno != ENOENT) {
        *error = "cannot remove " + place.record.path + ": " + reason_of(errno);
        return false;
    }
    rmdir(place.record.path.substr(0, place.record.path.rfind('/')).c_str());
    return true;
}

} // namespace

// Writes the record first, so that an install cut short leaves no pin the uninstall would not know.
bool store_pins(const DefaultsPlace& place, Pins pins, std::string* error)
{
    std::vector<Pin> added;
    for (const auto& pin : pins.lines) {
        if (std::find(place.recorded.lines.begin(), place.recorded.lines.end(), pin) == place.recorded.lines.end())
            added.push_back(pin);
    }
    if (pins.lines.empty())
        return !place.record.exists || drop_record(place, error);
    std::string list = place.list.text;
    if (!added.empty()) {
        bool addedGroup = false;
        list = with_pins(list, added, &addedGroup);
        // What an earlier install made stays its own.
        pins.group = pins.group || addedGroup;
        pins.file = pins.file || !place.list.exists;
    }
    if (!store_shared(place.record, pins_record(pins), error))
        return false;
    if (store_shared(place.list, list, error))
        return true;
    std::string ignored;
    if (place.record.exists)
        write_beside(place.record.target, place.record.text, place.record.mode, &ignored);
    else
        drop_record(place, &ignored);
    return false;
}

bool remove_pins(const DefaultsPlace& place, std::string* error)
{
    if (!place.record.exists)
        return true;
    const std::string list = without_pins(place.list.text, place.recorded);
    if (place.list.exists && list != place.list.text
        && !(list.empty() && place.recorded.file ? remove_shared(place.list, list, error) : store_shared(place.list, list, error)))
        return false;
    return drop_record(place, error);
}

} // namespace integration
