// The desktop integration, in an image of its own that the program loads only for
// --install-integration and --uninstall-integration: GLib and GIO, which it needs, stay out of
// every other run.
#pragma once

#include <string>
#include <vector>

// The library's file name, looked for where the add-on image is.
inline constexpr const char kIntegrationImageName[] = "libtunestrand-integration.so";

// The image's entry, "change_integration": install_integration for program when install is
// true, else uninstall_integration (Integration.h), with what was done and what went wrong.
extern "C" typedef bool (*change_integration_function)(bool install, const std::string* program,
    std::vector<std::string>* done, std::string* error);
