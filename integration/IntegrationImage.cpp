// The entry of the desktop integration's image, which the program loads by name.
#include "IntegrationImage.h"

#include "Integration.h"

extern "C" [[gnu::visibility("default")]] bool change_integration(bool install, const std::string* program,
    std::vector<std::string>* done, std::string* error)
{
    if (!install)
        return uninstall_integration(done, error);
    return install_integration(*program, done, error);
}
