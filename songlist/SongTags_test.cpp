// Songs' tags: real WAV, FLAC and Ogg files tagged through TagLib, files that cannot be read,
// and the cache's pool and its reading in the background.
#include <atomic>
#include <chrono>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>

#include "Looper.h"
#include "SongFixture.h"
#include "SongTags.h"
#include "TestFiles.h"
#include "TestSupport.h"

namespace {

using namespace ts_test;

const std::vector<std::pair<std::string, std::string>> kFullTags = {
    {"TITLE", "Caf\xc3\xa9 & <Bar>"}, {"ARTIST", "The \"Quoted\""}, {"ALBUMARTIST", "Various"},
    {"ALBUM", "Live"}, {"DISCNUMBER", "2/3"}, {"TRACKNUMBER", "07/12"}};

TEST(SongTags, EveryKindGivesItsTagsAndLength)
{
    Watchdog watchdog;
    TempDir dir;
    for (const char* name : {"a.wav", "a.flac", "a.ogg"}) {
        SCOPED_TRACE(name);
        const std::string path = dir / name;
        make_song(path, 2.0);
        set_tags(path, kFullTags);
        SongTags tags;
        ASSERT_TRUE(read_song_tags(path.c_str(), &tags));
        EXPECT_EQ(tags.title, "Caf\xc3\xa9 & <Bar>");
        EXPECT_EQ(tags.artist, "The \"Quoted\"");
        EXPECT_EQ(tags.albumArtist, "Various");
        EXPECT_EQ(tags.album, "Live");
        EXPECT_EQ(tags.disc, 2);
        EXPECT_EQ(tags.track, 7);
        EXPECT_NEAR(tags.lengthMs, 2000, 60);
        EXPECT_EQ(tags.Seconds(), 2);
    }
}

TEST(SongTags, AnUntaggedSongHasItsLengthAlone)
{
    Watchdog watchdog;
    TempDir dir;
    make_song(dir / "bare.flac", 3.0);
    SongTags tags;
    tags.title = "left over";
    ASSERT_TRUE(read_song_tags((dir / "bare.flac").c_str(), &tags));
    EXPECT_EQ(tags.title, "");
    EXPECT_EQ(tags.artist, "");
    EXPECT_EQ(tags.track, 0);
    EXPECT_EQ(tags.Seconds(), 3);
}

// None of these may hang or crash the reader; each song is simply without tags, except one cut
// off after its tags, which keeps them.
TEST(SongTags, WhatCannotBeReadHasNoTags)
{
    Watchdog watchdog(std::chrono::seconds(60));
    TempDir dir;
    make_song(dir / "whole.flac", 2.0);
    set_tags(dir / "whole.flac", kFullTags);
    const std::string whole = read_file(dir / "whole.flac");

    ASSERT_EQ(mkfifo((dir / "fifo.mp3").c_str(), 0600), 0);
    make_folder(dir / "folder.ogg");
    make_file(dir / "noise.mp3", "audio/mpeg", std::string(5000, '\x5a'));
    make_file(dir / "empty.flac", "audio/flac", "");
    // Cut off in the middle of its tags, and in the middle of its first audio frame.
    make_file(dir / "cut-tags.flac", "audio/flac", whole.substr(0, 60));
    make_file(dir / "cut-audio.flac", "audio/flac", whole.substr(0, whole.size() / 3));
    // An ID3v2 tag that claims, and holds, 100 MB (of zeros: a sparse file).
    {
        const int fd = open((dir / "vast.mp3").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        const uint32_t size = 100u << 20;
        const unsigned char header[10] = {'I', 'D', '3', 3, 0, 0, static_cast<unsigned char>(size >> 21 & 0x7f),
            static_cast<unsigned char>(size >> 14 & 0x7f), static_cast<unsigned char>(size >> 7 & 0x7f),
            static_cast<unsigned char>(size & 0x7f)};
        ASSERT_EQ(write(fd, header, sizeof(header)), 10);
        ASSERT_EQ(ftruncate(fd, size + 10 + 4096), 0);
        close(fd);
    }

    struct Case {
        const char* name;
        bool tagsKept;
    } cases[] = {
        {"fifo.mp3", false}, {"folder.ogg", false}, {"gone.wav", false}, {"noise.mp3", false},
        {"empty.flac", false}, {"cut-tags.flac", false}, {"cut-audio.flac", true}, {"vast.mp3", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SongTags tags;
        read_song_tags((dir / c.name).c_str(), &tags);
        EXPECT_EQ(tags.album, c.tagsKept ? "Live" : "");
        EXPECT_EQ(tags.artist, c.tagsKept ? "The \"Quoted\"" : "");
        if (!c.tagsKept) {
            EXPECT_EQ(tags.title, "");
            EXPECT_EQ(tags.lengthMs, -1);
        }
    }
}

// A song rewritten, cut and put back while its tags are read: each reading ends, whole or
// without tags, and reads only what the file held.
TEST(SongTags, AFileThatChangesWhileItIsReadEndsTheReading)
{
    Watchdog watchdog(std::chrono::seconds(60));
    TempDir dir;
    make_song(dir / "moving.flac", 1.0);
    set_tags(dir / "moving.flac", kFullTags);
    const std::string whole = read_file(dir / "moving.flac");
    std::atomic<bool> done{false};
    std::thread changer([&] {
        for (size_t cut = 0; !done; cut = (cut + 37) % whole.size()) {
            const int fd = open((dir / "moving.flac").c_str(), O_WRONLY | O_TRUNC);
            if (fd < 0)
                continue;
            // Cut somewhere, then whole again; now and then gone for a moment.
            ssize_t written = write(fd, whole.data(), cut);
            written += write(fd, whole.data() + cut, whole.size() - cut);
            close(fd);
            if (cut % 5 == 0) {
                unlink((dir / "moving.flac").c_str());
                make_file(dir / "moving.flac", "audio/flac", whole);
            }
            (void)written;
        }
    });
    for (int i = 0; i < 300; i++) {
        SongTags tags;
        read_song_tags((dir / "moving.flac").c_str(), &tags);
        EXPECT_TRUE(tags.album.empty() || tags.album == "Live");
    }
    done = true;
    changer.join();
    SongTags tags;
    ASSERT_TRUE(read_song_tags((dir / "moving.flac").c_str(), &tags));
    EXPECT_EQ(tags.album, "Live");
}

// A tag whose bytes are not the UTF-8 its format promises is left out; the rest stay.
TEST(SongTags, ATagThatIsNotUtf8IsLeftOut)
{
    Watchdog watchdog;
    TempDir dir;
    make_song(dir / "latin.flac");
    set_tags(dir / "latin.flac", {{"TITLE", "XXXXXX"}, {"ARTIST", "Fine"}});
    patch_file(dir / "latin.flac", "XXXXXX", "caf\xe9\xff\xfe");
    SongTags tags;
    ASSERT_TRUE(read_song_tags((dir / "latin.flac").c_str(), &tags));
    EXPECT_EQ(tags.artist, "Fine");
    EXPECT_EQ(tags.title, "");
}

// What a test looper received, outside it.
class Recorder : public BLooper {
public:
    explicit Recorder(std::vector<uint32>* seen, std::mutex* lock) : BLooper("recorder"), fSeen(seen), fLock(lock) {}
    void MessageReceived(BMessage* message) override
    {
        std::lock_guard<std::mutex> hold(*fLock);
        fSeen->push_back(message->what);
    }

private:
    std::vector<uint32>* fSeen;
    std::mutex* fLock;
};

TEST(TagCache, ReadsEachSongOnceAndTellsWhenDone)
{
    Watchdog watchdog(std::chrono::seconds(60));
    TempDir dir;
    std::vector<std::string> paths;
    for (int i = 0; i < 40; i++) {
        paths.push_back(dir / ("s" + std::to_string(i) + ".wav"));
        make_song(paths.back(), 0.2);
        set_tags(paths.back(), {{"TITLE", "Song " + std::to_string(i)}});
    }
    paths.push_back(dir / "missing.wav");
    paths.push_back(paths.front());

    TagCache cache;
    EXPECT_FALSE(cache.Has(paths));
    EXPECT_EQ(cache.Find(paths[0]), nullptr);
    cache.Read({paths.begin(), paths.begin() + 20});
    ASSERT_TRUE(cache.Has({paths.begin(), paths.begin() + 20}));
    const SongTags* first = cache.Find(paths[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->title, "Song 0");

    std::vector<uint32> seen;
    std::mutex seenLock;
    Recorder* recorder = new Recorder(&seen, &seenLock);
    const thread_id thread = recorder->Run();
    cache.ReadThenTell(paths, BMessenger(nullptr, recorder), BMessage('tgdn'));
    EXPECT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> hold(seenLock);
        return seen == std::vector<uint32>{'tgdn'};
    }, std::chrono::seconds(30)));
    EXPECT_TRUE(cache.Has(paths));
    EXPECT_EQ(cache.Find(paths[0]), first) << "read once, kept where it was";
    EXPECT_EQ(cache.Find(paths[39])->title, "Song 39");
    EXPECT_EQ(cache.Find(dir / "missing.wav")->title, "");
    recorder->Lock();
    recorder->Quit();
    wait_for_thread(thread, nullptr);
}

// A cache that goes while its background reading runs waits for it and tells nobody.
TEST(TagCache, EndsWhileReading)
{
    Watchdog watchdog(std::chrono::seconds(60));
    TempDir dir;
    std::vector<std::string> paths;
    for (int i = 0; i < 30; i++) {
        paths.push_back(dir / ("s" + std::to_string(i) + ".flac"));
        make_song(paths.back(), 0.2);
    }
    auto cache = std::make_unique<TagCache>();
    cache->ReadThenTell(paths, BMessenger(), BMessage('tgdn'));
    cache->ReadThenTell(paths, BMessenger(), BMessage('tgdn'));
    cache.reset();
}

} // namespace
