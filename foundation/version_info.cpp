#include "foundation/version_info.h"

#include <filesystem>

#include "foundation/folders.h"
#include "korvane_version.h"

namespace korvane {

TAppVerInfo::TAppVerInfo(TComponent* owner) : TComponent(owner), FileName(programPath()) {
    ReadVersionInfo(1031);
}

void TAppVerInfo::ReadVersionInfo(int /*language: the texts are the same in all*/) {
    CompanyName = KORVANE_COMPANY_NAME;
    FileDescription = KORVANE_FILE_DESCRIPTION;
    FileVersion = KORVANE_VERSION_TEXT;
    LegalCopyright = KORVANE_LEGAL_COPYRIGHT;
    OriginalFilename = std::filesystem::path(FileName).filename().string();
    Comments.clear();
    ParseFileVersion(FileVersion);
}

void TAppVerInfo::ParseFileVersion(std::string_view text) {
    std::string* groups[4] = {&FileVersionMajor, &FileVersionMinor, &FileVersionRelease,
                              &FileVersionBuild};
    for (std::string* g : groups) {
        g->clear();
    }
    std::size_t group = 0;
    for (char c : text) {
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
