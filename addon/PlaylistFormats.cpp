// The text of the tagged playlist formats: extended M3U (#EXTINF lines), PLS version 2 and
// XSPF version 1, each made whole in memory from the songs and what their tags say.
#include "PlaylistFormats.h"

#include <cstring>
#include <string_view>

#include "SongTags.h"

namespace {

// Length of the valid UTF-8 sequence at the start of text (of at most left bytes), or 0:
// no overlong forms, no surrogates, nothing past U+10FFFF.
size_t utf8_sequence(const unsigned char* text, size_t left, uint32_t* point)
{
    const unsigned char c = text[0];
    if (c < 0x80) {
        *point = c;
        return 1;
    }
    const size_t length = c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
    if (length == 0 || length > left)
        return 0;
    uint32_t value = c & (0x7f >> length);
    for (size_t i = 1; i < length; i++) {
        if ((text[i] & 0xc0) != 0x80)
            return 0;
        value = value << 6 | (text[i] & 0x3f);
    }
    const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
    if (overlong || (value >= 0xd800 && value <= 0xdfff) || value > 0x10ffff)
        return 0;
    *point = value;
    return length;
}

// On one line: a line break or another control character would end the line or the entry it
// stands in, so it becomes a space.
std::string one_line(std::string_view text)
{
    std::string line(text);
    for (char& c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
    }
    return line;
}

// Valid UTF-8, each byte that is not part of a valid sequence shown as U+FFFD.
std::string as_utf8(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0; i < text.size();) {
        uint32_t point;
        const size_t length = utf8_sequence(bytes + i, text.size() - i, &point);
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

// Whether XML 1.0 can hold text as characters: valid UTF-8 of characters it allows.
bool xml_can_hold(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0; i < text.size();) {
        uint32_t point;
        const size_t length = utf8_sequence(bytes + i, text.size() - i, &point);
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

std::string xml_escaped(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '"': escaped += "&quot;"; break;
            case '\'': escaped += "&apos;"; break;
            default: escaped += c; break;
        }
    }
    return escaped;
}

// A path as a URI's path: every byte but the unreserved ones and "/" percent-encoded, so that
// any name, whatever its bytes, comes back exact. An absolute path becomes a file: URI, a
// relative one a relative reference (whose first segment can hold no ":", which is encoded).
std::string uri_of(const std::string& path)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = path.starts_with('/') ? "file://" : "";
    for (char c : path) {
        const unsigned char byte = static_cast<unsigned char>(c);
        const bool kept = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')
            || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (kept) {
            uri += c;
            continue;
        }
        uri += '%';
        uri += kHex[byte >> 4];
        uri += kHex[byte & 0xf];
    }
    return uri;
}

bool breaks_lines(const std::string& path)
{
    return path.find_first_of("\n\r") != std::string::npos;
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
    *text += std::string("      <") + name + ">" + xml_escaped(line) + "</" + name + ">\n";
}

std::string xspf(const std::vector<TaggedSong>& songs)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\">\n"
                       "  <trackList>\n";
    for (const TaggedSong& song : songs) {
        text += "    <track>\n      <location>" + xml_escaped(uri_of(song.line)) + "</location>\n";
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

// A relative line that begins with "#" would read as a comment, and one that begins with a
// blank loses it to readers that trim: "./" in front keeps it the same file.
std::string playlist_line(const std::string& path)
{
    const bool guarded = !path.starts_with('/') && (path.starts_with('#') || path.starts_with(' ') || path.starts_with('\t'));
    return guarded ? "./" + path : path;
}

PlaylistFormat playlist_format_of_name(const std::string& name)
{
    const size_t dot = name.rfind('.');
    const size_t slash = name.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return PlaylistFormat::kM3u;
    std::string extension = name.substr(dot + 1);
    for (char& c : extension)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (extension == "m3u8")
        return PlaylistFormat::kExtendedM3u;
    if (extension == "pls")
        return PlaylistFormat::kPls;
    if (extension == "xspf")
        return PlaylistFormat::kXspf;
    return PlaylistFormat::kM3u;
}

bool playlist_format_of_word(const char* word, PlaylistFormat* format)
{
    static constexpr struct {
        const char* word;
        PlaylistFormat format;
    } kWords[] = {{"m3u", PlaylistFormat::kM3u}, {"extm3u", PlaylistFormat::kExtendedM3u},
        {"pls", PlaylistFormat::kPls}, {"xspf", PlaylistFormat::kXspf}};
    for (const auto& known : kWords) {
        if (std::strcmp(word, known.word) == 0) {
            *format = known.format;
            return true;
        }
    }
    return false;
}

const char* playlist_format_type(PlaylistFormat format)
{
    switch (format) {
        case PlaylistFormat::kM3u:
        case PlaylistFormat::kExtendedM3u:
            return "text/x-playlist";
        case PlaylistFormat::kPls:
            return "audio/x-scpls";
        case PlaylistFormat::kXspf:
            return "application/xspf+xml";
    }
    return "text/x-playlist";
}

const char* playlist_format_filter(PlaylistFormat format)
{
    switch (format) {
        case PlaylistFormat::kM3u:
            return "M3U playlists (*.m3u)";
        case PlaylistFormat::kExtendedM3u:
            return "Extended M3U playlists (*.m3u8)";
        case PlaylistFormat::kPls:
            return "PLS playlists (*.pls)";
        case PlaylistFormat::kXspf:
            return "XSPF playlists (*.xspf)";
    }
    return "";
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
