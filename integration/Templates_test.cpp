// The fields of the templates and the quoting of the program's path, read back by the readers
// the file managers use: GLib's key files and shell-like words, a POSIX shell, an XML parser.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include <glib.h>

#include "Escapes.h"
#include "ProgramRun.h"
#include "Templates.h"

namespace {

using namespace integration;

const char* const kOddPrograms[] = {
    "/usr/bin/tunestrand",
    "/opt/a b/tunestrand",
    "/opt/it's \"here\"/$HOME/`x`/back\\slash/tunestrand",
    "/opt/ünïcode ♪/tunestrand",
};

TEST(Templates, FieldsAreFilledInOnePass)
{
    EXPECT_EQ(expand("a @X@ b @Y@ @X@", {{"@X@", "@Y@"}, {"@Y@", "y"}}), "a @Y@ b y @Y@");
    EXPECT_EQ(expand("@X", {{"@X@", "x"}}), "@X") << "a field cut short at the end is text";
    EXPECT_EQ(expand("", {{"@X@", "x"}}), "");
}

TEST(Templates, TheProgramReachesEachReaderWhole)
{
    for (const std::string program : kOddPrograms) {
        SCOPED_TRACE(program);
        // A desktop entry: the key file's string, then the Exec line's words.
        const std::string entry = "[Desktop Entry]\nExec=" + exec_word(program) + " %F\n";
        GKeyFile* keys = g_key_file_new();
        ASSERT_TRUE(g_key_file_load_from_data(keys, entry.data(), entry.size(), G_KEY_FILE_NONE, nullptr));
        gchar* exec = g_key_file_get_string(keys, "Desktop Entry", "Exec", nullptr);
        gchar** argv = nullptr;
        ASSERT_TRUE(g_shell_parse_argv(exec, nullptr, &argv, nullptr)) << exec;
        EXPECT_EQ(argv[0], program);
        EXPECT_STREQ(argv[1], "%F");
        g_strfreev(argv);
        g_free(exec);
        g_key_file_free(keys);

        // A shell word, for a POSIX shell and for GLib alike.
        ts_test::TempDir dir;
        const ts_test::RunResult shell = ts_test::run_shell("printf %s " + kit::shell_word(program), dir.Path(), dir.Path());
        EXPECT_EQ(shell.out, program);
        ASSERT_TRUE(g_shell_parse_argv(kit::shell_word(program).c_str(), nullptr, &argv, nullptr));
        EXPECT_EQ(argv[0], program);
        g_strfreev(argv);

        // XML text, as Thunar's file holds it.
        const std::string xml = "<command>" + kit::xml_escaped(kit::shell_word(program)) + "</command>";
        std::string text;
        GMarkupParser parser{};
        parser.text = [](GMarkupParseContext*, const gchar* t, gsize length, gpointer data, GError**) {
            static_cast<std::string*>(data)->append(t, length);
        };
        GMarkupParseContext* context = g_markup_parse_context_new(&parser, GMarkupParseFlags(0), &text, nullptr);
        EXPECT_TRUE(g_markup_parse_context_parse(context, xml.data(), gssize(xml.size()), nullptr));
        g_markup_parse_context_free(context);
        EXPECT_EQ(text, kit::shell_word(program));
        EXPECT_EQ(problem_with(program), "");
    }
}

TEST(Templates, PathsNoEntryCanHoldAreRefused)
{
    const std::pair<std::string, const char*> refused[] = {
        {"", "not an absolute path"},
        {"bin/tunestrand", "not an absolute path"},
        {"/a\nb/tunestrand", "line feed"},
        {"/a\rb/tunestrand", "control character"},
        {"/100%/tunestrand", "'%'"},
        {"/caf\xe9/tunestrand", "UTF-8"},
    };
    for (const auto& [program, says] : refused)
        EXPECT_NE(problem_with(program).find(says), std::string::npos) << program << ": " << problem_with(program);
}

// The kinds of item a Thunar action can name: the empty elements its own file type declares
// (Thunar ships that declaration with its default actions), else the kinds it had when written.
std::set<std::string> thunar_item_kinds()
{
    std::set<std::string> kinds;
    gchar* text = nullptr;
    if (g_file_get_contents("/etc/xdg/Thunar/uca.xml", &text, nullptr, nullptr)) {
        const char* declaration = "<!ELEMENT ";
        for (const char* at = std::strstr(text, declaration); at != nullptr; at = std::strstr(at, declaration)) {
            at += std::strlen(declaration);
            const std::string rest(at, std::strcspn(at, ">"));
            const std::string name = rest.substr(0, rest.find(' '));
            if (rest.find("EMPTY") != std::string::npos && (name == "directories" || name.find("-files") != std::string::npos))
                kinds.insert(name);
        }
    }
    g_free(text);
    if (kinds.empty())
        kinds = {"directories", "audio-files", "image-files", "other-files", "text-files", "video-files"};
    return kinds;
}

// Dolphin and Thunar, like PCManFM-Qt, offer an action only when every selected item matches
// it, so an album selected whole with its cover and its notes loses the action unless each
// format matches any item; the walk leaves out what is not audio.
TEST(Templates, EveryActionMatchesAnyItem)
{
    auto keys = [](const char* text) {
        GKeyFile* file = g_key_file_new();
        EXPECT_TRUE(g_key_file_load_from_data(file, text, std::strlen(text), G_KEY_FILE_NONE, nullptr)) << text;
        return file;
    };
    auto value = [](GKeyFile* file, const char* group, const char* key) {
        gchar* got = g_key_file_get_string(file, group, key, nullptr);
        std::string copy = got != nullptr ? got : "(none)";
        g_free(got);
        return copy;
    };

    GKeyFile* dolphin = keys(kTemplate_servicemenu_desktop);
    EXPECT_EQ(value(dolphin, "Desktop Entry", "MimeType"), "all/all;") << "files and folders alike";
    g_key_file_free(dolphin);

    GKeyFile* fmActions = keys(kTemplate_file_manager_action_desktop);
    gchar** profiles = g_key_file_get_string_list(fmActions, "Desktop Entry", "Profiles", nullptr, nullptr);
    ASSERT_NE(profiles, nullptr);
    for (gchar** profile = profiles; *profile != nullptr; profile++) {
        const std::string group = std::string("X-Action-Profile ") + *profile;
        EXPECT_EQ(value(fmActions, group.c_str(), "MimeTypes"), "all/all;") << group;
    }
    g_strfreev(profiles);
    g_key_file_free(fmActions);

    GKeyFile* nemo = keys(kTemplate_tunestrand_nemo_action);
    EXPECT_EQ(value(nemo, "Nemo Action", "Extensions"), "any;");
    EXPECT_EQ(value(nemo, "Nemo Action", "Selection"), "notnone");
    g_key_file_free(nemo);

    // Thunar's action, read as Thunar reads it: every kind of item named, any name.
    struct ThunarReading {
        std::set<std::string> kinds;
        std::string element, patterns;
    } reading;
    GMarkupParser parser{};
    parser.start_element = [](GMarkupParseContext*, const gchar* name, const gchar**, const gchar**, gpointer data, GError**) {
        auto* r = static_cast<ThunarReading*>(data);
        r->element = name;
        if (std::strcmp(name, "directories") == 0 || std::strstr(name, "-files") != nullptr)
            r->kinds.insert(name);
    };
    parser.text = [](GMarkupParseContext*, const gchar* text, gsize length, gpointer data, GError**) {
        auto* r = static_cast<ThunarReading*>(data);
        if (r->element == "patterns")
            r->patterns.append(text, length);
    };
    parser.end_element = [](GMarkupParseContext*, const gchar*, gpointer data, GError**) {
        static_cast<ThunarReading*>(data)->element.clear();
    };
    const std::string action = std::string("<actions>") + kTemplate_thunar_action_xml + "</actions>";
    GMarkupParseContext* context = g_markup_parse_context_new(&parser, GMarkupParseFlags(0), &reading, nullptr);
    EXPECT_TRUE(g_markup_parse_context_parse(context, action.data(), gssize(action.size()), nullptr)
        && g_markup_parse_context_end_parse(context, nullptr));
    g_markup_parse_context_free(context);
    EXPECT_EQ(reading.patterns, "*");
    for (const std::string& kind : thunar_item_kinds())
        EXPECT_EQ(reading.kinds.count(kind), 1u) << "Thunar's action leaves out <" << kind << "/>";
}

TEST(Templates, OurFilesAreKnownByTheirMarker)
{
    EXPECT_TRUE(is_ours(expand("# @MARKER@\n", {{"@MARKER@", kMarker}})));
    EXPECT_FALSE(is_ours("[Desktop Entry]\nName=Mine\n"));
    EXPECT_EQ(std::string(kMarker).find("--"), std::string::npos) << "it stands in XML comments";
}

} // namespace
