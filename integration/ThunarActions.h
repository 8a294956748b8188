// Thunar's custom actions file, uca.xml: read by its structure, our action merged in once and
// taken out again, the user's own actions kept byte for byte.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace integration {

constexpr const char* kThunarId = "tunestrand-playlist";

// A Thunar actions file: its text, the byte range of each top-level <action> element, which
// of them is ours, and where the closing </actions> tag starts.
struct UcaFile {
    std::string text;
    std::vector<std::pair<size_t, size_t>> actions;
    std::vector<bool> ours;
    size_t rootEnd = std::string::npos;
};

// Reads text as a Thunar actions file; false with the parser's reason when it is not one.
bool read_uca(const std::string& text, UcaFile* file, std::string* reason);

// What a user without a file of their own sees in Thunar: the system's actions, else none.
std::string thunar_defaults();

// Our action for program, as the element merged() puts in.
std::string thunar_action(const std::string& program);

// The file with our actions taken out and, when action is not empty, ours added once before
// the closing root tag, on a line of its own.
std::string merged(const UcaFile& file, const std::string& action);

} // namespace integration
