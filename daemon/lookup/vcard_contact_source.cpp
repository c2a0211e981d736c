/*
 * Presents a directory of vCard files as a tree of contact folders. Logging on only checks the
 * configured path; the files are parsed when a folder object is constructed, and its sub-folders
 * are merely listed until one is asked for. Files or cards that cannot be used are kept as invalid
 * entries, and the error is thrown only when that item is fetched, so a caller that guards each
 * item loses just that one.
 */
#include "daemon/lookup/vcard_contact_source.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "foundation/text.h"
#include "platform/base/atomic_file.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxFolderDepth = 32;

// Lower-casing the extension lets "A.VCF" count as well.
bool isVCardFile(const fs::path& file) {
    return cp1252Lower(file.extension().string()) == ".vcf";
}

// The whole file, or an invalid entry saying why it cannot be read (no regular file, larger
// than a contact file may be).
std::vector<TVCardEntry> readVCardFile(const fs::path& file) {
    std::string data;
    if (const platform::IoResult read = platform::readWholeFile(file, kMaxVCardFileSize, data);
        !read.ok()) {
        TVCardEntry failed;
        // The shift by 20 turns bytes into MiB: 16u << 20 is shown as 16.
        failed.Error = read.error == EFBIG
                           ? "the file is larger than " + std::to_string(kMaxVCardFileSize >> 20) +
                                 " MiB and is not read"
                           : "cannot read the file: " + read.detail;
        return {failed};
    }
    return ParseVCards(data);
}

std::string describe(const fs::path& path) {
    return "\"" + path.string() + "\"";
}

}  // namespace

TVCardFolder::TVCardFolder(fs::path folder, int depth) : folder_(std::move(folder)), depth_(depth) {
    // With an error code the iterator does not throw by itself, so the exception raised below can
    // name the folder.
    std::error_code error;
    fs::directory_iterator it(folder_, error);
    if (error) {
        throw EContactSourceError("cannot read the contact folder " + describe(folder_) + ": " +
                                  error.message());
    }
    std::vector<fs::path> files;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) {
            break;
        }
        const fs::directory_entry& entry = *it;
        std::error_code kind;
        // is_directory follows links, so both tests together mean a link to a folder; following it
        // could lead back to a parent and round in circles. A link to a regular file passes and is
        // read.
        if (entry.is_symlink(kind) && entry.is_directory(kind)) {
            continue;
        }
        if (entry.is_directory(kind)) {
            subFolders_.push_back(entry.path());
        } else if (entry.is_regular_file(kind) && isVCardFile(entry.path())) {
            files.push_back(entry.path());
        }
    }
    // Directory iteration has no defined order; sorting keeps the item and folder numbers the same
    // from one read to the next.
    std::sort(files.begin(), files.end());
    std::sort(subFolders_.begin(), subFolders_.end());
    for (const fs::path& file : files) {
        // One file can hold several cards; each keeps its file's path so that an error can name
        // it.
        for (TVCardEntry& entry : readVCardFile(file)) {
            cards_.push_back(Card{file, std::move(entry)});
        }
    }
}

std::string TVCardFolder::Name() {
    return utf8ToCp1252(folder_.filename().string());
}

int TVCardFolder::ItemCount() {
    return static_cast<int>(cards_.size());
}

TContactItem TVCardFolder::Item(int index) {
    // Valid numbers run from 1 to the count: with three cards, 1 to 3 map to slots 0 to 2.
    if (index < 1 || index > ItemCount()) {
        throw EContactSourceError("no contact " + std::to_string(index) + " in " +
                                  describe(folder_));
    }
    const Card& card = cards_[static_cast<std::size_t>(index - 1)];
    if (!card.entry.Valid) {
        throw EContactSourceError(describe(card.file) + ": " + card.entry.Error);
    }
    return card.entry.Contact;
}

int TVCardFolder::FolderCount() {
    return static_cast<int>(subFolders_.size());
}

std::unique_ptr<TContactFolder> TVCardFolder::Folder(int index) {
    if (index < 1 || index > FolderCount()) {
        throw EContactSourceError("no sub-folder " + std::to_string(index) + " in " +
                                  describe(folder_));
    }
    // The top folder has depth 0, so a folder at depth 31 can still open its children at 32, while
    // one at 32 refuses. The check precedes construction, so nothing of the deeper folder is read.
    if (depth_ + 1 > kMaxFolderDepth) {
        throw EContactSourceError("contact folders deeper than " + std::to_string(kMaxFolderDepth) +
                                  " levels are not read");
    }
    return std::make_unique<TVCardFolder>(subFolders_[static_cast<std::size_t>(index - 1)],
                                          depth_ + 1);
}

TVCardContactSource::TVCardContactSource(fs::path folder) : folder_(std::move(folder)) {}

void TVCardContactSource::Logon() {
    // Tested ahead of the directory check so that a missing setting gets its own message instead
    // of one about an empty path.
    if (folder_.empty()) {
        throw EContactSourceError(
            "no contact folder is configured (set Numbers\\Outlook\\Folder to a folder of "
            "vCard files)");
    }
    std::error_code error;
    if (!fs::is_directory(folder_, error)) {
        throw EContactSourceError("the contact folder " + describe(folder_) +
                                  " is not a folder (check Numbers\\Outlook\\Folder)");
    }
    loggedOn_ = true;
}

void TVCardContactSource::Logoff() {
    loggedOn_ = false;
}

std::unique_ptr<TContactFolder> TVCardContactSource::DefaultContactsFolder() {
    if (!loggedOn_) {
        throw EContactSourceError("the contact folder is not open");
    }
    // Each call reads the directory anew, so changed files show up without another logon.
    return std::make_unique<TVCardFolder>(folder_, 0);
}

}  // namespace korvane
