// Recording file names built from what callers and networks send stay one file in the
// recording folder, and the answering machine's parameter text keeps one line per item.
#include "daemon/recording_names.h"

#include <gtest/gtest.h>

#include "daemon/script_params.h"
#include "foundation/records/call_log_text.h"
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
