// Thunar's actions file read by its structure and merged, without a whole install.
#include <gtest/gtest.h>

#include <algorithm>

#include "ThunarActions.h"

namespace {

using namespace integration;

// The unique-id is the value of kThunarId, which is what makes read_uca mark an action as ours.
const std::string kOurs = "<action><unique-id>tunestrand-playlist</unique-id></action>";

TEST(ThunarActions, OursIsAddedOnceAndTakenOutAgain)
{
    // The commented-out action must count for neither the XML parser nor find_spans: read_uca
    // refuses a file when their two counts differ.
    const std::string user = "<?xml version=\"1.0\"?>\n<actions>\n<action><name>Mine</name><unique-id>1-1</unique-id></action>\n"
                             "<!-- <action>in a comment</action> -->\n</actions>\n";
    UcaFile file;
    std::string reason;
    ASSERT_TRUE(read_uca(user, &file, &reason)) << reason;
    EXPECT_EQ(file.actions.size(), 1u);
    const std::string with = merged(file, kOurs);
    EXPECT_EQ(with, user.substr(0, user.rfind("</actions>")) + kOurs + "\n</actions>\n");

    UcaFile again;
    ASSERT_TRUE(read_uca(with, &again, &reason)) << reason;
    EXPECT_EQ(again.ours, (std::vector<bool>{false, true}));
    // The old element goes out with the line end after it, and the new one goes in at the same
    // place, so the bytes match.
    EXPECT_EQ(merged(again, kOurs), with) << "added once";
    EXPECT_EQ(merged(again, ""), user);
}

// Whatever the file's shape, taking ours out again gives back its bytes.
TEST(ThunarActions, EveryShapeComesBackAsItWas)
{
    // The shapes vary what surrounds the closing tag. In "<actions></actions>" it shares its line,
    // so merged() puts a line end before our action and removal has to take that one back. In the
    // shape with "  </actions>" our action goes in before the indentation, and the line end after
    // it is taken.
    const char* const shapes[] = {
        "<actions>\n</actions>\n",
        "<actions>\n</actions>",
        "<actions></actions>",
        "<actions><action><unique-id>1</unique-id></action></actions>",
        "<?xml version=\"1.0\"?>\r\n<actions>\r\n<action><unique-id>1</unique-id></action>\r\n</actions>\r\n",
        "<?xml version=\"1.0\"?>\r\n<actions>\r\n  </actions>",
        "<actions>\n\t<action/>\n\t</actions>\n<!-- after -->\n",
    };
    for (const std::string text : shapes) {
        SCOPED_TRACE(text);
        UcaFile file, with;
        std::string reason;
        ASSERT_TRUE(read_uca(text, &file, &reason)) << reason;
        const std::string added = merged(file, "<action>\n<unique-id>tunestrand-playlist</unique-id>\n</action>");
        ASSERT_TRUE(read_uca(added, &with, &reason)) << reason;
        EXPECT_EQ(std::count(with.ours.begin(), with.ours.end(), true), 1);
        // Both searches give the same position only if the line feed inside the action became
        // "\r\n"; otherwise the first finds nothing.
        if (text.find("\r\n") != std::string::npos) {
            EXPECT_EQ(added.find("tunestrand-playlist</unique-id>\r\n"), added.find("tunestrand-playlist")) << added;
        }
        EXPECT_EQ(merged(with, ""), text);
    }
}

// Only an <action> directly under <actions> is an action: a unique-id of ours in another
// element, or deeper in an action, makes nothing ours.
TEST(ThunarActions, OnlyTopLevelActionsAreActions)
{
    // The group's id sits outside an action, and the one in <sub> is a level too deep for
    // uca_start to take.
    const std::string text = "<actions>\n<action><name>Mine</name><unique-id>1</unique-id></action>\n"
                             "<group><unique-id>tunestrand-playlist</unique-id></group>\n"
                             "<action><unique-id>2</unique-id><sub><unique-id>tunestrand-playlist</unique-id></sub></action>\n"
                             "</actions>\n";
    UcaFile file;
    std::string reason;
    ASSERT_TRUE(read_uca(text, &file, &reason)) << reason;
    EXPECT_EQ(file.ours, (std::vector<bool>{false, false}));
    EXPECT_EQ(merged(file, ""), text);
}

TEST(ThunarActions, WhatIsNotAnActionsFileIsRefused)
{
    // "<menu>" is well-formed and fails only on its root's name; the lone "<actions>" fails only
    // when the parse is ended.
    const char* const refused[] = {
        "",
        "<actions>",
        "<actions><action></actions>",
        "<menu><action/></menu>",
        "not xml at all",
    };
    for (const char* text : refused) {
        UcaFile file;
        std::string reason;
        EXPECT_FALSE(read_uca(text, &file, &reason)) << text;
        EXPECT_FALSE(reason.empty()) << text;
    }
}

TEST(ThunarActions, OurActionNamesTheProgramAsOneWord)
{
    // Shell quoting comes first, giving '/opt/it'\''s/tunestrand', then XML escaping turns each
    // quote into &apos;. %F stays outside the quotes as its own word.
    const std::string action = thunar_action("/opt/it's/tunestrand");
    EXPECT_NE(action.find("<command>&apos;/opt/it&apos;\\&apos;&apos;s/tunestrand&apos; %F</command>"), std::string::npos)
        << action;
    EXPECT_NE(action.find("<unique-id>tunestrand-playlist</unique-id>"), std::string::npos);
    // merged() supplies the line end itself; another here would leave an empty line behind after
    // removal.
    EXPECT_NE(action.back(), '\n');
}

} // namespace
