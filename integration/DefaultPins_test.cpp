// The lines of mimeapps.list that the pins are written in and taken out of, and their record.
#include <gtest/gtest.h>

#include <glib.h>

#include "DefaultPins.h"

namespace {

using namespace integration;

// Covers the two readings the pins depend on: which group a line falls in, and where its bytes
// end. The text has a comment, a blank line, a header with spaces around it and a last line
// without a line feed, and each still counts as one line, hence six.
TEST(DefaultPins, KeyLinesTellGroupsKeysAndCommentsApart)
{
    const std::string text = "# note\n[Added Associations]\na/b=x.desktop;\n\n [Default Applications] \nc/d=y.desktop";
    const std::vector<KeyLine> lines = key_lines(text);
    ASSERT_EQ(lines.size(), 6u);
    const std::vector<KeyLine> crlf = key_lines("[Default Applications]\r\na=b\r\n");
    // The final CR LF opens no third line, since the scan stops once the next start equals the
    // text's size.
    ASSERT_EQ(crlf.size(), 2u);
    EXPECT_TRUE(crlf[0].header);
    EXPECT_EQ(crlf[0].group, "Default Applications");
    // The end leaves out the CR, so "a=b" is 3 bytes long. without_pins compares exactly this span
    // with the pin as written, and a CR left in it would make no pin match in a CR LF file.
    EXPECT_EQ(crlf[1].end, crlf[1].start + 3);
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

// Each case goes through with_pins and back through without_pins, and must give its first text
// again byte for byte, whatever its line ends and whether or not its last line had one.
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
        {"CR LF line ends", "[Default Applications]\r\na/b=x.desktop\r\n\r\n[Added Associations]\r\n",
            "[Default Applications]\r\na/b=x.desktop\r\naudio/mpeg=player.desktop\r\ninode/directory=files.desktop\r\n"
            "\r\n[Added Associations]\r\n",
            false},
        {"CR LF, no last line end", "[Default Applications]\r\na/b=x.desktop",
            "[Default Applications]\r\na/b=x.desktop\r\naudio/mpeg=player.desktop\r\ninode/directory=files.desktop", false},
        {"CR LF, another group only", "[Added Associations]\r\na/b=x.desktop;\r\n",
            "[Default Applications]\r\naudio/mpeg=player.desktop\r\ninode/directory=files.desktop\r\n"
            "[Added Associations]\r\na/b=x.desktop;\r\n",
            true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool addedGroup = false;
        const std::string with = with_pins(c.before, pins, &addedGroup);
        EXPECT_EQ(with, c.with);
        EXPECT_EQ(addedGroup, c.addedGroup);
        // The flag from with_pins has to travel in the record: without_pins looks at the group
        // line only when it is true. In the "empty" case it is what lets the header go too,
        // leaving "".
        Pins recorded{pins, addedGroup, false};
        GKeyFile* keys = g_key_file_new();
        EXPECT_TRUE(g_key_file_load_from_data(keys, with.data(), with.size(), G_KEY_FILE_NONE, nullptr));
        gchar** types = g_key_file_get_keys(keys, kDefaultsGroup, nullptr, nullptr);
        // At least two, not exactly two, because some cases already hold a/b in the group. A
        // missing group gives a null list, counted as 0.
        EXPECT_GE(types != nullptr ? g_strv_length(types) : 0u, 2u) << "GLib reads the pins in the group";
        g_strfreev(types);
        g_key_file_free(keys);
        // Without a last line end, taking out the inode/directory line also takes the line end
        // before it; the audio/mpeg line then ends the text and goes the same way, back to
        // "a/b=x.desktop".
        EXPECT_EQ(without_pins(with, recorded), c.before);
    }
}

// Lines are matched whole, type and id together, so a new id for a pinned type keeps the line. The
// group line stays as well, though recorded as the install's, because a key is left under it.
TEST(DefaultPins, AChangedPinIsTheUsers)
{
    Pins recorded{{{"audio/mpeg", "player.desktop"}}, true, false};
    EXPECT_EQ(without_pins("[Default Applications]\naudio/mpeg=other.desktop\n", recorded),
        "[Default Applications]\naudio/mpeg=other.desktop\n");
}

TEST(DefaultPins, TheRecordReadsBackAsWritten)
{
    Record record;
    record.pins = Pins{{{"audio/mpeg", "player.desktop"}, {"audio/flac", "a b.desktop"}}, true, true};
    // The second folder has a line feed, a byte that is not UTF-8 and a backslash, which would
    // break or alter a key file line unless escaped. Both begin with a slash, as read_record drops
    // any folder that doesn't.
    record.folders = {"/home/u/.local/share/nemo", "/home/u/odd \n\xe9\\=;[x]"};
    record.thunarSeed = "abc123";
    const Record read = read_record(record_text(record));
    EXPECT_EQ(read.pins.lines, record.pins.lines);
    EXPECT_TRUE(read.pins.group);
    EXPECT_TRUE(read.pins.file);
    EXPECT_EQ(read.folders, record.folders);
    EXPECT_EQ(read.thunarSeed, "abc123");
    // Text GLib can't parse gives an empty record, not an error.
    EXPECT_TRUE(read_record("not a key file [").pins.lines.empty());
    // A record of an install before folders were recorded.
    const Record old = read_record("[Pinned Defaults]\naudio/mpeg=p.desktop\n[Written]\nGroup=false\nFile=true\n");
    // Keys that are absent read as no folders and an empty seed, so older records stay readable.
    EXPECT_EQ(old.pins.lines.size(), 1u);
    EXPECT_TRUE(old.folders.empty());
    EXPECT_EQ(old.thunarSeed, "");
}

TEST(DefaultPins, TheTypesAnEntryClaims)
{
    // The list's closing semicolon adds no empty type.
    EXPECT_EQ(claimed_types("[Desktop Entry]\nMimeType=inode/directory;audio/mpeg;\n"),
        (std::vector<std::string>{"inode/directory", "audio/mpeg"}));
    EXPECT_TRUE(claimed_types("[Desktop Entry]\nName=x\n").empty());
}

} // namespace
