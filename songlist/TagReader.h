// The entry of the tag reader's image, which holds everything of TagLib: loaded on the first
// song read, from the folder of the add-on image.
#pragma once

#include "SongTags.h"

// The library's file name, beside the add-on image.
inline constexpr const char kTagReaderImageName[] = "libtunestrand-tags.so";

// The image's entry, "read_tags_with_taglib": what read_song_tags does, once the image is in.
extern "C" typedef bool (*read_tags_function)(const char* path, SongTags* tags);
