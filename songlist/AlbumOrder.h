// The order of songs as players sort an album: by album artist (else artist), album, disc and
// track, from the songs' tags; songs without them by their paths in natural order.
#pragma once

#include <string>
#include <string_view>

struct SongTags;

// Text with its runs of digits compared as numbers ("2" before "10"), the rest byte by byte;
// equal that way ("01" and "1"), byte order decides. Negative, 0 or positive, as strcmp.
int natural_compare(std::string_view a, std::string_view b);
// Paths folder by folder, each name in natural order, so that a folder's songs stay together
// ("Album/…" before "Album 2/…"); then byte order.
int natural_path_compare(std::string_view a, std::string_view b);

// Whether song a goes before song b. Songs with album tags (an artist, an album or a track
// number) come first, by album artist or else artist, album, disc (none counts as the first)
// and track (none after the numbered ones); then the path, in natural order. tags may be null.
bool album_before(std::string_view a, const SongTags* aTags, std::string_view b, const SongTags* bTags);
