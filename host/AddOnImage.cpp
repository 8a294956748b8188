// Loading the program's images (the add-on, the window) with dlopen from beside the program.
#include "AddOnImage.h"

#include <climits>

#include <dlfcn.h>
#include <unistd.h>

namespace {

// Turns the running executable's own location into a loaded shared library and looks up functions
// in it by name. The path from program_path feeds load_image, and both image_entry and
// AddOnImage::Load go through load_image, so they search the same two folders in the same order.
// Failures come back as a status or a null pointer, with the reason in a string. No handle is ever
// passed to dlclose here, so the function pointers handed out stay valid.
constexpr const char* kImageName = "libtunestrand-addon.so";

} // namespace

std::string program_path()
{
    char buffer[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0)
        return std::string();
    // readlink writes no terminating NUL, so the length it returned has to bound the string.
    return std::string(buffer, static_cast<size_t>(length));
}

status_t load_image(const char* name, void** image, std::string* error)
{
    *image = nullptr;
    const std::string program = program_path();
    // With /opt/t/bin/tunestrand the folder is /opt/t/bin and the first candidate
    // /opt/t/bin/../addon/NAME. An empty program path gives an empty folder, which the next check
    // catches.
    const std::string folder = program.substr(0, program.rfind('/'));
    if (folder.empty()) {
        *error = "cannot find the program's own folder";
        return B_ENTRY_NOT_FOUND;
    }
    const std::string candidates[] = {
        folder + "/../addon/" + name,
        folder + "/../lib/tunestrand/" + name,
    };
    for (const std::string& path : candidates) {
        // Only a missing file moves the search on. One that exists but does not load ends it, so
        // the loader's own reason is reported instead of "cannot find".
        if (access(path.c_str(), F_OK) != 0)
            continue;
        *image = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (*image == nullptr) {
            const char* reason = dlerror();
            *error = "cannot load " + path + ": " + (reason ? reason : "unknown error");
            return B_ERROR;
        }
        return B_OK;
    }
    *error = "cannot find " + std::string(name) + " in " + candidates[0] + " or " + candidates[1];
    return B_ENTRY_NOT_FOUND;
}

void* image_entry(const char* name, const char* entry, std::string* error)
{
    void* image = nullptr;
    if (load_image(name, &image, error) != B_OK)
        return nullptr;
    void* function = dlsym(image, entry);
    if (function == nullptr) {
        const char* reason = dlerror();
        *error = std::string(name) + ": " + (reason ? reason : std::string(entry) + " is missing");
    }
    return function;
}

status_t AddOnImage::Load()
{
    void* image = nullptr;
    status_t status = load_image(kImageName, &image, &fError);
    if (status != B_OK)
        return status;
    fProcessRefs = reinterpret_cast<process_refs_function>(dlsym(image, "process_refs"));
    fWritePlaylist = reinterpret_cast<write_playlist_function>(dlsym(image, "write_playlist"));
    if (fProcessRefs == nullptr || fWritePlaylist == nullptr) {
        const char* reason = dlerror();
        fError = std::string(kImageName) + ": " + (reason ? reason : "an entry is missing");
        return B_NAME_NOT_FOUND;
    }
    return B_OK;
}
