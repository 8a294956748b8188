// The fields of the templates and the quoting of the program's path, read back by the readers
// the file managers use: GLib's key files and shell-like words, a POSIX shell, an XML parser.
#include <gtest/gtest.h>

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
        const ts_test::RunResult shell = ts_test::run_shell("printf %s " + shell_word(program), dir.Path(), dir.Path());
        EXPECT_EQ(shell.out, program);
        ASSERT_TRUE(g_shell_parse_argv(shell_word(program).c_str(), nullptr, &argv, nullptr));
        EXPECT_EQ(argv[0], program);
        g_strfreev(argv);

        // XML text, as Thunar's file holds it.
        const std::string xml = "<command>" + kit::xml_escaped(shell_word(program)) + "</command>";
        std::string text;
        GMarkupParser parser{};
        parser.text = [](GMarkupParseContext*, const gchar* t, gsize length, gpointer data, GError**) {
            static_cast<std::string*>(data)->append(t, length);
        };
        GMarkupParseContext* context = g_markup_parse_context_new(&parser, GMarkupParseFlags(0), &text, nullptr);
        EXPECT_TRUE(g_markup_parse_context_parse(context, xml.data(), gssize(xml.size()), nullptr));
        g_markup_parse_context_free(context);
        EXPECT_EQ(text, shell_word(program));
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

TEST(Templates, OurFilesAreKnownByTheirMarker)
{
    EXPECT_TRUE(is_ours(expand("# @MARKER@\n", {{"@MARKER@", kMarker}})));
    EXPECT_FALSE(is_ours("[Desktop Entry]\nName=Mine\n"));
    EXPECT_EQ(std::string(kMarker).find("--"), std::string::npos) << "it stands in XML comments";
}

} // namespace
