// The user's default applications. Our desktop entry claims folders and audio files, and the
// desktop ranks the user's applications above the system's, so where the user has chosen no
// default the entry would become it. So the install pins each default the desktop has in
// mimeapps.list before the entry is written, and records what it pinned, for the uninstall to
// take out exactly those lines that still read as it wrote them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "SharedFile.h"

namespace integration {

constexpr const char* kDesktopId = "tunestrand.desktop";
constexpr const char* kDefaultsGroup = "Default Applications";

using Pin = std::pair<std::string, std::string>;   // MIME type, desktop id

struct Pins {
    std::vector<Pin> lines;
    bool group = false;   // the [Default Applications] line is ours
    bool file = false;    // mimeapps.list is ours: the install made it
};

// What installs did that only a record can tell: the pins, the folders they made (for the
// uninstall to take away once empty) and, when an install made uca.xml, the checksum of what
// it copied into it from the system's file.
struct Record {
    Pins pins;
    std::vector<std::string> folders;
    std::string thunarSeed;
};

// The record as a key file marked as ours like our other files, and read back.
std::string record_text(const Record& record);
Record read_record(const std::string& text);

// The MIME types a desktop entry's text claims.
std::vector<std::string> claimed_types(const std::string& entry);

// The lines of a key file as GLib reads them: where each starts and ends (its line feed aside),
// the group it opens, or the key it sets and the group that holds it.
struct KeyLine {
    size_t start, end;   // end: before the line's CR LF or LF
    size_t next;         // where the next line starts
    std::string group;   // the group it opens or belongs to
    bool header = false;
    bool key = false;    // a key=value line, not a comment or a blank one
};
std::vector<KeyLine> key_lines(const std::string& text);

// mimeapps.list with the pins added after the last key of its first [Default Applications]
// group, or in a group of their own at its start when it has none; each line ended as the
// file's own lines are.
std::string with_pins(std::string text, const std::vector<Pin>& lines, bool* addedGroup);

// mimeapps.list without those of the pins that still read as they were written, and without
// the group line the install wrote once no key is left in its group.
std::string without_pins(std::string text, const Pins& pins);

struct DefaultsPlace {
    SharedFile list;        // $XDG_CONFIG_HOME/mimeapps.list
    SharedFile record;      // what the install pinned in it
    Record recorded;
    std::vector<std::string> chosen;   // types with a default in the user's list
};

// Reads the user's list and the record. For an install, also the defaults the user has
// chosen, which needs a list GLib can read; a record of the user's stops it. An uninstall
// takes the pins out of the text as it is, and leaves a record of the user's alone.
bool load_defaults(const std::string& listPath, const std::string& recordPath, bool installing, DefaultsPlace* place,
    std::string* error);

// The pins of an install: those recorded before that still hold, and the desktop's present
// default for each type the entry (at entryPath, with entryText) claims and the user has not
// chosen one for.
Pins planned_pins(const DefaultsPlace& place, const std::string& entryPath, const std::string& entryText);

// The user's list with the pins of pins that are not in it yet added; pins learns whether the
// install made the group line or the file.
std::string pinned_list(const DefaultsPlace& place, Pins* pins);

} // namespace integration
