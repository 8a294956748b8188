// The text of the tagged playlist formats: extended M3U (#EXTINF lines), PLS version 2 and
// XSPF version 1, each made whole in memory from the songs and what their tags say.
#include "PlaylistFormats.h"

#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Escapes.h"
#include "SongTags.h"
#include "Utf8.h"

namespace {

// Whether XML 1.0 can hold text as characters: valid UTF-8 of characters it allows.
bool xml_can_hold(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0; i < text.size();) {
        uint32_t point;
        const size_t length = kit::utf8_sequence(bytes + i, text.size() - i, &point);
        if (length == 0)
            return false;
        const bool allowed = point == 0x9 || point == 0xa || point == 0xd || (point >= 0x20 && point <= 0xd7ff)
            || (point >= 0xe000 && point <= 0xfffd) || point >= 0x10000;
        if (!allowed)
            return false;
        i += length;
    }
    return true;
}

// A path as a URI: an absolute path becomes a file: URI, a relative one a relative reference
// (whose first segment can hold no ":", which the encoding takes care of).
std::string uri_of(const std::string& path)
{
    return (path.starts_with('/') ? "file://" : "") + kit::uri_path_of(path);
}

std::string extended_m3u(const std::vector<TaggedSong>& songs, std::vector<std::string>* leftOut)
{
    std::string text = "#EXTM3U\n";
    for (const TaggedSong& song : songs) {
        if (breaks_lines(song.line)) {
            if (leftOut != nullptr)
                leftOut->push_back(song.line);
            continue;
        }
        const int32 seconds = song.tags ? song.tags->Seconds() : -1;
        text += "#EXTINF:" + std::to_string(seconds) + "," + shown_title(song.line, song.tags) + "\n";
        text += playlist_line(song.line) + "\n";
    }
    return text;
}

std::string pls(const std::vector<TaggedSong>& songs, std::vector<std::string>* leftOut)
{
    std::string text = "[playlist]\n";
    int32 number = 0;
    for (const TaggedSong& song : songs) {
        if (breaks_lines(song.line)) {
            if (leftOut != nullptr)
                leftOut->push_back(song.line);
            continue;
        }
        const std::string n = std::to_string(++number);
        const int32 seconds = song.tags ? song.tags->Seconds() : -1;
        text += "File" + n + "=" + playlist_line(song.line) + "\n";
        text += "Title" + n + "=" + shown_title(song.line, song.tags) + "\n";
        text += "Length" + n + "=" + std::to_string(seconds) + "\n";
    }
    text += "NumberOfEntries=" + std::to_string(number) + "\nVersion=2\n";
    return text;
}

// An element of text, or nothing when the text is empty or XML cannot hold it.
void add_element(std::string* text, const char* name, const std::string& value)
{
    const std::string line = one_line(value);
    if (line.empty() || !xml_can_hold(line))
        return;
    *text += std::string("      <") + name + ">" + kit::xml_escaped(line) + "</" + name + ">\n";
}

std::string xspf(const std::vector<TaggedSong>& songs)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\">\n"
                       "  <trackList>\n";
    for (const TaggedSong& song : songs) {
        text += "    <track>\n      <location>" + kit::xml_escaped(uri_of(song.line)) + "</location>\n";
        if (const SongTags* tags = song.tags) {
            add_element(&text, "title", tags->title);
            add_element(&text, "creator", tags->artist);
            add_element(&text, "album", tags->album);
            if (tags->track > 0)
                text += "      <trackNum>" + std::to_string(tags->track) + "</trackNum>\n";
            if (tags->lengthMs >= 0)
                text += "      <duration>" + std::to_string(tags->lengthMs) + "</duration>\n";
        }
        text += "    </track>\n";
    }
    text += "  </trackList>\n</playlist>\n";
    return text;
}

} // namespace

// Asked of every song of every playlist, so it looks at each byte once, sixteen at a time: two
// scans with memchr cost a large list's save more than making its lines, and find_first_of,
// which looks each byte up in the set of two, more than writing them.
bool breaks_lines(std::string_view path)
{
    const char* at = path.data();
    size_t left = path.size();
#if defined(__SSE2__)
    if (left >= 16) {
        const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
        const auto any_break = [&lf, &cr](const char* sixteen) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sixteen));
            return _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr))) != 0;
        };
        for (; left > 16; at += 16, left -= 16) {
            if (any_break(at))
                return true;
        }
        // The last sixteen bytes, which may overlap the ones already looked at.
        return any_break(path.data() + path.size() - 16);
    }
#endif
    for (; left > 0; at++, left--) {
        if (*at == '\n' || *at == '\r')
            return true;
    }
    return false;
}

// A relative line that begins with "#" would read as a comment, and one that begins with a
// blank loses it to readers that trim: "./" in front keeps it the same file.

std::string playlist_line(const std::string& path)
{
    const bool guarded = !path.starts_with('/') && (path.starts_with('#') || path.starts_with(' ') || path.starts_with('\t'));
    return guarded ? "./" + path : path;
}

namespace {

// Each format's names: the word --format takes, the extension that chooses it, its type, and
// what the save panel calls its files. kM3u first: what anything else is.
struct FormatNames {
    PlaylistFormat format;
    const char* word;
    const char* extension;
    const char* type;
    const char* label;
};
constexpr FormatNames kFormats[] = {
    {PlaylistFormat::kM3u, "m3u", ".m3u", "text/x-playlist", "Plain M3U (*.m3u)"},
    {PlaylistFormat::kExtendedM3u, "extm3u", ".m3u8", "text/x-playlist", "Extended M3U with titles (*.m3u8)"},
    {PlaylistFormat::kPls, "pls", ".pls", "audio/x-scpls", "PLS playlists (*.pls)"},
    {PlaylistFormat::kXspf, "xspf", ".xspf", "application/xspf+xml", "XSPF playlists (*.xspf)"},
};

const FormatNames& names_of(PlaylistFormat format)
{
    for (const FormatNames& names : kFormats) {
        if (names.format == format)
            return names;
    }
    return kFormats[0];
}

} // namespace

PlaylistFormat playlist_format_of_name(const std::string& name)
{
    const size_t dot = name.rfind('.');
    const size_t slash = name.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return PlaylistFormat::kM3u;
    std::string extension = name.substr(dot);
    for (char& c : extension)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (const FormatNames& names : kFormats) {
        if (extension == names.extension)
            return names.format;
    }
    return PlaylistFormat::kM3u;
}

bool playlist_format_of_word(const char* word, PlaylistFormat* format)
{
    for (const FormatNames& names : kFormats) {
        if (std::strcmp(word, names.word) == 0) {
            *format = names.format;
            return true;
        }
    }
    return false;
}

const char* playlist_format_type(PlaylistFormat format)
{
    return names_of(format).type;
}

const char* playlist_format_extension(PlaylistFormat format)
{
    return names_of(format).extension;
}

const char* playlist_format_label(PlaylistFormat format)
{
    return names_of(format).label;
}

std::string tagged_playlist_text(PlaylistFormat format, const std::vector<TaggedSong>& songs,
    std::vector<std::string>* leftOut)
{
    switch (format) {
        case PlaylistFormat::kExtendedM3u:
            return extended_m3u(songs, leftOut);
        case PlaylistFormat::kPls:
            return pls(songs, leftOut);
        case PlaylistFormat::kXspf:
            return xspf(songs);
        case PlaylistFormat::kM3u:
            break;
    }
    return std::string();
}

std::string shown_title(const std::string& path, const SongTags* tags)
{
    std::string title = tags ? tags->title : std::string();
    if (title.empty()) {
        const size_t slash = path.rfind('/');
        title = slash == std::string::npos ? path : path.substr(slash + 1);
        const size_t dot = title.rfind('.');
        if (dot != std::string::npos && dot > 0)
            title.resize(dot);
    }
    const std::string artist = tags ? tags->artist : std::string();
    return as_utf8(one_line(artist.empty() ? title : artist + " - " + title));
}
