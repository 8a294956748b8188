// BFile on real files: open modes, whole writes, and what is not a regular file.
#include "File.h"

#include "Directory.h"
#include "Entry.h"
#include "StorageFixture.h"

namespace {

// Checks BFile by what it leaves on disk as well as by the status it returns. The tests open files
// by path, ref, entry and folder with leaf, then write or read through the object and look at the
// result. Refused opens matter as much as successful ones: a link, a FIFO, a device or a locked
// folder must give its own status, and where a refused open could have created or emptied a file,
// the test looks for that too.
class FileTest : public ts_test::StorageFixture {};

// Each row opens "target" (holding "0123456789" unless missing) and writes "ab" when it may.
TEST_F(FileTest, OpenModes)
{
    struct Case {
        const char* name;
        bool exists;
        uint32 mode;
        status_t status;
        const char* after;   // the file's content afterwards; null: no file
    } cases[] = {
        {"513 keeps the length, writes at the start", true, B_WRITE_ONLY | B_CREATE_FILE, B_OK, "ab23456789"},
        {"513 creates a missing file", false, B_WRITE_ONLY | B_CREATE_FILE, B_OK, "ab"},
        {"erase empties", true, B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE, B_OK, "ab"},
        {"at end appends", true, B_WRITE_ONLY | B_OPEN_AT_END, B_OK, "0123456789ab"},
        {"read-write", true, B_READ_WRITE, B_OK, "ab23456789"},
        {"fail if exists, existing", true, B_WRITE_ONLY | B_FAIL_IF_EXISTS, B_FILE_EXISTS, "0123456789"},
        {"fail if exists, missing", false, B_WRITE_ONLY | B_FAIL_IF_EXISTS, B_OK, "ab"},
        {"read-only, missing", false, B_READ_ONLY, B_ENTRY_NOT_FOUND, nullptr},
        {"no create, missing", false, B_WRITE_ONLY, B_ENTRY_NOT_FOUND, nullptr},
        {"no such access mode", true, 3, B_BAD_VALUE, "0123456789"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = At("target");
        // Each row starts afresh, so a file left by the row before cannot stand in for a missing
        // one.
        unlink(path.c_str());
        if (c.exists)
            MakeFile("target", "0123456789");
        BFile file(path.c_str(), c.mode);
        ASSERT_EQ(file.InitCheck(), c.status);
        if (c.status == B_OK) {
            // Without erasing, the two bytes overwrite the first two of ten and give "ab23456789";
            // with B_OPEN_AT_END they land after the tenth.
            EXPECT_EQ(file.Write("ab", 2), 2);
        }
        file.Unset();
        // A refused open must also leave things as they were: "0123456789" unchanged, or no file
        // where none existed.
        if (c.after) {
            EXPECT_EQ(ReadAll(path), c.after);
        } else {
            EXPECT_NE(access(path.c_str(), F_OK), 0);
        }
    }
}

TEST_F(FileTest, NoFollowRefusesALinkInTheFilesPlaceAndLeavesItsTargetAlone)
{
    std::string folder = MakeFolder("own");
    MakeFile("elsewhere", "kept");
    MakeLink("own/list.m3u", At("elsewhere"));
    MakeLink("own/dangling.m3u", At("nothing-here"));
    BDirectory dir(folder.c_str());
    for (const char* leaf : {"list.m3u", "dangling.m3u"}) {
        // Create and erase are both asked for, so following the links would empty "elsewhere" or
        // create "nothing-here". The checks after the loop show that neither happened.
        BFile file(&dir, leaf, B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE | B_OPEN_NO_FOLLOW);
        EXPECT_EQ(file.InitCheck(), B_LINK_LIMIT) << leaf;
    }
    EXPECT_EQ(ReadAll(At("elsewhere")), "kept");
    EXPECT_NE(access(At("nothing-here").c_str(), F_OK), 0);

    // A plain file, or none yet, opens as without the flag.
    BFile fresh(&dir, "fresh.m3u", B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE | B_OPEN_NO_FOLLOW);
    ASSERT_EQ(fresh.InitCheck(), B_OK);
    EXPECT_EQ(fresh.Write("ab", 2), 2);
}

TEST_F(FileTest, ReadWriteAndSizeThroughEveryWayOfNamingTheFile)
{
    std::string folder = MakeFolder("in");
    BDirectory dir(folder.c_str());
    std::string big(1 << 20, 'z');
    {
        // The block ends the writer's life, closing its descriptor before the readers below open
        // the same file.
        BFile file(&dir, "big", B_WRITE_ONLY | B_CREATE_FILE);
        ASSERT_EQ(file.InitCheck(), B_OK);
        EXPECT_EQ(file.Write(big.data(), big.size()), static_cast<ssize_t>(big.size()));
        off_t size = 0;
        ASSERT_EQ(file.GetSize(&size), B_OK);
        EXPECT_EQ(size, static_cast<off_t>(big.size()));
    }
    entry_ref ref(At("in/big"));
    BEntry entry(&ref);
    BFile byRef(&ref, B_READ_ONLY);
    BFile byEntry(&entry, B_READ_ONLY);
    for (BFile* file : {&byRef, &byEntry}) {
        ASSERT_EQ(file->InitCheck(), B_OK);
        // Eight zeroed bytes with only four read leave a terminator in place for the string
        // comparison.
        char buffer[8] = {};
        EXPECT_EQ(file->Read(buffer, 4), 4);
        EXPECT_STREQ(buffer, "zzzz");
        // Read-only: writing fails with a status, never a count.
        EXPECT_LT(file->Write("x", 1), 0);
    }
    BFile none;
    char c;
    EXPECT_EQ(none.Read(&c, 1), B_NO_INIT);
    EXPECT_EQ(none.Write(&c, 1), B_NO_INIT);
    // An empty leaf is refused outright, though the folder itself is open and valid.
    EXPECT_EQ(BFile(&dir, "", B_READ_ONLY).InitCheck(), B_BAD_VALUE);
}

TEST_F(FileTest, OnlyRegularFilesOpenAndNothingBlocks)
{
    // Opening a FIFO with nobody at the other end waits in blocking mode, so a mistake here would
    // hang the test instead of failing it.
    ts_test::Watchdog watchdog;
    MakeFolder("folder");
    MakeFifo("fifo");
    // The same status can come from two places. A folder opened for reading does open and is
    // turned away by its kind, while for writing the open itself fails. A FIFO with no reader
    // likewise opens for reading but fails at once for non-blocking writing, so that errno has to
    // map to B_UNSUPPORTED_FILE too.
    struct Case {
        std::string path;
        uint32 mode;
        status_t status;
    } cases[] = {
        {At("folder"), B_READ_ONLY, B_IS_A_DIRECTORY},
        {At("folder"), B_WRITE_ONLY | B_CREATE_FILE, B_IS_A_DIRECTORY},
        {At("fifo"), B_READ_ONLY, B_UNSUPPORTED_FILE},
        {At("fifo"), B_WRITE_ONLY | B_CREATE_FILE, B_UNSUPPORTED_FILE},
        {"/dev/null", B_READ_ONLY, B_UNSUPPORTED_FILE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BFile(c.path.c_str(), c.mode).InitCheck(), c.status) << c.path << " mode " << c.mode;
}

TEST_F(FileTest, PermissionsAsAnotherUser)
{
    if (!OpenToAll())
        return;
    std::string secret = MakeFile("secret", "s");
    ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
    std::string folder = MakeFolder("locked");
    // Mode 0555 lets other users enter and list the folder but not add a file to it.
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    // The number tells which check failed: 1 when the secret file was not refused, 2 when creating
    // in the locked folder was not, 0 when both were.
    int outcome = ts_test::run_unprivileged([&] {
        if (BFile(secret.c_str(), B_READ_ONLY).InitCheck() != B_PERMISSION_DENIED)
            return 1;
        BDirectory dir(folder.c_str());
        if (BFile(&dir, "new", B_WRITE_ONLY | B_CREATE_FILE).InitCheck() != B_PERMISSION_DENIED)
            return 2;
        return 0;
    });
    EXPECT_EQ(outcome, 0);
    EXPECT_NE(access((folder + "/new").c_str(), F_OK), 0);
}

} // namespace
