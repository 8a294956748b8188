// The text/uri-list decoder: exact bytes out, everything that is not a local file left out.
#include <gtest/gtest.h>

#include <glib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "UriList.h"

namespace {

using Paths = std::vector<std::string>;

struct Case {
    const char* name;
    std::string list;
    Paths paths;
};

// Named in test listings by the case's name, not by its bytes.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class UriListTest : public ::testing::TestWithParam<Case> {};

TEST_P(UriListTest, DecodesToThePathBytes)
{
    EXPECT_EQ(kit::paths_from_uri_list(GetParam().list), GetParam().paths);
}

INSTANTIATE_TEST_SUITE_P(Lists, UriListTest,
    ::testing::Values(
        Case{"SpaceAndNonUtf8InOrder", "file:///music/a%20b.mp3\r\nfile:///music/%FF%FEx.ogg\r\n",
            {"/music/a b.mp3", "/music/\xff\xfex.ogg"}},
        Case{"Utf8StaysAsEncoded", "file:///m/Caf%C3%A9.mp3", {"/m/Caf\xc3\xa9.mp3"}},
        Case{"RawBytesPassThrough", "file:///m/raw \xe9.mp3\n", {"/m/raw \xe9.mp3"}},
        Case{"LfOnlyAndNoFinalNewline", "file:///a\nfile:///b", {"/a", "/b"}},
        Case{"CommentsAndBlankLinesSkipped", "# from the file manager\r\n\r\nfile:///a\r\n  \r\n", {"/a"}},
        Case{"LocalhostAndNoAuthority", "file://localhost/a\nFILE://LocalHost/b\nfile:/c", {"/a", "/b", "/c"}},
        Case{"OtherHostsAndSchemesSkipped", "file://server/share/a\nhttp://x/y\nsmb://s/f\nfile:relative",
            {}},
        Case{"BrokenEscapesSkipped", "file:///a%2\nfile:///b%zz\nfile:///ok%2f", {"/ok/"}},
        Case{"NulSkipped", std::string("file:///a%00b\nfile:///r\0w\nfile:///c", 35), {"/c"}},
        Case{"QueryAndFragmentAreNotPath", "file:///a%23b.mp3#frag\nfile:///c?x=1", {"/a#b.mp3", "/c"}},
        Case{"EmptyAndHostOnly", "\nfile://\nfile://localhost\n", {}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Every byte outside the unreserved set written as %XX, the slashes kept; read back exact by
// our own reader and by GLib's, as a file manager reads it.
TEST(UriListOf, EncodesEveryOtherByteAndReadsBackExact)
{
    const Paths paths = {"/music/a b#1?.mp3", "/m/caf\xe9 100%.ogg", "/m/C\xc3\xa9line & co/\x01\x7f\xff.flac",
        "/plain-name_1.~x"};
    const std::string list = kit::uri_list_of(paths);
    EXPECT_EQ(list.substr(0, list.find("\r\n")), "file:///music/a%20b%231%3F.mp3");
    EXPECT_NE(list.find("file:///plain-name_1.~x\r\n"), std::string::npos);
    EXPECT_EQ(kit::paths_from_uri_list(list), paths);
    // In a process of its own: GLib keeps the file name encoding it first reads for the rest of
    // the process, and other tests here set it in processes of their own.
    fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        size_t start = 0;
        for (const std::string& path : paths) {
            const size_t end = list.find("\r\n", start);
            gchar* read = g_filename_from_uri(list.substr(start, end - start).c_str(), nullptr, nullptr);
            if (read == nullptr || std::string(read) != path)
                _exit(1);
            g_free(read);
            start = end + 2;
        }
        _exit(0);
    }
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "GLib read another path back";
    EXPECT_EQ(kit::uri_list_of({"relative/x", std::string("/a\0b", 4), ""}), "");
}

} // namespace
