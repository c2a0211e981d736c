/*
 * Checks which folders the program uses for data, settings, desktop and documents, and what it
 * reports as its own version. The folder tests steer the code through environment variables and a
 * temporary home, and the order of the steps counts: an expectation relies on the variables and
 * files set before it. The version test compares the fields with constants from the build header.
 */
#include "foundation/folders.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "foundation/system_info.h"
#include "foundation/version_info.h"
#include "korvane_version.h"
#include "tests/support/temp_folder.h"

namespace korvane {
namespace {

TEST(Folders, XdgFoldersAndSpecialFolders) {
    testing::TempFolder home;
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", home.file("cfg").c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(xdgDataHome(), home.file(".local/share"));
    EXPECT_EQ(userDataDir(), home.file(".local/share/Korvane 2"));
    EXPECT_EQ(userConfigDir(), home.file("cfg/Korvane 2"));
    // A relative value counts as if the variable were unset, so the answer is again .local/share
    // under HOME.
    setenv("XDG_DATA_HOME", "relative/is/ignored", 1);
    EXPECT_EQ(xdgDataHome(), home.file(".local/share"));
    setenv("XDG_DATA_HOME", home.file("data").c_str(), 1);
    EXPECT_EQ(GetSpecialFolderPath(6), home.file("data"));
    EXPECT_EQ(GetSpecialFolderPath(5), home.file("data"));
    EXPECT_EQ(GetSpecialFolderPath(0), home.file("data/applications"));

    // Without a user-dirs.dirs file, index 3 falls back to Desktop under HOME and index 4 to HOME
    // itself.
    EXPECT_EQ(GetSpecialFolderPath(3), home.file("Desktop"));
    EXPECT_EQ(GetSpecialFolderPath(4), home.path().string());
    std::filesystem::create_directories(home.file("cfg"));
    home.write("cfg/user-dirs.dirs",
               "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
               "XDG_DOCUMENTS_DIR=\"/srv/Dokumente\"\n");
    // The file takes effect although index 3 was already asked for, so an earlier answer must not
    // be cached. $HOME in an entry is expanded; an absolute path comes back as it stands.
    EXPECT_EQ(GetSpecialFolderPath(3), home.file("Schreibtisch"));
    EXPECT_EQ(GetSpecialFolderPath(9), home.file("Schreibtisch"));
    EXPECT_EQ(GetSpecialFolderPath(4), "/srv/Dokumente");
    EXPECT_EQ(GetSpecialFolderPath(8), home.file("Templates"));
    for (int index : {-1, 2, 7, 10}) {
        EXPECT_EQ(GetSpecialFolderPath(index), "") << index;
    }
}

TEST(Folders, ResourceDirFollowsTheEnvironment) {
    setenv("KORVANE_DATA_DIR", "/opt/korvane-data", 1);
    EXPECT_EQ(resourceDir(), "/opt/korvane-data");
    unsetenv("KORVANE_DATA_DIR");
    EXPECT_EQ(resourceDir(), KORVANE_SOURCE_DATA_DIR);
}

TEST(VersionInfo, ComesFromTheBuild) {
    TAppVerInfo info;
    EXPECT_EQ(info.FileVersion, KORVANE_VERSION_TEXT);
    EXPECT_EQ(info.FileVersionMajor, std::to_string(KORVANE_VERSION_MAJOR));
    EXPECT_EQ(info.FileVersionBuild, std::to_string(KORVANE_VERSION_BUILD));
    EXPECT_EQ(info.CompanyName, "Dravenholt Software");
    EXPECT_EQ(info.OriginalFilename, "foundation_test");
    struct Case {
        const char* key;
        std::string text;
    };
    const Case keys[] = {{"CompanyName", "Dravenholt Software"},
                         {"FileDescription", KORVANE_FILE_DESCRIPTION},
                         {"FileVersion", KORVANE_VERSION_TEXT},
                         {"ProductName", "Korvane"},
                         {"OriginalFilename", "foundation_test"},
                         {"Comments", ""},
                         {"NoSuchKey", ""}};
    for (const Case& c : keys) {
        EXPECT_EQ(info.GetVersionString(1031, c.key), c.text) << c.key;
    }
    EXPECT_EQ(info.GetVersionString(1033, "CompanyName"), "Dravenholt Software");
    info.ParseFileVersion("2.0.1.17");
    EXPECT_EQ(info.FileVersionMajor + "|" + info.FileVersionMinor + "|" + info.FileVersionRelease +
                  "|" + info.FileVersionBuild,
              "2|0|1|17");
    // A dash separates numbers too. The two missing numbers become empty instead of keeping 1 and
    // 17 from the call before.
    info.ParseFileVersion("12-3");
    EXPECT_EQ(info.FileVersionMajor + "|" + info.FileVersionMinor + "|" + info.FileVersionRelease +
                  "|" + info.FileVersionBuild,
              "12|3||");
    EXPECT_EQ(GetWindowsVersion(), kWindowsVersionVista);
    // With position 0, rfind can match only at the start, so this tests for a prefix.
    EXPECT_EQ(GetWindowsVersionText().rfind("Linux ", 0), 0u);
}

}  // namespace
}  // namespace korvane
