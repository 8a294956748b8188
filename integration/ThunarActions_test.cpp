// Thunar's actions file read by its structure and merged, without a whole install.
#include <gtest/gtest.h>

#include "ThunarActions.h"

namespace {

using namespace integration;

const std::string kOurs = "<action><unique-id>tunestrand-playlist</unique-id></action>";

TEST(ThunarActions, OursIsAddedOnceAndTakenOutAgain)
{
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
    EXPECT_EQ(merged(again, kOurs), with) << "added once";
    EXPECT_EQ(merged(again, ""), user);
}

TEST(ThunarActions, WhatIsNotAnActionsFileIsRefused)
{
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
    const std::string action = thunar_action("/opt/it's/tunestrand");
    EXPECT_NE(action.find("<command>&apos;/opt/it&apos;\\&apos;&apos;s/tunestrand&apos; %F</command>"), std::string::npos)
        << action;
    EXPECT_NE(action.find("<unique-id>tunestrand-playlist</unique-id>"), std::string::npos);
    EXPECT_NE(action.back(), '\n');
}

} // namespace
