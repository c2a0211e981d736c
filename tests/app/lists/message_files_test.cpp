// Which recordings a journal entry may have played: names in the message folder and the
// absolute paths the program writes, never anything that leads elsewhere.
#include "app/lists/message_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_folder.h"

namespace korvane::test {
namespace {

namespace fs = std::filesystem;

class MessageFilesTest : public ::testing::Test {
  protected:
    MessageFilesTest() {
        fs::create_directories(messages / "sub");
        fs::create_directories(elsewhere.path());
        for (const char* name : {"tape 1.wav", "VM - 0301234 - 11.03.2024.mp3", "notes.txt",
                                 "sub/old.wav", "LOUD.WAV", "evil.desktop"}) {
            messagesFolder.write(std::string("messages/") + name, "RIFF");
        }
        elsewhere.write("REC - 5551 - 100.wav", "RIFF");
        elsewhere.write("outside.wav", "RIFF");
        elsewhere.write("launcher.desktop", "[Desktop Entry]");
        fs::create_symlink(elsewhere / "outside.wav", messages / "link.wav");
        fs::create_symlink(messages / "notes.txt", messages / "renamed.wav");
        fs::create_directories(messages / "folder.wav");
    }
    TMessagePath resolve(const std::string& name) const {
        return ResolveMessagePath(messages.string(), name);
    }

    korvane::testing::TempFolder messagesFolder;
    korvane::testing::TempFolder elsewhere;
    fs::path messages = messagesFolder.path() / "messages";
};

TEST_F(MessageFilesTest, OnlyRecordingsInTheFolderOrWhereTheProgramWritesThemArePlayed) {
    struct Case {
        std::string name;
        TMessageCheck want;
    };
    const std::string other = elsewhere.path().string();
    const Case cases[] = {
        {"", TMessageCheck::None},
        {"tape 1.wav", TMessageCheck::Playable},
        {"VM - 0301234 - 11.03.2024.mp3", TMessageCheck::Playable},
        {"LOUD.WAV", TMessageCheck::Playable},
        {"sub/old.wav", TMessageCheck::Playable},
        {(messages / "tape 1.wav").string(), TMessageCheck::Playable},
        // An absolute path as the program writes recordings, in a folder used before.
        {other + "/REC - 5551 - 100.wav", TMessageCheck::Playable},
        {"gone.wav", TMessageCheck::Missing},
        {other + "/gone.mp3", TMessageCheck::Missing},
        // Not a recording, or a way out of the folder.
        {"notes.txt", TMessageCheck::Refused},
        {"evil.desktop", TMessageCheck::Refused},
        {"../messages/tape 1.wav", TMessageCheck::Playable},
        {"../../" + elsewhere.path().filename().string() + "/outside.wav", TMessageCheck::Refused},
        {"link.wav", TMessageCheck::Refused},
        {"renamed.wav", TMessageCheck::Refused},
        {"folder.wav", TMessageCheck::Refused},
        {"/etc/passwd", TMessageCheck::Refused},
        {other + "/launcher.desktop", TMessageCheck::Refused},
        {messages.string() + "/../messages/tape 1.wav", TMessageCheck::Refused},
        {"C:\\Korvane\\Nachrichten\\tape 1.wav", TMessageCheck::Missing},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolve(c.name).Check, c.want) << c.name;
    }
    EXPECT_EQ(resolve("tape 1.wav").Path, fs::canonical(messages / "tape 1.wav").string());
}

// Recordings are named in UTF-8 on disk; an older version named them in Windows-1252 bytes,
// which the journal holds: such an entry still plays its file, also once the file was
// renamed to UTF-8 (as file managers want it).
TEST_F(MessageFilesTest, RecordingsNamedInUtf8OrInOlderWindows1252BytesPlay) {
    const std::string other = elsewhere.path().string();
    elsewhere.write("REC - M\xC3\xBCller.WAV", "RIFF");  // as the program names them now
    elsewhere.write("REC - \xC3\x90orn.WAV", "RIFF");    // a UTF-8 name with byte 0x90
    elsewhere.write("REC - J\xFCrgen.WAV", "RIFF");      // as an older version did
    elsewhere.write("VM - Sch\xC3\xB6n.WAV", "RIFF");    // an old entry's file, renamed since
    struct Case {
        std::string name;
        TMessageCheck want;
        std::string path;
    };
    const Case cases[] = {
        {other + "/REC - M\xC3\xBCller.WAV", TMessageCheck::Playable,
         other + "/REC - M\xC3\xBCller.WAV"},
        {other + "/REC - \xC3\x90orn.WAV", TMessageCheck::Playable,
         other + "/REC - \xC3\x90orn.WAV"},
        {other + "/REC - J\xFCrgen.WAV", TMessageCheck::Playable, other + "/REC - J\xFCrgen.WAV"},
        {other + "/VM - Sch\xF6n.WAV", TMessageCheck::Playable, other + "/VM - Sch\xC3\xB6n.WAV"},
        {other + "/VM - Gone \xF6.WAV", TMessageCheck::Missing, other + "/VM - Gone \xF6.WAV"},
        {other + "/REC - a\x1B"
                 "b.WAV",
         TMessageCheck::Refused,
         other + "/REC - a\x1B"
                 "b.WAV"},
    };
    for (const Case& c : cases) {
        const TMessagePath resolved = resolve(c.name);
        EXPECT_EQ(resolved.Check, c.want) << c.name;
        EXPECT_EQ(resolved.Path,
                  c.want == TMessageCheck::Playable ? fs::canonical(c.path).string() : c.path)
            << c.name;
    }
}

TEST_F(MessageFilesTest, WithoutAMessageFolderOnlyTheProgramsOwnPathsArePlayed) {
    EXPECT_EQ(ResolveMessagePath("", "tape 1.wav").Check, TMessageCheck::Refused);
    EXPECT_EQ(ResolveMessagePath("", (messages / "tape 1.wav").string()).Check,
              TMessageCheck::Playable);
}

}  // namespace
}  // namespace korvane::test
