// Reading songs' tags through the TagLib reader's image, loaded on the first song, and the
// cache of them with its pool of reading threads.
#include "SongTags.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include <dlfcn.h>
#include <sched.h>

#include "TagReader.h"

#include "Utf8.h"

namespace {

struct LoadedReader {
    read_tags_function read = nullptr;
    std::string error;   // why it could not be loaded, with the path tried
};

// The reader's image, from the folder this add-on image was loaded from (never the current
// folder or a path from the environment); loaded once, by the first song read.
LoadedReader load_reader()
{
    LoadedReader loaded;
    Dl_info self;
    if (dladdr(reinterpret_cast<void*>(&read_song_tags), &self) == 0 || self.dli_fname == nullptr
        || std::strchr(self.dli_fname, '/') == nullptr) {
        loaded.error = "cannot find the add-on image's own folder";
        return loaded;
    }
    const std::string own = self.dli_fname;
    const std::string path = own.substr(0, own.rfind('/') + 1) + kTagReaderImageName;
    void* image = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (image == nullptr) {
        const char* reason = dlerror();
        loaded.error = "cannot load " + path + ": " + (reason ? reason : "unknown error");
        return loaded;
    }
    loaded.read = reinterpret_cast<read_tags_function>(dlsym(image, "read_tags_with_taglib"));
    if (loaded.read == nullptr)
        loaded.error = path + ": read_tags_with_taglib is missing";
    return loaded;
}

} // namespace

bool read_song_tags(const char* path, SongTags* tags)
{
    // Built on first use, on whichever thread reads first; the others wait for it.
    static const LoadedReader reader = [] {
        LoadedReader loaded = load_reader();
        // Said once: every song then shows as having no tags.
        if (loaded.read == nullptr)
            std::fprintf(stderr, "tunestrand: cannot read tags: %s\n", loaded.error.c_str());
        return loaded;
    }();
    if (reader.read == nullptr) {
        *tags = SongTags();
        return false;
    }
    return reader.read(path, tags);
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
    return found == fTags.end() ? nullptr : &found->second;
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

std::vector<const std::string*> TagCache::Missing(const std::vector<std::string>& paths) const
{
    std::vector<const std::string*> missing;
    std::unordered_set<std::string_view> asked;
    asked.reserve(paths.size());
    std::lock_guard<std::mutex> hold(fLock);
    for (const std::string& path : paths) {
        if (fTags.count(path) == 0 && asked.insert(path).second)
            missing.push_back(&path);
    }
    return missing;
}

void TagCache::Read(const std::vector<std::string>& paths)
{
    const std::vector<const std::string*> missing = Missing(paths);
    if (missing.empty())
        return;
    // Room for them all before the threads begin: a map that grows rehashes every song it
    // holds while the threads wait on its lock.
    {
        std::lock_guard<std::mutex> hold(fLock);
        fTags.reserve(fTags.size() + missing.size());
    }
    // Each thread takes the next song and keeps what it read until a batch is full, so that the
    // cache's lock is taken once a batch, not once a song.
    std::atomic<size_t> next{0};
    auto work = [&] {
        constexpr size_t kBatch = 64;
        std::vector<std::pair<const std::string*, SongTags>> done;
        done.reserve(kBatch);
        auto keep = [&] {
            std::lock_guard<std::mutex> hold(fLock);
            for (auto& [path, tags] : done)
                fTags.try_emplace(*path, std::move(tags));
            done.clear();
        };
        for (size_t i; !fEnding && (i = next.fetch_add(1)) < missing.size();) {
            done.emplace_back(missing[i], SongTags());
            fReader(missing[i]->c_str(), &done.back().second);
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
