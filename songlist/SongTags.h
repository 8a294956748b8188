// What players show of a song, read from its tags with TagLib on demand, and kept by path for
// as long as the list that asked for them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "Message.h"
#include "Messenger.h"
#include "SupportDefs.h"

struct SongTags {
    // UTF-8 as TagLib gives it; empty when the song has none.
    std::string title;
    std::string artist;
    std::string albumArtist;
    std::string album;
    int32 disc = 0;         // 0: none
    int32 track = 0;        // 0: none
    int32 lengthMs = -1;    // -1: unknown

    // Whole seconds, rounded; -1 when unknown.
    int32 Seconds() const { return lengthMs < 0 ? -1 : (lengthMs + 500) / 1000; }
};

// What the list's tooltip shows of a song once its tags are known: "Artist – Title (3:45)",
// as much of it as is known, on one line; empty when nothing is.
std::string tag_summary(const SongTags& tags);

// Text on one line: each control character (a line break among them) becomes a space.
std::string one_line(std::string_view text);
// Valid UTF-8: each byte that is not part of a valid sequence becomes U+FFFD.
std::string as_utf8(std::string_view text);

// Reads path's tags and its length (TagLib's fast reading of audio properties). False, tags
// left as none, for anything that is not a regular file or that TagLib cannot read; never
// blocks on a FIFO or a device, and a single block of more than kMostTagBytes (a tag that
// size is a damaged or hostile file, not a cover picture) counts as unreadable.
bool read_song_tags(const char* path, SongTags* tags);
constexpr size_t kMostTagBytes = 32u << 20;

// Tags by path. Any thread may ask; reads run on a small pool of threads, each song read
// once for the cache's life. A song that could not be read is kept with no tags, so it is
// not read again. The background reader ends with the cache (its current reads finish,
// the rest are dropped).
class TagCache {
public:
    TagCache() = default;
    ~TagCache();
    TagCache(const TagCache&) = delete;
    TagCache& operator=(const TagCache&) = delete;

    // Null until read. What it points to stays as it is for the cache's life.
    const SongTags* Find(const std::string& path) const;
    // Whether every one of paths has been read.
    bool Has(const std::vector<std::string>& paths) const;

    // Reads those of paths not read yet and returns when all of them are in.
    void Read(const std::vector<std::string>& paths);
    // The same on a thread of the cache's own, so that the caller goes on; then message is
    // sent to target. Requests are taken in order.
    void ReadThenTell(std::vector<std::string> paths, const BMessenger& target, const BMessage& message);

    // The threads a read uses.
    static int32 PoolSize();

    // What reads one song: read_song_tags, unless a test stands in one it can hold back. Set
    // before the first read; it is called from the pool's threads.
    using Reader = std::function<bool(const char* path, SongTags* tags)>;
    void SetReader(Reader reader) { fReader = std::move(reader); }

private:
    struct Request {
        std::vector<std::string> paths;
        BMessenger target;
        BMessage message;
    };
    // The paths not yet read, each once, pointing into paths.
    std::vector<const std::string*> Missing(const std::vector<std::string>& paths) const;
    void Background();

    mutable std::mutex fLock;
    // A map's values stay where they are as it grows, so Find's pointers hold.
    std::unordered_map<std::string, SongTags> fTags;
    std::deque<Request> fRequests;       // for the background thread, the next first
    std::condition_variable fWake;
    std::atomic<bool> fEnding{false};
    std::thread fBackground;             // started with the first request
    Reader fReader = read_song_tags;
};
