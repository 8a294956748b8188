// The program's arguments: modes, the order of paths, and what is refused.
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Runs parse_command_line on short argument lists and compares the resulting fields. The parser
// starts at index 1, so this helper puts a program name in front and the cases list only what a
// user would type. Accepted forms are checked by mode and value, refused ones by kError and a
// piece of the message. Only strings are read, so the paths and files named need not exist.
CommandLine parse(std::vector<const char*> args)
{
    args.insert(args.begin(), "tunestrand");
    return parse_command_line(static_cast<int>(args.size()), args.data());
}

TEST(CommandLine, PathsKeepTheirOrderAndBytes)
{
    // The byte \xe9 on its own is not valid UTF-8, so this would fail if paths were converted on
    // the way. The "-" stays a path because no -o precedes it.
    CommandLine line = parse({"b", "/a/x", "caf\xe9", "-", "./rel"});
    EXPECT_EQ(line.mode, CommandLine::kWindow);
    EXPECT_EQ(line.paths, (std::vector<std::string>{"b", "/a/x", "caf\xe9", "-", "./rel"}));

    // With no arguments the list holds just the program name, the parser's loop does not run and
    // the defaults remain.
    EXPECT_EQ(parse({}).mode, CommandLine::kWindow);
    EXPECT_TRUE(parse({}).paths.empty());
}

TEST(CommandLine, OutputTakesTheNextArgumentWhereverItStands)
{
    // "one" goes to the paths, -o takes "out.m3u" and steps over it, and "two" goes to the paths
    // again.
    CommandLine line = parse({"one", "-o", "out.m3u", "two"});
    EXPECT_EQ(line.mode, CommandLine::kWrite);
    EXPECT_EQ(line.output, "out.m3u");
    EXPECT_EQ(line.paths, (std::vector<std::string>{"one", "two"}));

    line = parse({"-o", "-", "dir"});
    EXPECT_EQ(line.mode, CommandLine::kWrite);
    EXPECT_EQ(line.output, "-");

    // A name that looks like an option is still the file name after -o.
    EXPECT_EQ(parse({"-o", "--help"}).output, "--help");
}

TEST(CommandLine, RelativePlaylistsAndTheDesktop)
{
    // --relative comes before the -o it depends on, which passes because the combination is judged
    // only after all arguments are read.
    CommandLine line = parse({"--relative", "-o", "Playlists/p.m3u", "Artist"});
    EXPECT_EQ(line.mode, CommandLine::kWrite);
    EXPECT_TRUE(line.relative);
    EXPECT_FALSE(parse({"-o", "p.m3u", "Artist"}).relative);

    // The space belongs to a single argument and must not split the path.
    line = parse({"--install-integration", "--program", "/opt/a b/tunestrand"});
    EXPECT_EQ(line.mode, CommandLine::kInstall);
    EXPECT_EQ(line.program, "/opt/a b/tunestrand");
    EXPECT_EQ(parse({"--install-integration"}).program, "");
    EXPECT_EQ(parse({"--uninstall-integration"}).mode, CommandLine::kUninstall);
    EXPECT_FALSE(parse({"--install-integration"}).quiet);
    // --quiet is tried on either side of the option it belongs to, since its check too waits for
    // the end of the loop.
    EXPECT_TRUE(parse({"--quiet", "--install-integration"}).quiet);
    EXPECT_TRUE(parse({"--uninstall-integration", "--quiet"}).quiet);
}

// Empty: the file's name decides.
TEST(CommandLine, FormatIsTheWordGiven)
{
    // The ending .pls leaves the field empty: the parser reports only what --format said and does
    // not look at the name itself.
    EXPECT_EQ(parse({"-o", "a.pls", "dir"}).format, "");
    for (const char* word : {"m3u", "extm3u", "pls", "xspf"}) {
        CommandLine line = parse({"-o", "-", "--format", word, "dir"});
        EXPECT_EQ(line.mode, CommandLine::kWrite) << line.error;
        EXPECT_EQ(line.format, word);
    }
}

TEST(CommandLine, DoubleDashEndsTheOptions)
{
    // Had "--" not ended the options, --help would give kHelp. Here both words are kept as paths
    // and the mode stays kWindow.
    CommandLine line = parse({"--", "-o", "--help"});
    EXPECT_EQ(line.mode, CommandLine::kWindow);
    EXPECT_EQ(line.paths, (std::vector<std::string>{"-o", "--help"}));
}

TEST(CommandLine, SortAndShuffleOrderTheWrittenPlaylist)
{
    // The rows put the options before, between and after the path to show that position does not
    // matter. A repeated --shuffle is accepted, unlike a repeated --sort.
    struct Case {
        std::vector<const char*> args;
        CommandLine::Order order;
        // Defaults to false, so only the rows that expect --unique have to name it.
        bool unique = false;
    } cases[] = {
        {{"-o", "-", "dir"}, CommandLine::kAsFound},
        {{"-o", "-", "--sort", "path", "dir"}, CommandLine::kByPath},
        {{"--sort", "title", "-o", "x.m3u", "dir"}, CommandLine::kByTitle},
        {{"-o", "x.xspf", "dir", "--sort", "album"}, CommandLine::kByAlbum},
        {{"dir", "--shuffle", "-o", "-"}, CommandLine::kShuffled},
        {{"-o", "-", "--shuffle", "dir", "--shuffle"}, CommandLine::kShuffled},
        {{"-o", "-", "--unique", "dir"}, CommandLine::kAsFound, true},
        {{"--shuffle", "dir", "--unique", "-o", "-"}, CommandLine::kShuffled, true},
        {{"--unique", "--sort", "title", "-o", "-", "dir"}, CommandLine::kByTitle, true},
    };
    for (const Case& c : cases) {
        CommandLine line = parse(c.args);
        EXPECT_EQ(line.mode, CommandLine::kWrite) << line.error;
        EXPECT_EQ(line.order, c.order);
        EXPECT_EQ(line.unique, c.unique) << c.order;
        // Finding exactly "dir" also proves that sort keys and the -o value were consumed and did
        // not slip in among the paths.
        EXPECT_EQ(line.paths, std::vector<std::string>{"dir"}) << c.order;
    }
    // The key is the next argument, so a path named like a key is still a path elsewhere.
    EXPECT_EQ(parse({"-o", "-", "title", "--sort", "path"}).paths, std::vector<std::string>{"title"});
}

TEST(CommandLine, HelpAndVersion)
{
    EXPECT_EQ(parse({"--help"}).mode, CommandLine::kHelp);
    // A path already read does not stop -h from ending the parse with kHelp.
    EXPECT_EQ(parse({"x", "-h"}).mode, CommandLine::kHelp);
    EXPECT_EQ(parse({"--version"}).mode, CommandLine::kVersion);
}

TEST(CommandLine, MistakesAreErrorsThatSayWhat)
{
    // Each row names a fragment of the expected message, so the wording around it may change. Some
    // rows contain more than one mistake and so fix the order of the checks: "-o - --sort path
    // --shuffle" also lacks a PATH, yet the clash of the two orders must be what is reported.
    struct Case {
        std::vector<const char*> args;
        const char* says;
    } cases[] = {
        {{"-o"}, "needs a file name"},
        {{"dir", "-o", ""}, "empty"},
        {{"-o", "a", "-o", "b"}, "only one -o"},
        {{"--frobnicate"}, "unknown option --frobnicate"},
        {{"-x", "dir"}, "unknown option -x"},
        {{"-o", "-", "--sort", "name", "dir"}, "unknown sort key 'name' for --sort (use path, title or album)"},
        {{"-o", "-", "--sort", "Title"}, "unknown sort key 'Title'"},
        {{"-o", "-", "--sort"}, "option --sort needs a key: path, title or album"},
        {{"-o", "-", "--format", "M3U", "dir"}, "unknown format 'M3U' for --format (use m3u, extm3u, pls or xspf)"},
        {{"-o", "-", "--format"}, "option --format needs a format"},
        {{"-o", "-", "--format", "pls", "--format", "pls", "dir"}, "only one --format"},
        {{"--format", "xspf", "dir"}, "--format goes with -o"},
        {{"-o", "-", "--sort", "path", "--sort", "title"}, "only one --sort"},
        {{"-o", "-", "--sort", "path", "--shuffle"}, "--sort and --shuffle cannot be used together"},
        {{"-o", "-", "--shuffle", "--sort", "title"}, "--sort and --shuffle cannot be used together"},
        {{"--sort", "path", "dir"}, "--sort needs -o FILE"},
        {{"--shuffle", "dir"}, "--shuffle needs -o FILE"},
        {{"--unique", "dir"}, "--unique needs -o FILE"},
        {{"-o", "out.m3u"}, "at least one PATH"},
        {{"--relative", "dir"}, "--relative goes with -o FILE"},
        {{"-o", "-", "--relative", "dir"}, "--relative goes with -o FILE"},
        {{"--install-integration", "dir"}, "take no paths"},
        {{"--uninstall-integration", "-o", "x", "dir"}, "take no paths"},
        {{"--program", "/bin/true"}, "--program goes with --install-integration"},
        {{"--install-integration", "--program"}, "needs the program's path"},
        {{"--install-integration", "--uninstall-integration"}, "cannot be used together"},
        {{"--uninstall-integration", "--install-integration"}, "cannot be used together"},
        {{"--quiet", "dir"}, "--quiet goes with --install-integration"},
        {{"--quiet", "-o", "-", "dir"}, "--quiet goes with --install-integration"},
    };
    for (const Case& c : cases) {
        CommandLine line = parse(c.args);
        // Printing the expected fragment tells which row failed, as all of them share this one
        // loop.
        EXPECT_EQ(line.mode, CommandLine::kError) << c.says;
        // find gives npos when the fragment is absent, and the message actually produced is then
        // printed.
        EXPECT_NE(line.error.find(c.says), std::string::npos) << line.error;
    }
}

} // namespace
