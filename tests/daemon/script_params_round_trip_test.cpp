// What the daemon writes for a voice-box profile, read back by the answering machine.
#include <gtest/gtest.h>

#include "capi/script_param_text.h"
#include "daemon/script_params.h"

namespace korvane::test {
namespace {

// Whatever a profile holds (quotes, commas, blanks, an "=" in a name), the reader gets back
// exactly what the daemon wrote.
TEST(ScriptParamText, ReadsBackWhatTheDaemonWrites) {
    TJVoiceBoxData profile;
    profile.Name = "Mom's \"late\" box, a=b";
    profile.DelayUntilAccept = 7;
    profile.HardReject = 0;
    profile.AnnouncementFile = "/home/u/Ansage, \"neu\".wav";
    profile.BeepFile = "beep.wav";
    profile.BeforeHangUpAnnouncementFile = "";
    profile.MaxRecordTime = 0;
    profile.AnnouncementOnly = 1;
    profile.StartRecordingWithAnnouncement = 0;
    const TScriptParamText params(ScriptParamsText(profile, "/rec/a b.wav"));
    EXPECT_EQ(params.Find("ScriptDescription"), profile.Name);
    EXPECT_EQ(params.Find("DelayUntilAccept"), "7");
    EXPECT_EQ(params.Find("HardReject"), "0");
    EXPECT_EQ(params.Find("AnnouncementFile"), profile.AnnouncementFile);
    EXPECT_EQ(params.Find("BeepFile"), "beep.wav");
    EXPECT_EQ(params.Find("RecordingFile"), "/rec/a b.wav");
    EXPECT_EQ(params.Find("BeforeHangUpAnnouncementFile"), "");
    EXPECT_EQ(params.Find("MaxRecordTime"), "0");
    EXPECT_EQ(params.Find("AnnouncementOnly"), "1");
    EXPECT_EQ(params.Find("StartRecordingWithAnnouncement"), "0");
    EXPECT_EQ(params.Items().size(), 10u);
}

}  // namespace
}  // namespace korvane::test
