// The GIO functions the kit and the application call, taken from the system's GIO with dlopen
// on first need: a run that never guesses a type, asks about one or starts an application
// (writing a playlist of typed songs) never loads GIO, GObject nor GLib, and never pays for them.
#pragma once

#include <gio/gio.h>
#include <gio/gdesktopappinfo.h>

struct GioLibrary {
    // GLib and GObject, reached through GIO.
    decltype(&g_free) free;
    decltype(&g_error_free) error_free;
    decltype(&g_list_prepend) list_prepend;
    decltype(&g_list_free_full) list_free_full;
    decltype(&g_variant_lookup) variant_lookup;
    decltype(&g_object_unref) object_unref;
    decltype(&g_signal_connect_data) signal_connect_data;
    // Content types, from the shared MIME database.
    decltype(&g_content_type_guess) content_type_guess;
    decltype(&g_content_type_get_mime_type) content_type_get_mime_type;
    decltype(&g_content_type_is_a) content_type_is_a;
    // The desktop's applications.
    decltype(&g_file_new_for_path) file_new_for_path;
    decltype(&g_app_launch_context_new) app_launch_context_new;
    decltype(&g_app_info_get_default_for_type) app_info_get_default_for_type;
    decltype(&g_app_info_get_recommended_for_type) app_info_get_recommended_for_type;
    decltype(&g_app_info_get_all_for_type) app_info_get_all_for_type;
    decltype(&g_app_info_get_id) app_info_get_id;
    decltype(&g_app_info_get_display_name) app_info_get_display_name;
    decltype(&g_app_info_launch) app_info_launch;
    decltype(&g_app_info_set_as_default_for_type) app_info_set_as_default_for_type;
    decltype(&g_desktop_app_info_new) desktop_app_info_new;
};

// GIO's functions, loaded by the first call from any thread and kept for the process's life;
// null when the system's GIO cannot be loaded or lacks one of them.
const GioLibrary* gio_library();
