// The user's desktop entry, file-manager actions, icons and MIME package: made from the
// templates, written beside their places and renamed into them, and removed again.
#include "Integration.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <glib.h>

#include "IconImage.h"

extern "C" char** environ;

extern const char kTemplate_tunestrand_desktop[];
extern const char kTemplate_file_manager_script[];
extern const char kTemplate_tunestrand_nemo_action[];
extern const char kTemplate_servicemenu_desktop[];
extern const char kTemplate_file_manager_action_desktop[];
extern const char kTemplate_thunar_action_xml[];
extern const char kTemplate_tunestrand_mime_xml[];

namespace {

// Every file written carries this line, so that uninstalling removes only files of ours. It
// stands in XML comments too, so it holds no double hyphen.
constexpr const char* kMarker = "Tunestrand's desktop integration for this user, written and removed by the tunestrand program.";
constexpr const char* kThunarId = "tunestrand-playlist";
constexpr const char* kDesktopId = "tunestrand.desktop";
constexpr const char* kThunarSkeleton = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n</actions>\n";

std::string replaced(std::string text, const std::string& key, const std::string& value)
{
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
        text.replace(at, key.size(), value);
    return text;
}

// A template with its @NAME@ fields filled in one pass, so that a value is never read again
// as holding a field of its own.
std::string expand(const char* text, std::initializer_list<std::pair<const char*, std::string>> fields)
{
    std::string out;
    for (const char* at = text; *at != '\0'; at++) {
        bool matched = false;
        for (const auto& [name, value] : fields) {
            const size_t length = std::strlen(name);
            if (std::strncmp(at, name, length) == 0) {
                out += value;
                at += length - 1;
                matched = true;
                break;
            }
        }
        if (!matched)
            out += *at;
    }
    return out;
}

// read_whole's reason for a pipe, socket or device in a file's place.
constexpr int kNotRegular = -1;

std::string reason_of(int error)
{
    return error == kNotRegular ? "not a regular file" : std::strerror(error);
}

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

// Why program cannot stand in the generated files, or empty when it can. Desktop entries are
// UTF-8 lines and the file managers read '%' as the start of a field code: a path that needs
// either cannot be written in a form every reader takes the same way.
std::string problem_with(const std::string& program)
{
    if (program.empty() || program[0] != '/')
        return "is not an absolute path";
    for (unsigned char c : program) {
        if (c < 0x20 || c == 0x7f)
            return "holds a line feed or another control character, which a desktop entry cannot hold";
        if (c == '%')
            return "holds a '%', which the file managers read as the start of a field code";
    }
    if (!g_utf8_validate(program.data(), static_cast<gssize>(program.size()), nullptr))
        return "is not valid UTF-8, which desktop entries must be";
    return std::string();
}

// The program as the first word of a desktop entry's Exec: in double quotes with '"', '`',
// '$' and '\' escaped, then written as a desktop entry string, whose own escape is '\\'.
std::string exec_word(const std::string& program)
{
    std::string quoted = "\"";
    for (char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return replaced(quoted, "\\", "\\\\");
}

// The program as one word for a POSIX shell and for GLib's shell-like parsing alike.
std::string shell_word(const std::string& program)
{
    std::string word = "'";
    for (char c : program)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

std::string xml_text(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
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

// The file's bytes; false with errno's reason when it cannot be read (ENOENT: it is not there),
// or kNotRegular. Opened without waiting, so that a pipe in the file's place cannot hang us.
bool read_whole(const std::string& path, std::string* content, int* error)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    struct stat info;
    int failure = 0;
    if (fstat(fd, &info) != 0)
        failure = errno;
    else if (S_ISDIR(info.st_mode))
        failure = EISDIR;
    else if (!S_ISREG(info.st_mode))
        failure = kNotRegular;
    if (failure != 0) {
        *error = failure;
        close(fd);
        return false;
    }
    content->clear();
    char buffer[65536];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof(buffer))) != 0) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            *error = errno;
            close(fd);
            return false;
        }
        content->append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return true;
}

bool is_ours(const std::string& content)
{
    return content.find(kMarker) != std::string::npos;
}

// Creates the missing folders above path, 0700 as the base-directory convention asks.
int make_folders_for(const std::string& path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return errno;
    }
    return 0;
}

// Writes content into a hidden file beside path and renames it into place, so that a reader
// sees the old file or the new one and a failure leaves the old one as it was.
bool write_beside(const std::string& path, const std::string& content, mode_t mode, std::string* error)
{
    auto fail = [&](int number) {
        *error = "cannot write " + path + ": " + reason_of(number);
        return false;
    };
    if (int number = make_folders_for(path))
        return fail(number);
    const size_t slash = path.rfind('/');
    std::string temporary = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    size_t done = 0;
    int number = fchmod(fd, mode) == 0 ? 0 : errno;
    while (number == 0 && done < content.size()) {
        const ssize_t wrote = write(fd, content.data() + done, content.size() - done);
        if (wrote < 0 && errno != EINTR)
            number = errno;
        else if (wrote > 0)
            done += static_cast<size_t>(wrote);
    }
    if (number == 0 && fsync(fd) != 0)
        number = errno;
    if (close(fd) != 0 && number == 0)
        number = errno;
    if (number == 0 && rename(temporary.c_str(), path.c_str()) != 0)
        number = errno;
    if (number != 0) {
        unlink(temporary.c_str());
        return fail(number);
    }
    return true;
}

// A Thunar actions file: its text, the byte range of each top-level <action> element, which
// of them is ours, and where the closing </actions> tag starts.
struct UcaFile {
    std::string text;
    std::vector<std::pair<size_t, size_t>> actions;
    std::vector<bool> ours;
    size_t rootEnd = std::string::npos;
};

struct UcaReading {
    int depth = 0;
    bool inUniqueId = false;
    std::string uniqueId;
    std::vector<bool> ours;
};

void uca_start(GMarkupParseContext*, const gchar* name, const gchar**, const gchar**, gpointer data, GError** error)
{
    auto* reading = static_cast<UcaReading*>(data);
    if (reading->depth == 0 && std::strcmp(name, "actions") != 0)
        g_set_error(error, G_MARKUP_ERROR, G_MARKUP_ERROR_INVALID_CONTENT, "the root element is <%s>, not <actions>", name);
    if (reading->depth == 1 && std::strcmp(name, "action") == 0)
        reading->ours.push_back(false);
    if (reading->depth == 2 && !reading->ours.empty() && std::strcmp(name, "unique-id") == 0) {
        reading->inUniqueId = true;
        reading->uniqueId.clear();
    }
    reading->depth++;
}

void uca_end(GMarkupParseContext*, const gchar*, gpointer data, GError**)
{
    auto* reading = static_cast<UcaReading*>(data);
    reading->depth--;
    if (reading->inUniqueId && reading->depth == 2) {
        reading->inUniqueId = false;
        g_strstrip(reading->uniqueId.data());
        if (std::strcmp(reading->uniqueId.c_str(), kThunarId) == 0)
            reading->ours.back() = true;
    }
}

void uca_text(GMarkupParseContext*, const gchar* text, gsize length, gpointer data, GError**)
{
    auto* reading = static_cast<UcaReading*>(data);
    if (reading->inUniqueId)
        reading->uniqueId.append(text, length);
}

// Where the top-level <action> elements and the closing root tag are, in a text the XML
// parser has accepted: tags, comments, CDATA sections and processing instructions are told
// apart, and a '>' inside a quoted attribute value ends nothing.
bool find_spans(UcaFile* file)
{
    const std::string& text = file->text;
    int depth = 0;
    size_t actionStart = std::string::npos;
    for (size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at)) {
        auto skip = [&](const char* open, const char* close) {
            if (text.compare(at, std::strlen(open), open) != 0)
                return false;
            const size_t end = text.find(close, at + std::strlen(open));
            at = end == std::string::npos ? text.size() : end + std::strlen(close);
            return true;
        };
        if (skip("<!--", "-->") || skip("<![CDATA[", "]]>") || skip("<?", "?>") || skip("<!", ">"))
            continue;
        const bool closing = at + 1 < text.size() && text[at + 1] == '/';
        size_t end = at + 1;
        for (char quote = 0; end < text.size(); end++) {
            const char c = text[end];
            if (quote != 0)
                quote = c == quote ? 0 : quote;
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '>')
                break;
        }
        if (end >= text.size())
            return false;
        const size_t nameStart = at + (closing ? 2 : 1);
        const size_t nameEnd = text.find_first_of(" \t\r\n/>", nameStart);
        const bool isAction = text.compare(nameStart, nameEnd - nameStart, "action") == 0;
        const bool selfClosing = !closing && text[end - 1] == '/';
        if (closing) {
            depth--;
            if (depth == 1 && isAction && actionStart != std::string::npos)
                file->actions.emplace_back(actionStart, end + 1);
            if (depth == 0)
                file->rootEnd = at;
        } else {
            if (depth == 1 && isAction) {
                if (selfClosing)
                    file->actions.emplace_back(at, end + 1);
                else
                    actionStart = at;
            }
            if (!selfClosing)
                depth++;
        }
        at = end + 1;
    }
    return file->rootEnd != std::string::npos;
}

// Reads text as a Thunar actions file; false with the parser's reason when it is not one.
bool read_uca(const std::string& text, UcaFile* file, std::string* reason)
{
    static const GMarkupParser parser = {uca_start, uca_end, uca_text, nullptr, nullptr};
    UcaReading reading;
    GMarkupParseContext* context = g_markup_parse_context_new(&parser, GMarkupParseFlags(0), &reading, nullptr);
    GError* error = nullptr;
    const bool parsed = g_markup_parse_context_parse(context, text.data(), static_cast<gssize>(text.size()), &error)
        && g_markup_parse_context_end_parse(context, &error);
    g_markup_parse_context_free(context);
    if (!parsed) {
        *reason = error ? error->message : "it is not well-formed XML";
        if (error)
            g_error_free(error);
        return false;
    }
    file->text = text;
    file->ours = reading.ours;
    if (!find_spans(file) || file->actions.size() != file->ours.size()) {
        *reason = "its actions cannot be told apart";
        return false;
    }
    return true;
}

// What a user without a file of their own sees in Thunar: the system's actions, else none.
std::string thunar_defaults()
{
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    gchar** folders = g_strsplit(dirs != nullptr && dirs[0] != '\0' ? dirs : "/etc/xdg", ":", -1);
    std::string found = kThunarSkeleton;
    for (gchar** folder = folders; *folder != nullptr; folder++) {
        std::string text, reason;
        int error = 0;
        UcaFile parsed;
        if ((*folder)[0] == '/' && read_whole(std::string(*folder) + "/Thunar/uca.xml", &text, &error)
            && read_uca(text, &parsed, &reason)) {
            found = text;
            break;
        }
    }
    g_strfreev(folders);
    return found;
}

// The file with our actions taken out and, when action is not empty, ours added once before
// the closing root tag, on a line of its own.
std::string merged(const UcaFile& file, const std::string& action)
{
    std::string text = file.text;
    size_t rootEnd = file.rootEnd;
    for (size_t i = file.actions.size(); i-- > 0;) {
        if (!file.ours[i])
            continue;
        auto [start, end] = file.actions[i];
        if (end < text.size() && text[end] == '\n')
            end++;
        text.erase(start, end - start);
        if (rootEnd > start)
            rootEnd -= end - start;
    }
    if (action.empty())
        return text;
    size_t lineStart = rootEnd;
    while (lineStart > 0 && (text[lineStart - 1] == ' ' || text[lineStart - 1] == '\t'))
        lineStart--;
    if (lineStart == 0 || text[lineStart - 1] == '\n')
        return text.insert(lineStart, action + "\n");
    return text.insert(rootEnd, "\n" + action + "\n");
}

// A file of the user's that Tunestrand changes a part of.
struct SharedFile {
    std::string path;
    std::string target;   // where it is written: a link's end, so that a linked file stays linked
    bool exists = false;
    mode_t mode = 0644;
    std::string text;
};

bool load_shared(const std::string& path, SharedFile* file, std::string* error)
{
    file->path = path;
    int number = 0;
    file->exists = read_whole(path, &file->text, &number);
    if (!file->exists && number != ENOENT) {
        *error = "cannot read " + path + ": " + reason_of(number);
        return false;
    }
    struct stat info;
    if (file->exists && stat(path.c_str(), &info) == 0)
        file->mode = info.st_mode & 07777;
    char resolved[PATH_MAX];
    file->target = file->exists && realpath(path.c_str(), resolved) != nullptr ? resolved : path;
    return true;
}

// Writes text into the shared file, at a link's end when it is one, unless it holds it already.
bool store_shared(const SharedFile& file, const std::string& text, std::string* error)
{
    if (file.exists && text == file.text)
        return true;
    // Renaming over it needs only the folder's permission: a file the user may not write (an
    // administrator's, or one made read-only) is refused as writing it in place would be.
    if (file.exists && faccessat(AT_FDCWD, file.target.c_str(), W_OK, AT_EACCESS) != 0) {
        *error = "cannot write " + file.path + ": " + reason_of(errno);
        return false;
    }
    return write_beside(file.target, text, file.mode, error);
}

// Removes the shared file, which leaves the user's link where the file is a link of theirs.
bool remove_shared(const SharedFile& file, const std::string& textOtherwise, std::string* error)
{
    if (file.target != file.path)
        return store_shared(file, textOtherwise, error);
    if (unlink(file.path.c_str()) != 0 && errno != ENOENT) {
        *error = "cannot remove " + file.path + ": " + reason_of(errno);
        return false;
    }
    return true;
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

// The user's default applications. Our desktop entry claims folders and audio files, and the
// desktop ranks the user's applications above the system's, so where the user has chosen no
// default the entry would become it. So the install pins each default the desktop has before
// the entry is written in mimeapps.list, and records what it pinned, for the uninstall to take
// out exactly those lines that still read as it wrote them.
constexpr const char* kDefaultsGroup = "Default Applications";
constexpr const char* kPinnedGroup = "Pinned Defaults";
constexpr const char* kWrittenGroup = "Written";

struct Pins {
    std::vector<std::pair<std::string, std::string>> lines;   // MIME type, desktop id
    bool group = false;   // the [Default Applications] line is ours
    bool file = false;    // mimeapps.list is ours: the install made it
};

std::string pin_line(const std::pair<std::string, std::string>& pin)
{
    return pin.first + "=" + pin.second;
}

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

// The lines of a key file as GLib reads them: where each starts and ends (its line feed aside),
// the group it opens, or the key it sets and the group that holds it.
struct KeyLine {
    size_t start, end;
    std::string group;   // the group it opens or belongs to
    bool header = false;
    bool key = false;    // a key=value line, not a comment or a blank one
};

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

// mimeapps.list with the pins added after the last key of its first [Default Applications]
// group, or in a group of their own at its start when it has none.
std::string with_pins(std::string text, const std::vector<std::pair<std::string, std::string>>& lines, bool* addedGroup)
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

struct DefaultsPlace {
    SharedFile list;        // $XDG_CONFIG_HOME/mimeapps.list
    SharedFile record;      // what the install pinned in it
    Pins recorded;
    std::vector<std::string> chosen;   // types with a default in the user's list
};

std::string record_path(const Folders& folders)
{
    return folders.data + "/tunestrand/pinned-defaults";
}

// Reads the user's list and the record. For an install, also the defaults the user has
// chosen, which needs a list GLib can read; a record of the user's stops it. An uninstall
// takes the pins out of the text as it is, and leaves a record of the user's alone.
bool load_defaults(const Folders& folders, bool installing, DefaultsPlace* place, std::string* error)
{
    if (!load_shared(record_path(folders), &place->record, error)
        || !load_shared(folders.config + "/mimeapps.list", &place->list, error))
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
Pins planned_pins(const DefaultsPlace& place, const Planned& entry)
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
    if (stat(entry.path.c_str(), &ours) != 0)
        ours = {};
    for (const std::string& type : claimed_types(entry.content)) {
        if (std::find(place.chosen.begin(), place.chosen.end(), type) != place.chosen.end())
            continue;
        const std::string id = default_without(type.c_str(), ours);
        if (id != kDesktopId && plain_id(id))
            pins.lines.emplace_back(type, id);
    }
    return pins;
}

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

// Writes the record first, so that an install cut short leaves no pin the uninstall would not know.
bool store_pins(const DefaultsPlace& place, Pins pins, std::string* error)
{
    std::vector<std::pair<std::string, std::string>> added;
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

// Runs a desktop database tool on folder when the system has it; its absence is no fault.
void refresh(const char* tool, const std::string& folder)
{
    gchar* found = g_find_program_in_path(tool);
    if (found == nullptr)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::string path = found, argument = folder;
    char* argv[] = {path.data(), argument.data(), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ) == 0) {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    g_free(found);
}

void refresh_databases(const Folders& folders)
{
    struct stat info;
    if (stat((folders.data + "/mime/packages").c_str(), &info) == 0)
        refresh("update-mime-database", folders.data + "/mime");
    if (stat((folders.data + "/applications").c_str(), &info) == 0)
        refresh("update-desktop-database", folders.data + "/applications");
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
    if (!load_uca(folders, &uca, error) || !load_defaults(folders, true, &defaults, error))
        return false;

    // The desktop's defaults are asked for before the entry is written (GIO reads the
    // applications folders once in a process) and pinned before the entry can change them.
    const Planned& entry = files.front();
    if (!store_pins(defaults, planned_pins(defaults, entry), error))
        return false;
    for (size_t i = 0; i < files.size(); i++) {
        if (!same[i] && !write_beside(files[i].path, files[i].content, files[i].mode, error))
            return false;
    }
    std::string action = expand(kTemplate_thunar_action_xml,
        {{"@UNIQUE_ID@", kThunarId}, {"@COMMAND@", xml_text(shell_word(program))}});
    while (!action.empty() && action.back() == '\n')
        action.pop_back();
    if (!store_shared(uca.shared, merged(uca.file, action), error))
        return false;
    refresh_databases(folders);
    return true;
}

bool uninstall_integration(std::string* error)
{
    Folders folders;
    if (!user_folders(&folders, error))
        return false;
    UcaPlace uca;
    DefaultsPlace defaults;
    if (!load_uca(folders, &uca, error) || !load_defaults(folders, false, &defaults, error))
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
    refresh_databases(folders);
    return true;
}
