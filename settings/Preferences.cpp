// Preferences: loading and saving the settings file, and the replace-or-add setters.
#include "Preferences.h"

#include <string>

#include <unistd.h>

#include "AppDefs.h"
#include "FindDirectory.h"
#include "Path.h"

namespace {

constexpr uint32 kPreferencesWhat = 'pref';
constexpr const char* kSettingsLeaf = "tunestrand_settings";
constexpr const char* kDamagedSuffix = ".damaged";

// The setters' one rule: replace the first value, add the field only when it is missing.
template <typename Replace, typename Add>
status_t replace_or_add(Replace replace, Add add)
{
    status_t status = replace();
    return status == B_NAME_NOT_FOUND ? add() : status;
}

} // namespace

Preferences::Preferences()
    : BMessage(kPreferencesWhat)
{
    Load();
}

Preferences::~Preferences() = default;

bool Preferences::Lock()
{
    fLock.lock();
    return true;
}

void Preferences::Unlock()
{
    fLock.unlock();
}

status_t Preferences::BuildPath(bool createFolder)
{
    fPath.Unset();
    status_t status = find_directory(B_USER_SETTINGS_DIRECTORY, &fPath, createFolder, nullptr);
    if (status != B_OK)
        return status;
    return fPath.Append(kSettingsLeaf, false);
}

status_t Preferences::Load()
{
    PreferencesLocker lock(this);
    status_t status = BuildPath(false);
    if (status != B_OK)
        return status;
    status = fFile.SetTo(fPath.Path(), B_READ_ONLY);
    if (status != B_OK)
        return status;
    // Read into a copy, so that a damaged file leaves the store as it was.
    BMessage loaded;
    status = loaded.Unflatten(&fFile);
    if (status != B_OK) {
        KeepDamaged();
        return status;
    }
    BMessage::operator=(loaded);
    return B_OK;
}

// A file that cannot be read may hold what a newer version of the program wrote, or what a
// user would want back; the next Save writes over it, so it is copied aside first. Only the
// first such file is kept: a later one never replaces it.
void Preferences::KeepDamaged()
{
    off_t size = 0;
    if (fFile.GetSize(&size) != B_OK || size == 0)
        return;
    BFile source(fPath.Path(), B_READ_ONLY);
    const std::string target = std::string(fPath.Path()) + kDamagedSuffix;
    BFile copy(target.c_str(), B_WRITE_ONLY | B_FAIL_IF_EXISTS);
    if (source.InitCheck() != B_OK || copy.InitCheck() != B_OK)
        return;
    std::string buffer(64 * 1024, '\0');
    ssize_t got;
    while ((got = source.Read(buffer.data(), buffer.size())) > 0) {
        if (copy.Write(buffer.data(), static_cast<size_t>(got)) < 0) {
            got = -1;
            break;
        }
    }
    // Half a copy is no copy: it would stand in the way of a whole one later.
    if (got < 0)
        unlink(target.c_str());
}

status_t Preferences::Save()
{
    PreferencesLocker lock(this);
    // A new account may have no settings folder yet; it is made, for the user alone, when there
    // is something to keep in it.
    status_t status = BuildPath(true);
    if (status != B_OK)
        return status;
    status = fFile.SetTo(fPath.Path(), B_WRITE_ONLY | B_CREATE_FILE);
    if (status != B_OK)
        return status;
    // Room for a longer message first: a disk that is full or a size limit then leaves the
    // old settings whole, where a write would stop half way through them.
    status = fFile.Reserve(FlattenedSize());
    if (status != B_OK)
        return status;
    return Flatten(&fFile);
}

status_t Preferences::SetRect(const char* name, BRect value)
{
    PreferencesLocker lock(this);
    return replace_or_add([&] { return ReplaceRect(name, value); }, [&] { return AddRect(name, value); });
}

status_t Preferences::SetString(const char* name, const char* value)
{
    PreferencesLocker lock(this);
    return replace_or_add([&] { return ReplaceString(name, value); }, [&] { return AddString(name, value); });
}

status_t Preferences::SetBool(const char* name, const bool& value)
{
    PreferencesLocker lock(this);
    return replace_or_add([&] { return ReplaceBool(name, value); }, [&] { return AddBool(name, value); });
}

status_t Preferences::SetInt32(const char* name, int32 value)
{
    PreferencesLocker lock(this);
    return replace_or_add([&] { return ReplaceInt32(name, value); }, [&] { return AddInt32(name, value); });
}

void Preferences::AddBorrower(const BMessenger& window, thread_id thread)
{
    PreferencesLocker lock(this);
    fBorrowers.push_back({window, thread});
}

void Preferences::RecallBorrowers()
{
    std::vector<Borrower> borrowers;
    {
        PreferencesLocker lock(this);
        borrowers.swap(fBorrowers);
    }
    // A window that closed by itself has an invalid messenger and is left alone. One that
    // closes between the check and the post only makes the post fail.
    for (const Borrower& borrower : borrowers) {
        if (borrower.window.IsValid())
            borrower.window.SendMessage(B_QUIT_REQUESTED);
    }
    // Once its thread has ended, a borrower is gone and cannot touch the store again. A thread
    // that was already joined answers at once.
    for (const Borrower& borrower : borrowers)
        wait_for_thread(borrower.thread, nullptr);
}

std::string default_playlist_folder()
{
    BPath music;
    if (find_directory(B_USER_MUSIC_DIRECTORY, &music) != B_OK)
        return "/";
    std::string folder = music.Path();
    if (folder.back() != '/')
        folder += '/';
    return folder;
}
