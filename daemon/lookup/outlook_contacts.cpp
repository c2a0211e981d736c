/*
 * Copies the contacts of an exchangeable source into a phone-book table, one entry per filled
 * number field. A connect obtains the source from the factory and keeps it only once the logon has
 * succeeded, so a non-null source_ stands for "logged on" and is what a read requires. A read then
 * descends through the folder tree by recursion. Exceptions are caught at three levels (item,
 * sub-folder, whole read), so the loss from a failure depends on where it occurs.
 */
#include "daemon/lookup/outlook_contacts.h"

#include <exception>

#include "foundation/records/phone_book_records.h"

namespace korvane {

namespace {

// "a\b" with exactly one backslash between the two parts.
std::string joinFolderPath(std::string_view path, std::string_view name) {
    // Backslashes are stripped from both sides of the joint first: "Contacts\" and "\Private" give
    // "Contacts\Private". An empty path still gives a leading backslash.
    while (!path.empty() && path.back() == '\\') {
        path.remove_suffix(1);
    }
    while (!name.empty() && name.front() == '\\') {
        name.remove_prefix(1);
    }
    return std::string(path) + "\\" + std::string(name);
}

bool isControlCharacter(unsigned char c) {
    return c < 32 || c == 127 || c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D;
}

// The name an item is entered under: its FileAs name, else "Last, First", else (when that
// holds no name) the company.
std::string contactName(const TContactItem& item, bool useFileAs) {
    std::string name = useFileAs ? item.FileAs : std::string();
    if (name.empty()) {
        name = item.LastName + ", " + item.FirstName;
        // Two characters are just the separator ", ", so both name parts were empty. A last name
        // "M" alone gives "M, ", three characters, and is kept.
        if (name.size() <= 2) {
            name = item.CompanyName;
        }
    }
    return name;
}

}  // namespace

TOutlookContactReader::TOutlookContactReader(SourceFactory factory)
    : factory_(std::move(factory)) {}

TOutlookContactReader::~TOutlookContactReader() {
    OutlookDisconnect();
}

void TOutlookContactReader::SetSourceFactory(SourceFactory factory) {
    OutlookDisconnect();
    factory_ = std::move(factory);
}

bool TOutlookContactReader::OutlookConnect() {
    if (source_ != nullptr) {
        return true;
    }
    try {
        std::unique_ptr<TContactSource> source = factory_ ? factory_() : nullptr;
        if (source == nullptr) {
            return false;
        }
        // The logon runs on the local pointer: if it throws, the source is destroyed here, source_
        // stays null and a later connect starts afresh.
        source->Logon();
        source_ = std::move(source);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TOutlookContactReader::OutlookDisconnect() {
    if (source_ == nullptr) {
        return;
    }
    try {
        source_->Logoff();
    } catch (const std::exception&) {
        // Logged off or not, the source is let go of.
    }
    source_.reset();
}

bool TOutlookContactReader::OutlookReadContacts(TJTelefonbuchTable& table) {
    if (source_ == nullptr) {
        return false;
    }
    try {
        const std::unique_ptr<TContactFolder> folder = source_->DefaultContactsFolder();
        if (folder == nullptr) {
            return false;
        }
        // An exception that gets this far comes from the top folder itself, for instance from
        // counting its items; those below it are caught inside the recursion.
        ReadContactFolder(*folder, folder->Name(), table, true);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void ReadContactFolder(TContactFolder& folder, const std::string& path, TJTelefonbuchTable& table,
                       bool useFileAs) {
    const int items = folder.ItemCount();
    // Items and folders are numbered from 1, so the count itself is a valid index.
    for (int index = 1; index <= items; ++index) {
        try {
            const TContactItem item = folder.Item(index);
            const std::string name = CleanContactName(contactName(item, useFileAs));
            // Cleaning swaps characters one for one, so the name is empty only if the item gave
            // neither a person's name nor a company.
            if (name.empty()) {
                continue;
            }
            // Labels and numbers are parallel arrays: the same index must mean the same kind of
            // number in both.
            for (std::size_t field = 0; field < kContactNumberFieldCount; ++field) {
                AddContactNumber(table, name, kContactNumberLabels[field], item.Numbers[field]);
            }
        } catch (const std::exception&) {
            // A damaged item is skipped.
        }
    }
    const int folders = folder.FolderCount();
    for (int index = 1; index <= folders; ++index) {
        try {
            const std::unique_ptr<TContactFolder> child = folder.Folder(index);
            if (child == nullptr) {
                continue;
            }
            const std::string name = child->Name();
            // The comparison is exact, including case, and a match leaves out the whole subtree.
            if (name != kDeletedItemsFolder) {
                ReadContactFolder(*child, joinFolderPath(path, name), table, useFileAs);
            }
        } catch (const std::exception&) {
            // A folder that cannot be read is skipped.
        }
    }
}

void AddContactNumber(TJTelefonbuchTable& table, const std::string& name, std::string_view label,
                      const std::string& number) {
    // This check comes before Append, so an unfilled number field leaves no blank entry in the
    // table.
    if (number.empty()) {
        return;
    }
    auto* entry = static_cast<TJTelefonbuchData*>(table.Append());
    if (entry == nullptr) {
        return;
    }
    entry->SetName(name + " (" + std::string(label) + ")");
    entry->SetNumber(number);
}

std::string CleanContactName(std::string_view name) {
    std::string clean(name);
    for (char& c : clean) {
        // The cast matters where char is signed: 0xE4 would otherwise be negative, count as below
        // 32 and be blanked.
        if (isControlCharacter(static_cast<unsigned char>(c))) {
            c = ' ';
        }
    }
    return clean;
}

}  // namespace korvane
