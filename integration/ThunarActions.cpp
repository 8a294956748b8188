// Thunar's custom actions file, uca.xml: read by its structure, our action merged in once and
// taken out again, the user's own actions and everything else kept byte for byte.
#include "ThunarActions.h"

#include <cstdlib>
#include <cstring>

#include <glib.h>

#include "Escapes.h"
#include "SharedFile.h"
#include "Templates.h"

namespace integration {

namespace {

constexpr const char* kThunarSkeleton = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n</actions>\n";

// What the parser has seen: the depth it is at, whether the element open at depth 1 is an
// action, and for each top-level action whether its own <unique-id> is ours.
struct UcaReading {
    int depth = 0;
    bool inAction = false;
    bool inUniqueId = false;
    std::string uniqueId;
    std::vector<bool> ours;
};

void uca_start(GMarkupParseContext*, const gchar* name, const gchar**, const gchar**, gpointer data, GError** error)
{
    auto* reading = static_cast<UcaReading*>(data);
    if (reading->depth == 0 && std::strcmp(name, "actions") != 0)
        g_set_error(error, G_MARKUP_ERROR, G_MARKUP_ERROR_INVALID_CONTENT, "the root element is <%s>, not <actions>", name);
    if (reading->depth == 1) {
        reading->inAction = std::strcmp(name, "action") == 0;
        if (reading->inAction)
            reading->ours.push_back(false);
    }
    // Only an action's own unique-id names it: one in another element is that element's.
    if (reading->depth == 2 && reading->inAction && std::strcmp(name, "unique-id") == 0) {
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

} // namespace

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

std::string thunar_action(const std::string& program)
{
    std::string action = expand(kTemplate_thunar_action_xml,
        {{"@UNIQUE_ID@", kThunarId}, {"@COMMAND@", kit::xml_escaped(kit::shell_word(program))}});
    while (!action.empty() && action.back() == '\n')
        action.pop_back();
    return action;
}

std::string merged(const UcaFile& file, const std::string& action)
{
    const std::string lineEnd = line_end_of(file.text);
    std::string text = file.text;
    size_t rootEnd = file.rootEnd;
    auto endsLineAt = [&](size_t at, const char* end) { return text.compare(at, std::strlen(end), end) == 0; };
    for (size_t i = file.actions.size(); i-- > 0;) {
        if (!file.ours[i])
            continue;
        auto [start, end] = file.actions[i];
        // With the line end it was put in with: the one after it, or else the one before it.
        if (endsLineAt(end, "\r\n"))
            end += 2;
        else if (endsLineAt(end, "\n"))
            end += 1;
        else if (start >= 2 && endsLineAt(start - 2, "\r\n"))
            start -= 2;
        else if (start >= 1 && text[start - 1] == '\n')
            start -= 1;
        text.erase(start, end - start);
        if (rootEnd > start)
            rootEnd -= end - start;
    }
    if (action.empty())
        return text;
    std::string ours;
    for (char c : action)
        ours += c == '\n' ? lineEnd : std::string(1, c);
    // On a line of its own before the closing tag's line, or, when something stands before
    // the closing tag on its line, after a line end put after that.
    size_t lineStart = rootEnd;
    while (lineStart > 0 && (text[lineStart - 1] == ' ' || text[lineStart - 1] == '\t'))
        lineStart--;
    if (lineStart == 0 || text[lineStart - 1] == '\n')
        return text.insert(lineStart, ours + lineEnd);
    return text.insert(rootEnd, lineEnd + ours);
}

} // namespace integration
