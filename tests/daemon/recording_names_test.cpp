// Recording file names built from what callers and networks send stay one file in the
// recording folder, and the answering machine's parameter text keeps one line per item.
#include "daemon/recording_names.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "daemon/script_params.h"
#include "foundation/records/call_log_records.h"
#include "foundation/records/call_log_text.h"
#include "foundation/text.h"
#include "tests/support/temp_folder.h"

namespace korvane {
namespace {

TEST(RecordingNamesTest, SanitizingLeavesOnePlainName) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"Meier", "Meier"},
        {"../../etc/passwd", "etcpasswd"},
        {"..", ""},
        {std::string("a\0b", 3), "ab"},
        {"Zeile\r\nzwei\t", "Zeilezwei"},
        {" .versteckt", "versteckt"},
        {"a:b*c?d\"e<f>g|h\\i", "abcdefghi"},
        {"Ende. ", "Ende"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SanitizeFileName(c.in), c.out) << c.in;
    }
}

TEST(RecordingNamesTest, NamesByConventionTakeTheFirstFreeFile) {
    testing::TempFolder folder;
    const std::string dir = folder.path().string();
    TRecordingNameParts parts;
    parts.AddPrefix = true;
    parts.Kind = 1;
    EXPECT_EQ(BuildRecordingFileName(dir, parts), (folder.path() / "VM - tape1.WAV").string());
    folder.write("VM - tape1.WAV", "");
    EXPECT_EQ(BuildRecordingFileName(dir, parts), (folder.path() / "VM - tape2.WAV").string());

    parts.Convention = 1;
    parts.Kind = 0;
    parts.Mp3 = true;
    parts.OwnNumber = "5551";
    parts.Number = "../030/123";
    parts.Name = "Mei/er\n";
    parts.Start = EncodeDateTime(2026, 12, 12, 9, 5, 7);
    EXPECT_EQ(
        BuildRecordingFileName(dir, parts),
        (folder.path() / "REC - 5551 - [..030123] Meier - 12.12.2026, 09h05m07s.MP3").string());
    parts.Convention = 2;
    EXPECT_EQ(BuildRecordingFileName(dir, parts),
              (folder.path() / "REC - 202612120905.MP3").string());
    EXPECT_EQ(BuildRecordingFileName("", parts), "");
}

// A name's characters beyond ASCII are UTF-8 on disk, as every other program reads them.
TEST(RecordingNamesTest, NamesOnDiskAreUtf8) {
    testing::TempFolder folder;
    TRecordingNameParts parts;
    parts.Convention = 1;
    parts.OwnNumber = "5551";
    parts.Number = "030123";
    parts.Name = "J\xFCrgen M\xFCller \x80";
    parts.Start = EncodeDateTime(2026, 12, 12, 9, 5, 7);
    EXPECT_EQ(
        BuildRecordingFileName(folder.path().string(), parts),
        (folder.path() /
         "5551 - [030123] J\xC3\xBCrgen M\xC3\xBCller \xE2\x82\xAC - 12.12.2026, 09h05m07s.WAV")
            .string());
    // The bytes Windows-1252 leaves undefined become nothing, not control characters.
    EXPECT_EQ(SanitizeFileName("a\x81\x8D\x8F\x90\x9D"
                               "b"),
              "ab");
}

// A name of 499 characters (the phone book takes 500) makes a file name no longer than the
// folder's file system takes, in bytes of UTF-8: cut at a whole character, with its
// extension, and numbered when the cut name is taken. Each can be made.
TEST(RecordingNamesTest, LongNamesAreCutToTheFileSystemsLimit) {
    testing::TempFolder folder;
    const std::string dir = folder.path().string();
    const long limit = ::pathconf(dir.c_str(), _PC_NAME_MAX);
    ASSERT_GT(limit, 40);
    TRecordingNameParts parts;
    parts.Convention = 3;
    parts.AddPrefix = true;
    parts.Kind = 1;
    parts.OwnNumber = "5551";
    parts.Number = "030123";
    parts.Start = EncodeDateTime(2026, 12, 12, 9, 5, 7);
    for (const std::string unit : {"x", "\xFC", "\x80", "a\xFC"}) {
        parts.Name.clear();
        while (parts.Name.size() < 499) {
            parts.Name += unit;
        }
        parts.Name.resize(499);
        std::vector<std::string> made;
        for (int i = 0; i < 3; ++i) {
            const std::string path = BuildRecordingFileName(dir, parts);
            ASSERT_FALSE(path.empty()) << unit;
            const std::string name = std::filesystem::path(path).filename().string();
            EXPECT_LE(name.size(), static_cast<std::size_t>(limit)) << name;
            EXPECT_GE(name.size(), static_cast<std::size_t>(limit) - 3) << name;
            EXPECT_TRUE(isValidUtf8(name)) << name;
            EXPECT_EQ(name.substr(name.size() - 4), ".WAV") << name;
            EXPECT_EQ(name.rfind("VM - 12.12.2026, 090507 - 5551 - [030123] ", 0), 0u) << name;
            EXPECT_EQ(std::find(made.begin(), made.end(), path), made.end()) << name;
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            EXPECT_GE(fd, 0) << name << ": " << std::strerror(errno);
            ::close(fd);
            made.push_back(path);
        }
        EXPECT_NE(made[1].find(" (1).WAV"), std::string::npos) << made[1];
    }
}

// The journal names a recording by its whole path, within its room: a path that would not
// fit it is made shorter too, and a folder that leaves no room for a name gives none.
TEST(RecordingNamesTest, PathsFitTheRoomTheCallerGives) {
    testing::TempFolder folder;
    const std::string dir = folder.path().string();
    TRecordingNameParts parts;
    parts.Convention = 1;
    parts.Name = std::string(300, 'n');
    const std::size_t room = dir.size() + 1 + 60;
    const std::string path = BuildRecordingFileName(dir, parts, room);
    EXPECT_EQ(path.size(), room) << path;
    EXPECT_EQ(path.substr(path.size() - 4), ".WAV");
    EXPECT_EQ(BuildRecordingFileName(dir, parts, dir.size() + 6), "");
    EXPECT_GE(MaxWholeMessage(TJISDNCallLogData::kMaxText), 400u);
}

TEST(ScriptParamsTest, QuotesInsideValuesAreDoubled) {
    TJVoiceBoxData profile;
    profile.Name = "Abends \"privat\", bitte";
    profile.DelayUntilAccept = 12;
    profile.HardReject = 255;
    profile.AnnouncementFile = "ansage.wav";
    profile.MaxRecordTime = 60;
    profile.AnnouncementOnly = 1;
    const std::string text = ScriptParamsText(profile, "/m/VM - tape1.WAV");
    EXPECT_EQ(text,
              "\"ScriptDescription=Abends \"\"privat\"\", bitte\", \"DelayUntilAccept=12\", "
              "\"HardReject=1\", \"AnnouncementFile=ansage.wav\", \"BeepFile=\", "
              "\"RecordingFile=/m/VM - tape1.WAV\", \"BeforeHangUpAnnouncementFile=\", "
              "\"MaxRecordTime=60\", \"AnnouncementOnly=1\", "
              "\"StartRecordingWithAnnouncement=0\"");
    // The reader of such lists gets the ten items back unchanged.
    const auto items = SplitCommaText(text);
    ASSERT_EQ(items.size(), 10u);
    EXPECT_EQ(items[0], "ScriptDescription=Abends \"privat\", bitte");
}

}  // namespace
}  // namespace korvane
