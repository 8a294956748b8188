// The text/uri-list decoder: exact bytes out, everything that is not a local file left out.
#include <gtest/gtest.h>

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

} // namespace
