// BRoster: the desktop's default applications through GIO, started without a shell.
#include "Roster.h"

#include <cstring>

#include "GioLibrary.h"

namespace {

// Built at compile time, so code that runs during static initialization can already use it through
// be_roster.
constinit const BRoster gRoster;

// Types the desktop's MIME database lacks, and the type whose default plays them.
const char* fallback_type(const char* mimeType)
{
    if (strcmp(mimeType, "text/x-playlist") == 0)
        return "audio/x-mpegurl";
    return nullptr;
}

// The default application for the type, or null when there is none.
GAppInfo* preferred_app(const GioLibrary& gio, const char* mimeType)
{
    // FALSE also admits applications that take only local paths, not URIs. The caller owns the
    // reference returned and must release it.
    GAppInfo* app = gio.app_info_get_default_for_type(mimeType, FALSE);
    if (app)
        return app;
    const char* fallback = fallback_type(mimeType);
    return fallback ? gio.app_info_get_default_for_type(fallback, FALSE) : nullptr;
}

void on_launched(GAppLaunchContext*, GAppInfo*, GVariant* platformData, gpointer data)
{
    gint32 pid = 0;
    // data is the address of launched in Launch. Without a pid in the platform data it keeps its
    // -1.
    if (platformData && gio_library()->variant_lookup(platformData, "pid", "i", &pid))
        *static_cast<team_id*>(data) = pid;
}

} // namespace

const BRoster* const be_roster = &gRoster;

status_t BRoster::Launch(const char* mimeType, int argc, const char* const* args, team_id* team) const
{
    // Set first, so that each early return leaves -1 behind.
    if (team)
        *team = -1;
    if (!mimeType || !*mimeType || argc < 0 || (argc > 0 && !args))
        return B_BAD_VALUE;
    // Done before any GIO object exists, so these returns have nothing to release.
    for (int i = 0; i < argc; i++) {
        if (!args[i] || !*args[i])
            return B_BAD_VALUE;
    }
    const GioLibrary* gio = gio_library();
    if (gio == nullptr)
        return B_LAUNCH_FAILED;
    GAppInfo* app = preferred_app(*gio, mimeType);
    if (!app)
        return B_LAUNCH_FAILED_NO_PREFERRED_APP;

    // Files, not strings: GIO hands each to the application as one argument of its own.
    GList* files = nullptr;
    // Prepending from the last argument back keeps the order: c, b, a gives a, b, c.
    for (int i = argc - 1; i >= 0; i--)
        files = gio->list_prepend(files, gio->file_new_for_path(args[i]));
    team_id launched = -1;
    GAppLaunchContext* context = gio->app_launch_context_new();
    // Connected before the launch, as the signal is sent in the course of it.
    gio->signal_connect_data(context, "launched", G_CALLBACK(on_launched), &launched, nullptr, GConnectFlags(0));
    GError* error = nullptr;
    gboolean started = gio->app_info_launch(app, files, context, &error);
    if (error)
        gio->error_free(error);
    // Reached whether or not the launch worked, so both outcomes release the context, the files
    // and the application.
    gio->object_unref(context);
    gio->list_free_full(files, gio->object_unref);
    gio->object_unref(app);
    if (!started)
        return B_LAUNCH_FAILED;
    if (team)
        *team = launched;
    return B_OK;
}

std::vector<BRoster::App> BRoster::AppsForType(const char* mimeType, int32 most) const
{
    std::vector<App> apps;
    if (!mimeType || !*mimeType || most <= 0)
        return apps;
    const GioLibrary* gio = gio_library();
    if (gio == nullptr)
        return apps;
    // The recommended applications come first and so keep the front places. The second list can
    // name them again, hence the check by id.
    for (GList* (*lister)(const char*) : {gio->app_info_get_recommended_for_type, gio->app_info_get_all_for_type}) {
        GList* found = lister(mimeType);
        for (GList* at = found; at != nullptr && static_cast<int32>(apps.size()) < most; at = at->next) {
            // GIO's lists of applications hold GAppInfo objects only.
            GAppInfo* app = static_cast<GAppInfo*>(at->data);
            const char* id = gio->app_info_get_id(app);
            const char* name = gio->app_info_get_display_name(app);
            // Without an id the entry couldn't be handed to SetPreferredApp later.
            if (!id)
                continue;
            bool known = false;
            for (const App& listed : apps)
                known = known || listed.id == id;
            // App copies both strings, which belong to the GAppInfo and may go when the list is
            // freed below.
            if (!known)
                apps.push_back(App{id, name ? name : id});
        }
        gio->list_free_full(found, gio->object_unref);
    }
    return apps;
}

status_t BRoster::SetPreferredApp(const char* mimeType, const char* appId) const
{
    if (!mimeType || !*mimeType || !appId || !*appId)
        return B_BAD_VALUE;
    const GioLibrary* gio = gio_library();
    if (gio == nullptr)
        return B_ERROR;
    // Gives null when no installed desktop file has this id, which is reported as a bad value.
    GDesktopAppInfo* app = gio->desktop_app_info_new(appId);
    if (!app)
        return B_BAD_VALUE;
    GError* error = nullptr;
    // A desktop application's information is an application's information (GAppInfo).
    const gboolean stored = gio->app_info_set_as_default_for_type(reinterpret_cast<GAppInfo*>(app), mimeType, &error);
    if (error)
        gio->error_free(error);
    gio->object_unref(app);
    return stored ? B_OK : B_ERROR;
}
