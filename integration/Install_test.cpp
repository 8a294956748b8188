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
    "usr/lib/tunestrand/libtunestrand-kit.so",
    "usr/lib/tunestrand/libtunestrand-qt.so",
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
    for (const char* needed : {"libqt6widgets6", "libglib2.0-0", "qt6-qpa-plugins", "shared-mime-info"})
        EXPECT_NE(control.out.find(needed), std::string::npos) << needed << "\n" << control.out;
    RunResult scripts = Shell("dpkg-deb --ctrl-tarfile package/tunestrand_*.deb | tar -t");
    EXPECT_NE(scripts.out.find("./postinst"), std::string::npos) << scripts.out;
}

} // namespace
