// Reading songs' tags with TagLib, through a descriptor of our own, and the cache of them with
// its pool of reading threads.
#include "SongTags.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <unordered_set>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/tfile.h>
#include <taglib/tiostream.h>
#include <taglib/tpropertymap.h>

#include "Utf8.h"

namespace {

// A read-only TagLib stream over a descriptor opened here: opened without blocking and refused
// unless it is a regular file, so that a FIFO or a device named like a song cannot hang the
// reader, and read with pread, so that a file that shrinks or vanishes while it is read only
// ends early. TagLib's own stream opens by name, which blocks on a FIFO. TagLib reads a file's
// headers in many small pieces, mostly near its start: they come from one read ahead.
class DescriptorStream : public TagLib::IOStream {
public:
    DescriptorStream(const char* path, int fd, off_t length) : fPath(path), fFd(fd), fLength(length) {}
    ~DescriptorStream() override { close(fFd); }

    TagLib::FileName name() const override { return fPath; }
    TagLib::ByteVector readBlock(unsigned long length) override
    {
        if (fPosition >= fLength)
            return TagLib::ByteVector();
        length = std::min(length, static_cast<unsigned long>(fLength - fPosition));
        // A claimed size this large is a damaged or hostile file; none of it is read, and
        // TagLib takes the block as missing.
        if (length > kMostTagBytes) {
            fPosition = fLength;
            return TagLib::ByteVector();
        }
        const bool ahead = fPosition >= fAheadAt && fPosition + static_cast<off_t>(length) <= fAheadAt + fAheadLength;
        if (!ahead && length <= kAhead)
            ReadAhead();
        if (fPosition >= fAheadAt && fPosition + static_cast<off_t>(length) <= fAheadAt + fAheadLength) {
            TagLib::ByteVector block(fAhead + (fPosition - fAheadAt), static_cast<unsigned int>(length));
            fPosition += static_cast<off_t>(length);
            return block;
        }
        // Larger than the read ahead (a picture), or past what the file now holds.
        TagLib::ByteVector block(static_cast<unsigned int>(length), 0);
        const size_t done = ReadAt(block.data(), length, fPosition);
        block.resize(static_cast<unsigned int>(done));
        fPosition += static_cast<off_t>(done);
        return block;
    }
    void writeBlock(const TagLib::ByteVector&) override {}
    void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
    void removeBlock(unsigned long, unsigned long) override {}
    bool readOnly() const override { return true; }
    bool isOpen() const override { return true; }
    void seek(long offset, Position from) override
    {
        const off_t base = from == Beginning ? 0 : from == Current ? fPosition : fLength;
        fPosition = std::max<off_t>(0, base + offset);
    }
    long tell() const override { return static_cast<long>(fPosition); }
    long length() override { return static_cast<long>(fLength); }
    void truncate(long) override {}

private:
    static constexpr size_t kAhead = 16 * 1024;

    // What the file holds from at, up to length bytes: fewer at its end or on an error.
    size_t ReadAt(char* into, size_t length, off_t at) const
    {
        size_t done = 0;
        while (done < length) {
            const ssize_t got = pread(fFd, into + done, length - done, at + static_cast<off_t>(done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += static_cast<size_t>(got);
        }
        return done;
    }
    void ReadAhead()
    {
        fAheadAt = fPosition;
        fAheadLength = static_cast<off_t>(ReadAt(fAhead, kAhead, fPosition));
    }

    const char* fPath;
    int fFd;
    off_t fLength;
    off_t fPosition = 0;
    char fAhead[kAhead];
    off_t fAheadAt = 0;
    off_t fAheadLength = 0;   // 0: nothing read ahead yet
};

std::string text_of(const TagLib::PropertyMap& properties, const char* key)
{
    const auto found = properties.find(key);
    if (found == properties.end() || found->second.isEmpty())
        return std::string();
    return found->second.front().to8Bit(true);
}

// "3", "3/12", " 03": the number in front; 0 when there is none or it is absurd.
int32 number_of(const TagLib::PropertyMap& properties, const char* key)
{
    const std::string text = text_of(properties, key);
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(start, &end, 10);
    if (end == start || errno != 0 || value <= 0 || value > 1000000)
        return 0;
    return static_cast<int32>(value);
}

} // namespace

bool read_song_tags(const char* path, SongTags* tags)
{
    *tags = SongTags();
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return false;
    }
    DescriptorStream stream(path, fd, info.st_size);
    TagLib::FileRef file(&stream, true, TagLib::AudioProperties::Fast);
    if (file.isNull())
        return false;
    const TagLib::PropertyMap properties = file.file()->properties();
    tags->title = text_of(properties, "TITLE");
    tags->artist = text_of(properties, "ARTIST");
    tags->albumArtist = text_of(properties, "ALBUMARTIST");
    tags->album = text_of(properties, "ALBUM");
    tags->disc = number_of(properties, "DISCNUMBER");
    tags->track = number_of(properties, "TRACKNUMBER");
    if (const TagLib::AudioProperties* audio = file.audioProperties()) {
        const int length = audio->lengthInMilliseconds();
        if (length > 0)
            tags->lengthMs = length;
    }
    return true;
}

TagCache::~TagCache()
{
    {
        std::lock_guard<std::mutex> hold(fLock);
        fEnding = true;
        fRequests.clear();
    }
    fWake.notify_one();
    if (fBackground.joinable())
        fBackground.join();
}

const SongTags* TagCache::Find(const std::string& path) const
{
    std::lock_guard<std::mutex> hold(fLock);
    const auto found = fTags.find(path);
    return found == fTags.end() ? nullptr : found->second.get();
}

bool TagCache::Has(const std::vector<std::string>& paths) const
{
    std::lock_guard<std::mutex> hold(fLock);
    return std::all_of(paths.begin(), paths.end(), [this](const std::string& path) { return fTags.count(path) > 0; });
}

int32 TagCache::PoolSize()
{
    // A thread for each core this process may run on (taskset or a container may narrow them),
    // at least two, as a read often waits on the disk; more than eight gain little and crowd a
    // shared machine.
    cpu_set_t allowed;
    const int cores = sched_getaffinity(0, sizeof(allowed), &allowed) == 0 ? CPU_COUNT(&allowed)
                                                                          : static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores, 2, 8);
}

std::vector<std::string> TagCache::Missing(const std::vector<std::string>& paths) const
{
    std::vector<std::string> missing;
    std::unordered_set<std::string_view> asked;
    std::lock_guard<std::mutex> hold(fLock);
    for (const std::string& path : paths) {
        if (fTags.count(path) == 0 && asked.insert(path).second)
            missing.push_back(path);
    }
    return missing;
}

void TagCache::Read(const std::vector<std::string>& paths)
{
    const std::vector<std::string> missing = Missing(paths);
    if (missing.empty())
        return;
    // Each thread takes the next song and keeps what it read until a batch is full, so that the
    // cache's lock is taken once a batch, not once a song.
    std::atomic<size_t> next{0};
    auto work = [&] {
        constexpr size_t kBatch = 64;
        std::vector<std::pair<const std::string*, std::unique_ptr<SongTags>>> done;
        done.reserve(kBatch);
        auto keep = [&] {
            std::lock_guard<std::mutex> hold(fLock);
            for (auto& [path, tags] : done)
                fTags.emplace(*path, std::move(tags));
            done.clear();
        };
        for (size_t i; !fEnding && (i = next.fetch_add(1)) < missing.size();) {
            auto tags = std::make_unique<SongTags>();
            fReader(missing[i].c_str(), tags.get());
            done.emplace_back(&missing[i], std::move(tags));
            if (done.size() == kBatch)
                keep();
        }
        keep();
    };
    const size_t threads = std::min<size_t>(static_cast<size_t>(PoolSize()), missing.size());
    std::vector<std::thread> pool;
    for (size_t t = 1; t < threads; t++)
        pool.emplace_back(work);
    work();
    for (std::thread& thread : pool)
        thread.join();
}

void TagCache::ReadThenTell(std::vector<std::string> paths, const BMessenger& target, const BMessage& message)
{
    {
        std::lock_guard<std::mutex> hold(fLock);
        fRequests.push_back(Request{std::move(paths), target, message});
        if (!fBackground.joinable())
            fBackground = std::thread([this] { Background(); });
    }
    fWake.notify_one();
}

void TagCache::Background()
{
    std::unique_lock<std::mutex> hold(fLock);
    for (;;) {
        fWake.wait(hold, [this] { return fEnding || !fRequests.empty(); });
        if (fEnding)
            return;
        Request request = std::move(fRequests.front());
        fRequests.pop_front();
        hold.unlock();
        Read(request.paths);
        if (!fEnding)
            request.target.SendMessage(&request.message);
        hold.lock();
    }
}

// A line break or another control character would end the line or the entry it stands in.
std::string one_line(std::string_view text)
{
    std::string line(text);
    for (char& c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
    }
    return line;
}

std::string as_utf8(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0; i < text.size();) {
        uint32_t point;
        const size_t length = kit::utf8_sequence(bytes + i, text.size() - i, &point);
        if (length == 0) {
            shown += "\xef\xbf\xbd";
            i++;
            continue;
        }
        shown.append(text.substr(i, length));
        i += length;
    }
    return shown;
}

std::string tag_summary(const SongTags& tags)
{
    std::string summary = tags.artist.empty() || tags.title.empty() ? tags.artist + tags.title
                                                                     : tags.artist + " \xe2\x80\x93 " + tags.title;
    const int32 seconds = tags.Seconds();
    if (seconds >= 0) {
        const std::string clock = std::to_string(seconds / 60) + ":" + (seconds % 60 < 10 ? "0" : "")
            + std::to_string(seconds % 60);
        summary += (summary.empty() ? "(" : " (") + clock + ")";
    }
    return as_utf8(one_line(summary));
}
