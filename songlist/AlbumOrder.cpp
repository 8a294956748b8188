// Album order and the natural order of names and paths.
#include "AlbumOrder.h"

#include <cstdint>
#include <tuple>

#include "SongTags.h"

namespace {

// A plain range check does not depend on the locale and is well defined for bytes above 127, which
// may be negative as char.
bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// compare may return a number of any size; callers here get exactly -1, 0 or 1.
int sign(int value)
{
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

// Natural order without the final byte order.
int natural_only(std::string_view a, std::string_view b)
{
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // Digits count as a number only where both texts have one at this point; otherwise the two
        // bytes decide.
        if (!is_digit(a[i]) || !is_digit(b[j])) {
            if (a[i] != b[j])
                return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
            i++;
            j++;
            continue;
        }
        // Numbers of any length: without their leading zeros, the longer is the larger.
        while (i < a.size() && a[i] == '0')
            i++;
        while (j < b.size() && b[j] == '0')
            j++;
        size_t endA = i, endB = j;
        while (endA < a.size() && is_digit(a[endA]))
            endA++;
        while (endB < b.size() && is_digit(b[endB]))
            endB++;
        // For "007" and "10" the zeros are skipped, leaving "7" and "10": 1 digit against 2, so
        // the first is smaller. Nothing is converted to an integer, so no number can overflow.
        if (endA - i != endB - j)
            return endA - i < endB - j ? -1 : 1;
        // With equally many digits, byte order is number order.
        if (const int order = a.substr(i, endA - i).compare(b.substr(j, endB - j)))
            return sign(order);
        i = endA;
        j = endB;
    }
    return i < a.size() ? 1 : j < b.size() ? -1 : 0;
}

// The name from at up to the next "/" (or the end); at moves past it and its slash.
std::string_view next_name(std::string_view path, size_t* at)
{
    const size_t slash = path.find('/', *at);
    const size_t end = slash == std::string_view::npos ? path.size() : slash;
    const std::string_view name = path.substr(*at, end - *at);
    *at = slash == std::string_view::npos ? path.size() : slash + 1;
    return name;
}

// A disc number alone does not count as an album tag.
bool has_album_tags(const SongTags* tags)
{
    return tags != nullptr && (!tags->albumArtist.empty() || !tags->artist.empty() || !tags->album.empty() || tags->track > 0);
}

} // namespace

int natural_compare(std::string_view a, std::string_view b)
{
    if (const int order = natural_only(a, b))
        return order;
    return sign(a.compare(b));
}

// Comparing whole strings would put "Album 2/" before "Album/", as a space sorts before a slash.
// Name by name, "Album" ends first and wins.
int natural_path_compare(std::string_view a, std::string_view b)
{
    size_t atA = 0, atB = 0;
    while (atA < a.size() && atB < b.size()) {
        // Each call moves only its own position, so it does not matter which argument is evaluated
        // first.
        if (const int order = natural_only(next_name(a, &atA), next_name(b, &atB)))
            return order;
    }
    // The path with names left over lies deeper and goes after: "/m" before "/m/a".
    if (atA < a.size() || atB < b.size())
        return atA < a.size() ? 1 : -1;
    return sign(a.compare(b));
}

bool album_before(std::string_view a, const SongTags* aTags, std::string_view b, const SongTags* bTags)
{
    const bool aTagged = has_album_tags(aTags), bTagged = has_album_tags(bTags);
    if (aTagged != bTagged)
        return aTagged;
    if (aTagged) {
        const std::string& aArtist = aTags->albumArtist.empty() ? aTags->artist : aTags->albumArtist;
        const std::string& bArtist = bTags->albumArtist.empty() ? bTags->artist : bTags->albumArtist;
        if (const int order = natural_compare(aArtist, bArtist))
            return order < 0;
        if (const int order = natural_compare(aTags->album, bTags->album))
            return order < 0;
        const auto place = [](const SongTags* tags) {
            // No disc is the first; no track comes after the numbered ones.
            return std::make_tuple(tags->disc > 0 ? tags->disc : 1, tags->track > 0 ? tags->track : INT32_MAX);
        };
        if (place(aTags) != place(bTags))
            return place(aTags) < place(bTags);
    }
    // Equal songs give false both ways, as the standard sorts require.
    return natural_path_compare(a, b) < 0;
}
