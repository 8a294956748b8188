// The install rules and the Debian package: a staged install runs from the place it was put,
// finding its add-on and libraries from its own folder, and the package holds the same files.
#include <sys/stat.h>

#include "ProgramRun.h"
#include "TestSupport.h"

#ifndef TS_BUILD_DIR
#error "TS_BUILD_DIR must name the build folder"
#endif

namespace {

using namespace ts_test;

const char* const kFiles[] = {
    "usr/bin/tunestrand",
    "usr/lib/tunestrand/libtunestrand-addon.so",
    "usr/lib/tunestrand/libtunestrand-integration.so",
    "usr/lib/tunestrand/libtunestrand-kit.so",
    "usr/lib/tunestrand/libtunestrand-qt.so",
    "usr/lib/tunestrand/libtunestrand-tags.so",
    "usr/lib/tunestrand/libtunestrand-window.so",
    "usr/share/applications/tunestrand.desktop",
    "usr/share/mime/packages/tunestrand.xml",
    "usr/share/icons/hicolor/16x16/apps/tunestrand.png",
    "usr/share/icons/hicolor/32x32/apps/tunestrand.png",
    "usr/share/icons/hicolor/48x48/apps/tunestrand.png",
    "usr/share/icons/hicolor/64x64/apps/tunestrand.png",
    "usr/share/icons/hicolor/128x128/apps/tunestrand.png",
    "usr/share/man/man1/tunestrand.1.gz",
};

class Install : public ::testing::Test {
protected:
    void SetUp() override
    {
        chmod(fDir.Path().c_str(), 0755);
        make_folder(fDir / "settings");
        make_folder(fDir / "songs");
        make_file(fDir / "songs/a.mp3", "audio/mpeg");
    }
    RunResult Shell(const std::string& command) { return run_shell(command, fDir.Path(), fDir / "settings"); }

    Watchdog fWatchdog{std::chrono::seconds(100)};
    TempDir fDir;
};

TEST_F(Install, AStagedInstallRunsFromItsNewPlace)
{
    RunResult install = Shell("DESTDIR=" + ts_test::quoted(fDir / "stage") + " cmake --install " TS_BUILD_DIR
        " --prefix /usr >/dev/null");
    ASSERT_EQ(install.status, 0) << install.err;
    for (const char* file : kFiles)
        EXPECT_TRUE(std::filesystem::exists(fDir / "stage/" + file)) << file;
    EXPECT_EQ(Shell("desktop-file-validate stage/usr/share/applications/tunestrand.desktop").status, 0);
    EXPECT_NE(read_file(fDir / "stage/usr/share/applications/tunestrand.desktop").find("\nExec=tunestrand %F\n"),
        std::string::npos);

    // Nothing points back into the build tree: the libraries are found from the program's place.
    RunResult paths = Shell("readelf -d stage/usr/bin/tunestrand stage/usr/lib/tunestrand/*.so | grep -E 'RPATH|RUNPATH'");
    EXPECT_EQ(paths.out.find(TS_BUILD_DIR), std::string::npos) << paths.out;
    EXPECT_NE(paths.out.find("[$ORIGIN/../lib/tunestrand]"), std::string::npos) << paths.out;

    RunResult run = Shell("stage/usr/bin/tunestrand -o staged.m3u songs");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(fDir / "staged.m3u"), real_path(fDir / "songs/a.mp3") + "\n");
    RunResult version = Shell("stage/usr/bin/tunestrand --version");
    EXPECT_EQ(version.out, "tunestrand 1.2\n");
}

TEST_F(Install, TheDebianPackageHoldsTheFilesAndNamesWhatItNeeds)
{
    RunResult pack = Shell("cpack -G DEB --config " TS_BUILD_DIR "/CPackConfig.cmake -B package >/dev/null");
    ASSERT_EQ(pack.status, 0) << pack.err;
    RunResult contents = Shell("dpkg-deb --contents package/tunestrand_*.deb");
    ASSERT_EQ(contents.status, 0) << contents.err;
    for (const char* file : kFiles)
        EXPECT_NE(contents.out.find(std::string("./") + file + "\n"), std::string::npos) << file << "\n" << contents.out;
    RunResult control = Shell("dpkg-deb --field package/tunestrand_*.deb Package Depends");
    EXPECT_NE(control.out.find("Package: tunestrand\n"), std::string::npos) << control.out;
    for (const char* needed : {"libqt6widgets6", "libglib2.0-0", "libtag1v5", "qt6-qpa-plugins", "shared-mime-info"})
        EXPECT_NE(control.out.find(needed), std::string::npos) << needed << "\n" << control.out;
    RunResult scripts = Shell("dpkg-deb --ctrl-tarfile package/tunestrand_*.deb | tar -t");
    EXPECT_NE(scripts.out.find("./postinst"), std::string::npos) << scripts.out;
}

// A system where nobody has chosen a default: the only other applications for folders and
// songs are a file manager's and a player's whose names sort after "tunestrand", which is
// where a claim of the package's entry would win. Neither GIO nor xdg-mime makes Tunestrand
// the default of any type, while an entry that claims them (as the package's once did) is
// made the default of them all, which shows the fixture can tell.
TEST_F(Install, ThePackagesEntryBecomesNoDefault)
{
    const std::string entry = read_file(TS_SYSTEM_ENTRY);
    ASSERT_NE(entry.find("\nExec=tunestrand %F\n"), std::string::npos) << entry;
    EXPECT_EQ(entry.find("MimeType"), std::string::npos) << entry;
    const std::vector<std::string> types = {"inode/directory", "audio/mpeg", "audio/flac", "audio/x-flac", "audio/ogg",
        "audio/x-vorbis+ogg", "audio/mp4", "audio/x-wav", "audio/x-aiff", "audio/x-ms-wma", "audio/aac", "audio/x-opus+ogg"};
    std::string claims = "MimeType=";
    for (const std::string& type : types)
        claims += type + ";";

    // GIO passes over an entry whose program is not on PATH: the package's is.
    make_folder(fDir / "bin");
    make_link(TUNESTRAND_PROGRAM, fDir / "bin/tunestrand");
    for (const bool claiming : {false, true}) {
        SCOPED_TRACE(claiming ? "an entry that claims the types" : "the package's entry");
        std::filesystem::remove_all(fDir / "share");
        std::filesystem::remove_all(fDir / "home");
        make_folder(fDir / "share");
        make_folder(fDir / "share/applications");
        make_folder(fDir / "home");
        make_link("/usr/share/mime", fDir / "share/mime");
        make_file(fDir / "share/applications/tunestrand.desktop", nullptr, claiming ? entry + claims + "\n" : entry);
        make_file(fDir / "share/applications/xfe.desktop", nullptr,
            "[Desktop Entry]\nType=Application\nName=Files\nExec=true %F\nMimeType=inode/directory;\n");
        make_file(fDir / "share/applications/vlc.desktop", nullptr,
            "[Desktop Entry]\nType=Application\nName=Player\nExec=true %F\nMimeType=" + claims.substr(claims.find("audio/")) + "\n");
        ASSERT_EQ(Shell("update-desktop-database share/applications").status, 0);
        // The environment of a fresh user on that system, with no desktop named.
        const std::string fresh = "env -i PATH=" + ts_test::quoted(fDir / "bin") + ":\"$PATH\" HOME=" + ts_test::quoted(fDir / "home") + " XDG_DATA_DIRS="
            + ts_test::quoted(fDir / "share") + " XDG_CONFIG_DIRS=" + ts_test::quoted(fDir / "etc")
            + " DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent ";
        for (const std::string& type : types) {
            SCOPED_TRACE(type);
            const RunResult gio = Shell(fresh + "gio mime " + type);
            ASSERT_EQ(gio.status, 0) << gio.err;
            const std::string gioDefault = gio.out.substr(0, gio.out.find('\n'));
            const RunResult xdg = Shell(fresh + "xdg-mime query default " + type);
            ASSERT_EQ(xdg.status, 0) << xdg.err;
            EXPECT_EQ(gioDefault.find("tunestrand.desktop") != std::string::npos, claiming) << gio.out;
            EXPECT_EQ(xdg.out == "tunestrand.desktop\n", claiming) << xdg.out;
            if (!claiming) {
                EXPECT_NE(gioDefault.find(type == "inode/directory" ? "xfe.desktop" : "vlc.desktop"), std::string::npos) << gio.out;
                EXPECT_EQ(xdg.out, type == "inode/directory" ? "xfe.desktop\n" : "vlc.desktop\n");
            }
        }
    }
}

} // namespace
