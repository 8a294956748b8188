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

std::string record_text(const Record& record)
{
    std::string text = std::string("# ") + kMarker + "\n# The defaults it pinned in mimeapps.list, so that"
        + " installing it changed none of them, and what it made.\n[" + kPinnedGroup + "]\n";
    for (const auto& pin : record.pins.lines)
        text += pin_line(pin) + "\n";
    text += "[" + std::string(kWrittenGroup) + "]\nGroup=" + (record.pins.group ? "true" : "false") + "\nFile="
        + (record.pins.file ? "true" : "false") + "\n";
    if (!record.thunarSeed.empty())
        text += "Thunar=" + record.thunarSeed + "\n";
    // Folders as C-escaped bytes: any path, in a line of ASCII.
    for (size_t i = 0; i < record.folders.size(); i++) {
        gchar* escaped = g_strescape(record.folders[i].c_str(), nullptr);
        text += "Folder" + std::to_string(i + 1) + "=" + escaped + "\n";
        g_free(escaped);
    }
    return text;
}

Record read_record(const std::string& text)
{
    Record record;
    GKeyFile* keys = g_key_file_new();
    if (g_key_file_load_from_data(keys, text.data(), text.size(), G_KEY_FILE_NONE, nullptr)) {
        gchar** types = g_key_file_get_keys(keys, kPinnedGroup, nullptr, nullptr);
        for (gchar** type = types; type != nullptr && *type != nullptr; type++) {
            gchar* id = g_key_file_get_value(keys, kPinnedGroup, *type, nullptr);
            record.pins.lines.emplace_back(*type, id != nullptr ? id : "");
            g_free(id);
        }
        g_strfreev(types);
        record.pins.group = g_key_file_get_boolean(keys, kWrittenGroup, "Group", nullptr);
        record.pins.file = g_key_file_get_boolean(keys, kWrittenGroup, "File", nullptr);
        gchar* seed = g_key_file_get_value(keys, kWrittenGroup, "Thunar", nullptr);
        record.thunarSeed = seed != nullptr ? seed : "";
        g_free(seed);
        gchar** names = g_key_file_get_keys(keys, kWrittenGroup, nullptr, nullptr);
        for (gchar** name = names; name != nullptr && *name != nullptr; name++) {
            if (std::strncmp(*name, "Folder", 6) != 0)
                continue;
            gchar* value = g_key_file_get_value(keys, kWrittenGroup, *name, nullptr);
            gchar* folder = value != nullptr ? g_strcompress(value) : nullptr;
            if (folder != nullptr && folder[0] == '/')
                record.folders.emplace_back(folder);
            g_free(folder);
            g_free(value);
        }
        g_strfreev(names);
    }
    g_key_file_free(keys);
    return record;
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
        const size_t feed = text.find('\n', start);
        KeyLine line{start, feed == std::string::npos ? text.size() : feed, feed == std::string::npos ? text.size() : feed + 1,
            group};
        // A line that ends in CR LF ends before its CR, as GLib reads it.
        if (line.end > start && text[line.end - 1] == '\r')
            line.end--;
        size_t first = start;
        while (first < line.end && g_ascii_isspace(text[first]))
            first++;
        // The closing bracket is looked for in this line alone, so that the whole stays linear.
        const void* bracket = first < line.end && text[first] == '['
            ? std::memchr(text.data() + first, ']', line.end - first) : nullptr;
        const size_t close = bracket != nullptr ? static_cast<const char*>(bracket) - text.data() : std::string::npos;
        if (close != std::string::npos && text.find_first_not_of(" \t", close + 1) >= line.end) {
            group = line.group = text.substr(first + 1, close - first - 1);
            line.header = true;
        } else {
            line.key = first < line.end && text[first] != '#';
        }
        start = line.next;
        lines.push_back(std::move(line));
    }
    return lines;
}

namespace {

// text with line put in before offset at, which is at a line's start or the text's end.
void insert_line(std::string* text, size_t at, const std::string& line, const std::string& lineEnd)
{
    if (at == text->size() && !text->empty() && text->back() != '\n')
        text->append(lineEnd + line);
    else
        text->insert(at, line + lineEnd);
}

// Takes out the line, and its line end, or the one before it when it ends the text without one,
// as it may once the lines after it are gone: lines are taken out from the last up.
void erase_line(std::string* text, const KeyLine& line)
{
    if (line.end < text->size()) {
        text->erase(line.start, line.next - line.start);
        return;
    }
    size_t from = line.start;
    if (from > 0 && (*text)[from - 1] == '\n')
        from--;
    if (from > 0 && from < line.start && (*text)[from - 1] == '\r')
        from--;
    text->erase(from, line.end - from);
}

} // namespace

std::string with_pins(std::string text, const std::vector<Pin>& lines, bool* addedGroup)
{
    const std::string lineEnd = line_end_of(text);
    size_t at = std::string::npos;
    for (const KeyLine& line : key_lines(text)) {
        if (line.group != kDefaultsGroup)
            continue;
        if (at != std::string::npos && line.header)
            break;
        if (line.header || line.key)
            at = line.next;
    }
    *addedGroup = at == std::string::npos;
    std::string block;
    if (*addedGroup)
        block = "[" + std::string(kDefaultsGroup) + "]" + lineEnd;
    for (const auto& pin : lines)
        block += pin_line(pin) + lineEnd;
    if (*addedGroup) {
        text.insert(0, block);
        return text;
    }
    block.resize(block.size() - lineEnd.size());
    insert_line(&text, at, block, lineEnd);
    return text;
}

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
        place->recorded = read_record(place->record.text);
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

Pins planned_pins(const DefaultsPlace& place, const std::string& entryPath, const std::string& entryText)
{
    Pins pins = place.recorded.pins;
    pins.lines.clear();
    const std::vector<KeyLine> lines = key_lines(place.list.text);
    for (const auto& pin : place.recorded.pins.lines) {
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

std::string pinned_list(const DefaultsPlace& place, Pins* pins)
{
    std::vector<Pin> added;
    for (const auto& pin : pins->lines) {
        if (std::find(place.recorded.pins.lines.begin(), place.recorded.pins.lines.end(), pin) == place.recorded.pins.lines.end())
            added.push_back(pin);
    }
    if (added.empty())
        return place.list.text;
    bool addedGroup = false;
    std::string list = with_pins(place.list.text, added, &addedGroup);
    // What an earlier install made stays its own.
    pins->group = pins->group || addedGroup;
    pins->file = pins->file || !place.list.exists;
    return list;
}

} // namespace integration
