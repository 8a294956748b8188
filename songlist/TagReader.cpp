// The tag reader that needs TagLib, in an image of its own that the add-on loads on the first
// song it reads, so that a run that reads no tags (-o) never loads TagLib.
#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/tfile.h>
#include <taglib/tiostream.h>
#include <taglib/tpropertymap.h>

#include "SongTags.h"
#include "TagReader.h"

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

extern "C" [[gnu::visibility("default")]] bool read_tags_with_taglib(const char* path, SongTags* tags)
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

