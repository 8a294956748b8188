// Text fields hold paths: their bytes come back unchanged, also when they are not UTF-8.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "PathText.h"

namespace {

TEST(PathText, BytesSurviveTheTextWhateverTheyAre)
{
    const std::string cases[] = {
        "/home/ann/Music/",
        "/m/Caf\xc3\xa9/\xe2\x82\xac/\xf0\x9f\x8e\xb5.mp3",   // 2-, 3- and 4-byte characters
        "/m/\xff\xfe latin-1 \xe9t\xe9",                       // bytes that are not UTF-8
        "/m/\xc0\xaf overlong, \xed\xa0\x80 surrogate, \xf4\x90\x80\x80 too large",
        "/m/cut short \xe2\x82",
        std::string("/m/\x00 nul", 8),
    };
    for (const std::string& bytes : cases)
        EXPECT_EQ(kit::bytes_from_text(kit::text_from_bytes(bytes)), bytes);
}

TEST(PathText, ValidUtf8ReadsAsItsCharactersAndAnEditKeepsTheOtherBytes)
{
    EXPECT_EQ(kit::text_from_bytes("/m/Caf\xc3\xa9"), QString::fromUtf8("/m/Caf\xc3\xa9"));
    QString text = kit::text_from_bytes("/m/\xe9t\xe9/");
    EXPECT_EQ(text.size(), 7);
    text.append(QStringLiteral("mix"));
    EXPECT_EQ(kit::bytes_from_text(text), "/m/\xe9t\xe9/mix");
    // A surrogate that stands for no byte (typed or pasted) becomes a replacement mark.
    EXPECT_EQ(kit::bytes_from_text(QString(QChar(0xD800))), "\xef\xbf\xbd");
}

// Shown as the file managers show such names: GLib's reading in the user's file name encodings,
// marked when none explains the bytes. GLib reads the encodings once per process, so each
// setting is tried in a process of its own.
TEST(PathText, NamesThatAreNotUtf8ShowAsTheFileManagersShowThem)
{
    struct Case {
        const char* encoding;   // G_FILENAME_ENCODING, or null for none
        const char* bytes;
        const char* shown;
    } cases[] = {
        {nullptr, "/m/Caf\xc3\xa9.ogg", "/m/Caf\xc3\xa9.ogg"},
        {nullptr, "/m/caf\xe9.ogg", "/m/caf\xef\xbf\xbd.ogg (invalid encoding)"},
        // A user who keeps Latin-1 names and says so sees them as they were meant.
        {"UTF-8,ISO-8859-1", "/m/caf\xe9.ogg", "/m/caf\xc3\xa9.ogg"},
    };
    for (const Case& c : cases) {
        fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            if (c.encoding)
                setenv("G_FILENAME_ENCODING", c.encoding, 1);
            else
                unsetenv("G_FILENAME_ENCODING");
            _exit(kit::path_text_of(c.bytes) == QString::fromUtf8(c.shown) ? 0 : 1);
        }
        int status = -1;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.shown;
    }
}

} // namespace
