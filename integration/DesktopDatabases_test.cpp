// The desktop's own tools run on a fixture data folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "DesktopDatabases.h"
#include "TestFiles.h"
#include "TestSupport.h"

namespace {

using namespace ts_test;

// Needs both tools installed: refresh_databases passes over a missing one silently, so its absence
// would show up here only as a missing cache.
TEST(DesktopDatabases, TheToolsIndexWhatIsThere)
{
    // refresh_databases waits for each tool to exit, with no time limit of its own.
    Watchdog watchdog{std::chrono::seconds(60)};
    TempDir dir;
    make_folder(dir / "mime");
    // The MIME tool is run only when this subfolder exists; mime alone is not enough.
    make_folder(dir / "mime/packages");
    make_file(dir / "mime/packages/x.xml", nullptr,
        "<?xml version=\"1.0\"?>\n<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "<mime-type type=\"text/x-fixture\"><glob pattern=\"*.fixture\"/></mime-type>\n</mime-info>\n");
    make_folder(dir / "applications");
    make_file(dir / "applications/x.desktop", nullptr,
        "[Desktop Entry]\nType=Application\nName=X\nExec=x %F\nMimeType=text/x-fixture;\n");
    integration::refresh_databases(dir.Path());
    EXPECT_TRUE(std::filesystem::exists(dir / "mime/mime.cache"));
    EXPECT_NE(read_file(dir / "applications/mimeinfo.cache").find("text/x-fixture=x.desktop;"), std::string::npos);

    // A data folder without them is left as it is.
    TempDir empty;
    // Neither folder is there, so no tool starts and nothing gets created.
    integration::refresh_databases(empty.Path());
    EXPECT_TRUE(std::filesystem::is_empty(empty.Path()));
}

} // namespace
