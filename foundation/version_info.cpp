/*
 * Fills the version fields of a component from constants built into the program and from the
 * program's file name. The constructor sets FileName and then calls ReadVersionInfo, which fetches
 * each text by key and last splits the file version into its four groups.
 */
#include "foundation/version_info.h"

#include <filesystem>
#include <utility>

#include "foundation/folders.h"
#include "korvane_version.h"

namespace korvane {

TAppVerInfo::TAppVerInfo(TComponent* owner) : TComponent(owner), FileName(programPath()) {
    ReadVersionInfo(1031);
}

// May be called again: every field is overwritten. FileVersion must be assigned before the final
// call, which parses it.
void TAppVerInfo::ReadVersionInfo(int language) {
    CompanyName = GetVersionString(language, "CompanyName");
    FileDescription = GetVersionString(language, "FileDescription");
    FileVersion = GetVersionString(language, "FileVersion");
    LegalCopyright = GetVersionString(language, "LegalCopyright");
    OriginalFilename = GetVersionString(language, "OriginalFilename");
    Comments = GetVersionString(language, "Comments");
    ParseFileVersion(FileVersion);
}

std::string TAppVerInfo::GetVersionString(int /*language: the texts are the same in all*/,
                                          std::string_view key) const {
    // Taken from FileName on each call, so a changed FileName reaches OriginalFilename only with
    // the next ReadVersionInfo.
    const std::string programFile = std::filesystem::path(FileName).filename().string();
    const std::pair<std::string_view, std::string> texts[] = {
        {"CompanyName", KORVANE_COMPANY_NAME},       {"FileDescription", KORVANE_FILE_DESCRIPTION},
        {"FileVersion", KORVANE_VERSION_TEXT},       {"InternalName", programFile},
        {"LegalCopyright", KORVANE_LEGAL_COPYRIGHT}, {"OriginalFilename", programFile},
        {"ProductName", KORVANE_PRODUCT_NAME},       {"ProductVersion", KORVANE_VERSION_TEXT},
    };
    for (const auto& [name, text] : texts) {
        if (name == key) {
            return text;
        }
    }
    // A key without an entry, such as "Comments", gives an empty string and no error.
    return {};
}

void TAppVerInfo::ParseFileVersion(std::string_view text) {
    std::string* groups[4] = {&FileVersionMajor, &FileVersionMinor, &FileVersionRelease,
                              &FileVersionBuild};
    for (std::string* g : groups) {
        g->clear();
    }
    std::size_t group = 0;
    for (char c : text) {
        // Checked before groups is indexed: a fourth separator makes group 4, one past the array's
        // end, and the rest of the text is ignored.
        if (group == 4) {
            break;
        }
        if (c >= '0' && c <= '9') {
            *groups[group] += c;
        } else {
            ++group;
        }
    }
}

}  // namespace korvane
