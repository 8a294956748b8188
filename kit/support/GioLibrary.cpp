// Loads the system's GIO at first need and looks up the functions the kit and the application use.
#include "GioLibrary.h"

#include <dlfcn.h>

namespace {

// GIO's ABI name, which every release of GIO 2 keeps.
constexpr const char* kGioName = "libgio-2.0.so.0";

template <typename Function>
bool find(void* image, const char* name, Function* function)
{
    *function = reinterpret_cast<Function>(dlsym(image, name));
    return *function != nullptr;
}

const GioLibrary* load_gio()
{
    // The system's library, found and bound as a linked one would be (each of its calls on
    // first use; the ones made from here are looked up below); RTLD_LOCAL keeps its names out
    // of the process's own lookups. Never closed: what it hands out may outlive any caller.
    void* image = dlopen(kGioName, RTLD_LAZY | RTLD_LOCAL);
    if (image == nullptr)
        return nullptr;
    static GioLibrary gio;
    const bool complete = find(image, "g_free", &gio.free)
        && find(image, "g_error_free", &gio.error_free)
        && find(image, "g_list_prepend", &gio.list_prepend)
        && find(image, "g_list_free_full", &gio.list_free_full)
        && find(image, "g_variant_lookup", &gio.variant_lookup)
        && find(image, "g_object_unref", &gio.object_unref)
        && find(image, "g_signal_connect_data", &gio.signal_connect_data)
        && find(image, "g_content_type_guess", &gio.content_type_guess)
        && find(image, "g_content_type_get_mime_type", &gio.content_type_get_mime_type)
        && find(image, "g_content_type_is_a", &gio.content_type_is_a)
        && find(image, "g_file_new_for_path", &gio.file_new_for_path)
        && find(image, "g_app_launch_context_new", &gio.app_launch_context_new)
        && find(image, "g_app_info_get_default_for_type", &gio.app_info_get_default_for_type)
        && find(image, "g_app_info_get_recommended_for_type", &gio.app_info_get_recommended_for_type)
        && find(image, "g_app_info_get_all_for_type", &gio.app_info_get_all_for_type)
        && find(image, "g_app_info_get_id", &gio.app_info_get_id)
        && find(image, "g_app_info_get_display_name", &gio.app_info_get_display_name)
        && find(image, "g_app_info_launch", &gio.app_info_launch)
        && find(image, "g_app_info_set_as_default_for_type", &gio.app_info_set_as_default_for_type)
        && find(image, "g_desktop_app_info_new", &gio.desktop_app_info_new);
    return complete ? &gio : nullptr;
}

} // namespace

const GioLibrary* gio_library()
{
    // Loaded once, by whichever thread asks first; the others wait for it.
    static const GioLibrary* const gio = load_gio();
    return gio;
}
