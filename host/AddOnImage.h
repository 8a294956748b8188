// Finds and loads the add-on image that holds the application, and looks up its entries.
#pragma once

#include <string>

#include "AddOnEntries.h"

// The running program's absolute path, from the kernel rather than argv[0]; empty when unknown.
std::string program_path();

// Loads the program's library of that file name with dlopen, from where the add-on image is
// looked for (never the current folder or a path from the environment); *error says what went
// wrong, with the path it was tried at.
status_t load_image(const char* name, void** image, std::string* error);

// The function entry of the image name, loaded as load_image loads it; null when either cannot
// be had, *error then saying why.
void* image_entry(const char* name, const char* entry, std::string* error);

// Made and used on the program's main thread; the image stays loaded for the process's life.
class AddOnImage {
public:
    // Looks beside the program: in the build tree (../addon) and where it is installed
    // (../lib/tunestrand). Never in the current folder or a path from the environment.
    status_t Load();
    // What went wrong in Load, with the path it was tried at.
    const std::string& Error() const { return fError; }

    process_refs_function ProcessRefs() const { return fProcessRefs; }
    write_playlist_function WritePlaylist() const { return fWritePlaylist; }

private:
    std::string fError;
    process_refs_function fProcessRefs = nullptr;
    write_playlist_function fWritePlaylist = nullptr;
};
