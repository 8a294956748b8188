// BString's searches and edits, as the song sorting and the writer use them.
#include <gtest/gtest.h>

#include <cerrno>

#include "Errors.h"
#include "String.h"

// Pins down BString's offsets, limits and clipping, and the errno mapping, with worked values.
TEST(BString, FindAndRemoveMakeTheTitleKey)
{
    BString key("/boot/home/mp3/Song.mp3");
    int32 slash = key.FindLast("/");
    // "/boot", "/home" and "/mp3" take 5, 5 and 4 bytes, so the last slash is at 14; removing 14
    // bytes keeps that slash in the key.
    ASSERT_EQ(slash, 14);
    key.Remove(0, slash);
    EXPECT_STREQ(key.String(), "/Song.mp3");
    EXPECT_EQ(key.FindFirst("x"), B_ERROR);
    EXPECT_EQ(BString("audio/x-wav").FindFirst("audio"), 0);
    EXPECT_EQ(BString("xaudio").FindFirst("audio"), 1);
}

TEST(BString, HoldsAnyBytes)
{
    const char raw[] = "/tmp/\xff\xfe name\n.mp3";
    BString s(raw);
    s += "\n";
    // sizeof raw counts the literal's NUL, which makes up for the newline just added.
    EXPECT_EQ(s.Length(), static_cast<int32>(sizeof raw));
    EXPECT_EQ(s.Bytes(), std::string(raw) + "\n");
    // An offset past the end or below zero removes nothing, so the length stays.
    s.Remove(100, 3);
    s.Remove(-1, 3);
    EXPECT_EQ(s.Length(), static_cast<int32>(sizeof raw));
}

TEST(BString, LengthsAreLimitsThatStopAtTheTextsEnd)
{
    const char* song = "song.mp3";
    EXPECT_EQ(BString(song, 4), "song");
    EXPECT_EQ(BString(song, 100), "song.mp3");
    EXPECT_EQ(BString(song, -1), "");
    EXPECT_EQ(BString(nullptr, 3), "");
    BString s("a");
    // The limits 100, -3 and 2 add the whole "song.mp3", nothing, and "so".
    s.Append(song, 100).Append(song, -3).Append(song, 2);
    EXPECT_EQ(s, "asong.mp3so");
}

TEST(Errors, ErrnoMapsToStatuses)
{
    struct Case { int error; int32 status; };
    for (Case c : {Case{ENOENT, B_ENTRY_NOT_FOUND}, Case{EACCES, B_PERMISSION_DENIED},
             Case{EROFS, B_READ_ONLY_DEVICE}, Case{EISDIR, B_IS_A_DIRECTORY}, Case{ENOSPC, B_DEVICE_FULL},
             Case{ENOTDIR, B_NOT_A_DIRECTORY}, Case{EEXIST, B_FILE_EXISTS}, Case{0, B_OK}}) {
        EXPECT_EQ(status_from_errno(c.error), c.status) << c.error;
        // B_OK is 0 and failures are negative, so a status is below 1.
        EXPECT_LT(c.status, 1);
    }
}
