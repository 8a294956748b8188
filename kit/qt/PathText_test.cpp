// Text fields hold paths: their bytes come back unchanged, also when they are not UTF-8.
#include <gtest/gtest.h>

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

} // namespace
