// Where a playlist may be written: anywhere but over music or over what is not a file. Asked
// by every playlist writer before it writes anything.
#pragma once

#include <string>
#include <string_view>

#include <sys/stat.h>

#include "SupportDefs.h"

class BListView;

// Looks at path as writing it would (links followed to their end). B_OK when there is no file
// yet in a folder that exists, or the file is a playlist, another text file or an empty one.
// Else nothing may be written there; the status says why and reason, in words that follow the
// path ("is a song (audio/mpeg), not a playlist"), says it to the user:
// - B_NOT_ALLOWED: the file holds music, by its type as a walk takes it, or because it is the
//   same file (device and inode) as one of the songs of songs (when given; its items' texts
//   are absolute paths as a walk gives them, links followed: a song that is a link to the
//   target by another name is not taken for it, but a hard link of any name is; see
//   SongTargetWatch);
// - B_IS_A_DIRECTORY, B_UNSUPPORTED_FILE (a FIFO, a socket, a device): not a file;
// - B_ENTRY_NOT_FOUND: a link that leads nowhere, or a folder that does not exist;
// - the status of a look that failed in another way (reason is then left as it was).
status_t check_playlist_target(const char* path, const BListView* songs, std::string* reason);

// The last of those looks alone: B_NOT_ALLOWED, reason said, when the file at path (links
// followed) is one of the songs of songs; else B_OK.
status_t check_target_among_songs(const char* path, const BListView& songs, std::string* reason);

// The same look, for a writer that goes over every song anyway: it is shown each song (See)
// and then answers as check_target_among_songs would (Verdict). A writer that makes its content
// beside the old file may look while it makes it, and has the answer before the new content
// takes the old one's place. Songs are named as a walk finds them, links followed, so a file
// of one name can be a song only by that name, the one its folder lists: only the songs that
// end in it are looked at. A file of several names (hard links) may be a song by any of them,
// and so may one whose name its folder does not give: then every song is looked at.
class SongTargetWatch {
public:
    explicit SongTargetWatch(const char* path);
    void See(std::string_view song);
    status_t Verdict(std::string* reason) const;

private:
    struct stat fTarget {};
    bool fWatching = false;   // a file is there to look for
    std::string fName;        // the one name it has, or empty when any song may be it
    bool fFound = false;
    std::string fSong;        // the first song that is it
};
