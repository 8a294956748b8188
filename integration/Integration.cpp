// The user's desktop entry, file-manager actions, icons and MIME package: made from the
// templates, written beside their places and renamed into them, and removed again.
#include "Integration.h"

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

std::string reason_of(int error)
{
    return std::strerror(error);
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
    std::vector<Planned> files = {
        {folders.data + "/applications/tunestrand.desktop", fill(kTemplate_tunestrand_desktop), 0644},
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

// The file's bytes; false with errno's reason when it cannot be read (ENOENT: it is not there).
bool read_whole(const std::string& path, std::string* content, int* error)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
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
    if (!load_uca(folders, &uca, error))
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
    if (!load_uca(folders, &uca, error))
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
    refresh_databases(folders);
    return true;
}
