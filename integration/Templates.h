// The generated files' fields and the quoting that puts the program's path in each of them.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

// The templates of templates/, made into string constants at build time by Embed.cmake.
extern const char kTemplate_tunestrand_desktop[];
extern const char kTemplate_file_manager_script[];
extern const char kTemplate_tunestrand_nemo_action[];
extern const char kTemplate_servicemenu_desktop[];
extern const char kTemplate_file_manager_action_desktop[];
extern const char kTemplate_thunar_action_xml[];
extern const char kTemplate_tunestrand_mime_xml[];

namespace integration {

// Every file written carries this line, so that uninstalling removes only files of ours. It
// stands in XML comments too, so it holds no double hyphen.
constexpr const char* kMarker = "Tunestrand's desktop integration for this user, written and removed by the tunestrand program.";

// A template with its @NAME@ fields filled in one pass, so that a value is never read again
// as holding a field of its own.
std::string expand(const char* text, std::initializer_list<std::pair<const char*, std::string>> fields);

// Why program cannot stand in the generated files, or empty when it can.
std::string problem_with(const std::string& program);

// The program as the first word of a desktop entry's Exec, as a desktop entry string.
std::string exec_word(const std::string& program);

// Whether content carries our marker.
bool is_ours(const std::string& content);

} // namespace integration
