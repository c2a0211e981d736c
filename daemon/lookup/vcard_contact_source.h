// The contact source of a Linux desktop: a folder of vCard files (setting
// Numbers\Outlook\Folder). Every ".vcf" file in the folder is read, each card an item, in
// file-name order; every sub-folder is a contact folder of its own. Symbolic links to
// folders are not followed, and folders deeper than 32 levels are not read.
//
// Logging on fails when no folder is configured or it is not a folder: the telephone then
// behaves as when Outlook is missing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "daemon/lookup/contact_source.h"
#include "daemon/lookup/vcard_parser.h"

namespace korvane {

// A vCard file larger than this is not read (it is reported as a damaged item).
inline constexpr std::uintmax_t kMaxVCardFileSize = 16u << 20;

class TVCardFolder : public TContactFolder {
  public:
    // Reads the folder's vCard files; its sub-folders are read when asked for.
    TVCardFolder(std::filesystem::path folder, int depth);

    std::string Name() override;
    int ItemCount() override;
    TContactItem Item(int index) override;
    int FolderCount() override;
    std::unique_ptr<TContactFolder> Folder(int index) override;

  private:
    struct Card {
        std::filesystem::path file;
        TVCardEntry entry;
    };

    std::filesystem::path folder_;
    int depth_;
    std::vector<Card> cards_;
    std::vector<std::filesystem::path> subFolders_;
};

class TVCardContactSource : public TContactSource {
  public:
    // An empty path means that no folder is configured.
    explicit TVCardContactSource(std::filesystem::path folder);

    void Logon() override;
    void Logoff() override;
    std::unique_ptr<TContactFolder> DefaultContactsFolder() override;

  private:
    std::filesystem::path folder_;
    bool loggedOn_ = false;
};

}  // namespace korvane
