// The lines of mimeapps.list that the pins are written in and taken out of, and their record.
#include <gtest/gtest.h>

#include "DefaultPins.h"

namespace {

using namespace integration;

TEST(DefaultPins, KeyLinesTellGroupsKeysAndCommentsApart)
{
    const std::string text = "# note\n[Added Associations]\na/b=x.desktop;\n\n [Default Applications] \nc/d=y.desktop";
    const std::vector<KeyLine> lines = key_lines(text);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_FALSE(lines[0].key || lines[0].header);
    EXPECT_TRUE(lines[1].header);
    EXPECT_EQ(lines[1].group, "Added Associations");
    EXPECT_TRUE(lines[2].key);
    EXPECT_FALSE(lines[3].key);
    EXPECT_TRUE(lines[4].header);
    EXPECT_EQ(lines[4].group, "Default Applications");
    EXPECT_TRUE(lines[5].key);
    EXPECT_EQ(text.substr(lines[5].start, lines[5].end - lines[5].start), "c/d=y.desktop");
}

TEST(DefaultPins, PinsGoInAndComeOutLeavingTheRestAsItWas)
{
    const std::vector<Pin> pins = {{"audio/mpeg", "player.desktop"}, {"inode/directory", "files.desktop"}};
    struct Case {
        const char* name;
        std::string before, with;
        bool addedGroup;
    } cases[] = {
        {"empty", "", "[Default Applications]\naudio/mpeg=player.desktop\ninode/directory=files.desktop\n", true},
        {"a group of defaults", "[Default Applications]\na/b=x.desktop\n\n[Added Associations]\n",
            "[Default Applications]\na/b=x.desktop\naudio/mpeg=player.desktop\ninode/directory=files.desktop\n\n[Added Associations]\n",
            false},
        {"no last line feed", "[Default Applications]\na/b=x.desktop",
            "[Default Applications]\na/b=x.desktop\naudio/mpeg=player.desktop\ninode/directory=files.desktop", false},
        {"another group only", "[Added Associations]\na/b=x.desktop;\n",
            "[Default Applications]\naudio/mpeg=player.desktop\ninode/directory=files.desktop\n[Added Associations]\na/b=x.desktop;\n",
            true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool addedGroup = false;
        const std::string with = with_pins(c.before, pins, &addedGroup);
        EXPECT_EQ(with, c.with);
        EXPECT_EQ(addedGroup, c.addedGroup);
        Pins recorded{pins, addedGroup, false};
        EXPECT_EQ(without_pins(with, recorded), c.before);
    }
}

TEST(DefaultPins, AChangedPinIsTheUsers)
{
    Pins recorded{{{"audio/mpeg", "player.desktop"}}, true, false};
    EXPECT_EQ(without_pins("[Default Applications]\naudio/mpeg=other.desktop\n", recorded),
        "[Default Applications]\naudio/mpeg=other.desktop\n");
}

TEST(DefaultPins, TheRecordReadsBackAsWritten)
{
    const Pins pins{{{"audio/mpeg", "player.desktop"}, {"audio/flac", "a b.desktop"}}, true, true};
    const Pins read = read_pins(pins_record(pins));
    EXPECT_EQ(read.lines, pins.lines);
    EXPECT_TRUE(read.group);
    EXPECT_TRUE(read.file);
    EXPECT_TRUE(read_pins("not a key file [").lines.empty());
}

TEST(DefaultPins, TheTypesAnEntryClaims)
{
    EXPECT_EQ(claimed_types("[Desktop Entry]\nMimeType=inode/directory;audio/mpeg;\n"),
        (std::vector<std::string>{"inode/directory", "audio/mpeg"}));
    EXPECT_TRUE(claimed_types("[Desktop Entry]\nName=x\n").empty());
}

} // namespace
