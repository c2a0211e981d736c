// The errors the user reads: the system's reasons, the failures of files and of the settings
// store, in the language of the string tables from end to end, never in the English words the
// lower layers give the trace.

#include "foundation/user_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "foundation/ez_registry.h"
#include "foundation/text.h"
#include "platform/base/thread_start.h"
#include "tests/support/temp_folder.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

const fs::path kEnglishTexts = fs::path(KORVANE_TEST_DATA) / ".." / "data" / "lang" / "isdn_uk";

struct Language {
    const char* name;
    ResModule module;
};

std::vector<Language> bothLanguages() {
    return {{"German", nullptr}, {"English", loadResModule(kEnglishTexts.string())}};
}

TEST(UserError, TheSystemsReasonsAreSaidInTheUsersLanguage) {
    const auto languages = bothLanguages();
    ASSERT_NE(languages[1].module, nullptr);
    struct Case {
        int error;
        const char* german;
        const char* english;
    };
    const Case cases[] = {
        {ENOENT, "Datei oder Ordner nicht vorhanden", "No such file or folder"},
        {EACCES, "Zugriff verweigert", "Permission denied"},
        {ENOSPC, "Der Datentr\xE4ger ist voll; schaffen Sie dort Platz",
         "The disk is full; make room on it"},
        {EROFS, "Der Datentr\xE4ger ist schreibgesch\xFCtzt", "The disk is read-only"},
        {ENOMEM, "Nicht genug Arbeitsspeicher", "Not enough memory"},
        {200, "Systemfehler 200", "System error 200"},  // a number without a text
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SystemErrorText(languages[0].module, c.error), c.german) << c.error;
        EXPECT_EQ(SystemErrorText(languages[1].module, c.error), c.english) << c.error;
    }
}

TEST(UserError, AFailedStepWithAFileNamesTheFileAndTheReason) {
    testing::TempFolder folder;
    const std::string missing = (folder.path() / "J\u00fcrgen.dat").string();
    std::string content;
    const platform::IoResult read = platform::readWholeFile(missing, 100, content);
    ASSERT_FALSE(read.ok());
    const auto languages = bothLanguages();
    // The path is the file system's (UTF-8); the text is Windows-1252.
    const std::string shown = utf8ToCp1252(missing);
    EXPECT_EQ(FileFailureText(languages[0].module, read),
              "\"" + shown +
                  "\" l\xE4sst sich nicht \xF6"
                  "ffnen: Datei oder Ordner nicht vorhanden");
    EXPECT_EQ(FileFailureText(languages[1].module, read),
              "\"" + shown + "\" cannot be opened: No such file or folder");
    EXPECT_EQ(FileFailureReason(languages[0].module, read), "Datei oder Ordner nicht vorhanden");
    // Thrown, the same words; what() keeps the trace's English.
    const EFileStepError thrown(read);
    EXPECT_EQ(UserErrorText(languages[1].module, thrown),
              "\"" + shown + "\" cannot be opened: No such file or folder");
    EXPECT_NE(std::string(thrown.what()).find("cannot open"), std::string::npos) << thrown.what();
}

// A write of the settings that the system refuses (the settings' folder is a file here, which
// stops root too) names the settings file and the system's reason, in the user's language.
TEST(UserError, ASettingsWriteTheSystemRefusesNamesTheFileAndWhy) {
    testing::TempFolder folder;
    const fs::path blocked = folder.path() / "J\u00fcrgen";
    std::ofstream(blocked) << "a file where the folder of the settings belongs";
    auto store = std::make_shared<platform::Registry>(platform::RegistryFiles::inFolder(blocked));
    TEZRegistry settings{nullptr, store};
    settings.SetKey("Software\\Korvane");
    const std::string file = utf8ToCp1252((blocked / "HKEY_CURRENT_USER.kvreg").string());
    try {
        settings.WriteValue("Left", 1);
        FAIL() << "the write did not fail";
    } catch (const EEzRegistryError& error) {
        const auto languages = bothLanguages();
        EXPECT_EQ(error.UserText(languages[0].module),
                  "Die Einstellungsdatei \"" + file + "\" l\xE4sst sich nicht lesen (Kein Ordner)");
        EXPECT_EQ(error.UserText(languages[1].module),
                  "The settings file \"" + file + "\" cannot be read (Not a folder)");
        // The trace keeps the store's own text.
        EXPECT_EQ(std::string(error.what()).rfind("Registry-Fehler: ", 0), 0u) << error.what();
    }
}

TEST(UserError, AnErrorWithoutTheUsersWordsGivesAGeneralTextInTheUsersLanguage) {
    const auto languages = bothLanguages();
    const std::runtime_error internal("vector::_M_range_check: __n (which is 3) >= this->size()");
    EXPECT_EQ(UserErrorText(languages[0].module, internal),
              "Unerwarteter Fehler (Einzelheiten zeigt die Ablaufverfolgung)");
    EXPECT_EQ(UserErrorText(languages[1].module, internal),
              "Unexpected error (the trace shows the details)");
    EXPECT_EQ(UserErrorText(languages[0].module, std::bad_alloc()), "Nicht genug Arbeitsspeicher");
    EXPECT_EQ(UserErrorText(languages[1].module,
                            std::system_error(ENOSPC, std::generic_category(), "write")),
              "The disk is full; make room on it");
    // A thread that did not start says so, not only the words of its number (EAGAIN).
    const platform::EThreadStartFailure noThread(EAGAIN, std::generic_category(), "start");
    EXPECT_EQ(UserErrorText(languages[1].module, noThread).rfind("No thread could be started", 0),
              0u);
}

TEST(UserError, APathOfTheFileSystemBecomesTextOnce) {
    EXPECT_EQ(PathForText("/home/J\u00fcrgen/.capi20rc"), "/home/J\xFCrgen/.capi20rc");
    EXPECT_EQ(PathForText("/home/plain"), "/home/plain");
}

}  // namespace
}  // namespace korvane
