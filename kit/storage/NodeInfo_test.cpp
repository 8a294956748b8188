// BNode and BNodeInfo on real files: stored types, types guessed as the desktop does, and
// special files typed without being opened.
#include "NodeInfo.h"

#include <sys/socket.h>
#include <sys/un.h>

#include "Entry.h"
#include "File.h"
#include "Node.h"
#include "StorageDefs.h"
#include "StorageFixture.h"

namespace {

class NodeInfoTest : public ts_test::StorageFixture {
protected:
    // The type of what path names, or the failing status as text.
    static std::string TypeOf(const std::string& path)
    {
        BNode node(path.c_str());
        if (node.InitCheck() != B_OK)
            return "status " + std::to_string(node.InitCheck());
        BNodeInfo info(&node);
        char type[B_MIME_TYPE_LENGTH];
        status_t status = info.GetType(type);
        return status == B_OK ? std::string(type) : "status " + std::to_string(status);
    }
};

TEST_F(NodeInfoTest, StoredTypeComesFirstAndTheNameIsNeverAskedThen)
{
    MakeFile("song.mp3", "plain words", "text/plain");
    MakeFile("noise", "\x89PNG", "audio/x-wav");
    MakeFile("exact", "", "audio");
    std::string withNul = MakeFile("with-nul", "");
    ASSERT_EQ(setxattr(withNul.c_str(), "user.mime_type", "audio/flac", 11, 0), 0);
    MakeLink("link", "noise");
    EXPECT_EQ(TypeOf(At("song.mp3")), "text/plain");
    EXPECT_EQ(TypeOf(At("noise")), "audio/x-wav");
    EXPECT_EQ(TypeOf(At("exact")), "audio");
    EXPECT_EQ(TypeOf(At("with-nul")), "audio/flac");
    // A link's type is that of the file it leads to.
    EXPECT_EQ(TypeOf(At("link")), "audio/x-wav");
}

TEST_F(NodeInfoTest, WithoutAStoredTypeTheDesktopsGuess)
{
    ts_test::Watchdog watchdog;
    MakeFile("track.mp3", std::string(64, 'x'));
    MakeFile("track.ogg", "OggS");
    MakeFile("picture", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(32, '\0'));
    MakeFile("notes", "just some words\n");
    MakeFile("empty", "");
    MakeFolder("folder");
    MakeFifo("fifo");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string socketPath = At("socket");
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    memcpy(address.sun_path, socketPath.c_str(), socketPath.size());
    int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);

    struct Case {
        std::string path;
        const char* type;
    } cases[] = {
        {At("track.mp3"), "audio/mpeg"},
        {At("track.ogg"), "audio/ogg"},
        {At("picture"), "image/png"},
        {At("notes"), "text/plain"},
        {At("empty"), "text/plain"},
        {At("folder"), "inode/directory"},
        // Opening a FIFO to read it would wait for a writer; the watchdog turns that into a failure.
        {At("fifo"), "inode/fifo"},
        {socketPath, "inode/socket"},
        {"/dev/null", "inode/chardevice"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TypeOf(c.path), c.type) << c.path;
    close(sock);
}

TEST_F(NodeInfoTest, SetTypeStoresTheAttributeOrSaysWhyNot)
{
    std::string file = MakeFile("list.m3u", "");
    {
        // The playlist case: typed through the file it is writing.
        BFile out(file.c_str(), B_WRITE_ONLY | B_ERASE_FILE);
        ASSERT_EQ(out.InitCheck(), B_OK);
        BNodeInfo info(&out);
        ASSERT_EQ(info.SetType("text/x-playlist"), B_OK);
        char type[B_MIME_TYPE_LENGTH];
        ASSERT_EQ(info.GetType(type), B_OK);
        EXPECT_STREQ(type, "text/x-playlist");
    }
    char raw[64] = {};
    // Stored without a terminating NUL, as the desktop's tools store it.
    EXPECT_EQ(getxattr(file.c_str(), "user.mime_type", raw, sizeof(raw)), 15);
    EXPECT_EQ(TypeOf(file), "text/x-playlist");

    BNode node(file.c_str());
    BNodeInfo info(&node);
    EXPECT_EQ(info.SetType(nullptr), B_BAD_VALUE);
    EXPECT_EQ(info.SetType(std::string(B_MIME_TYPE_LENGTH, 'a').c_str()), B_BAD_VALUE);

    // Linux keeps user attributes on files and folders only.
    BNode fifo(MakeFifo("fifo").c_str());
    BNodeInfo fifoInfo(&fifo);
    EXPECT_EQ(fifoInfo.SetType("audio/x-wav"), B_PERMISSION_DENIED);

    if (!OpenToAll())
        return;
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    int outcome = ts_test::run_unprivileged([&] {
        BNode theirs(file.c_str());
        BNodeInfo theirInfo(&theirs);
        return theirInfo.SetType("audio/x-wav") == B_PERMISSION_DENIED ? 0 : 1;
    });
    EXPECT_EQ(outcome, 0);
    EXPECT_EQ(TypeOf(file), "text/x-playlist");
}

TEST_F(NodeInfoTest, BrokenNodesAndAttributes)
{
    MakeLink("dangling", "nowhere");
    BNode node(At("dangling").c_str());
    EXPECT_EQ(node.InitCheck(), B_ENTRY_NOT_FOUND);
    BNodeInfo info(&node);
    EXPECT_EQ(info.InitCheck(), B_ENTRY_NOT_FOUND);
    char type[B_MIME_TYPE_LENGTH];
    EXPECT_EQ(info.GetType(type), B_ENTRY_NOT_FOUND);
    EXPECT_EQ(BNodeInfo(nullptr).InitCheck(), B_BAD_VALUE);

    // A stored type longer than any MIME type is refused, never copied past the buffer.
    std::string file = MakeFile("long", "");
    std::string huge(300, 'a');
    ASSERT_EQ(setxattr(file.c_str(), "user.mime_type", huge.data(), huge.size(), 0), 0);
    EXPECT_EQ(TypeOf(file), "status " + std::to_string(B_NAME_TOO_LONG));

    // A node from an entry follows the entry's links.
    MakeFile("target.wav", "", "audio/x-wav");
    MakeLink("alias", "target.wav");
    BEntry entry(At("alias").c_str());
    BNode fromEntry(&entry);
    ASSERT_EQ(fromEntry.InitCheck(), B_OK);
    EXPECT_EQ(fromEntry.NodePath(), At("target.wav"));
}

} // namespace
