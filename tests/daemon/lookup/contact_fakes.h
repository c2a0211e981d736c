// An in-memory contact source for the contact-reader tests: folders of items and
// sub-folders, any of which can be made to fail.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "daemon/lookup/contact_source.h"

namespace korvane::testing {

// Plays a contact store from a tree of plain data that a test fills in beforehand. FakeSource
// hands out the root as a FakeFolder, and each folder makes further ones for its children on
// request, throwing EContactSourceError where the data asks for a failure. Sources and folders
// only refer to the test's data, which must outlive them. The call counts sit in a separate log,
// so a test can still read them after the source is gone.
struct FakeFolderData {
    explicit FakeFolderData(std::string folderName) : name(std::move(folderName)) {}

    std::string name;
    std::vector<TContactItem> items;
    // With 2 in the set, Item(2) throws but ItemCount still includes that item, so a reader meets
    // the failure in mid-loop.
    std::set<int> failingItems;  // counted from 1
    std::vector<FakeFolderData> folders;
    bool failCount = false;    // ItemCount fails
    // Tested by the parent's Folder(), so setting it on the root has no effect.
    bool failOpening = false;  // opening this folder as a sub-folder fails
};

class FakeFolder : public TContactFolder {
  public:
    explicit FakeFolder(const FakeFolderData& data) : data_(data) {}
    std::string Name() override { return data_.name; }
    int ItemCount() override {
        if (data_.failCount) {
            throw EContactSourceError("the folder " + data_.name + " cannot be read");
        }
        return static_cast<int>(data_.items.size());
    }
    TContactItem Item(int index) override {
        if (data_.failingItems.count(index) != 0) {
            throw EContactSourceError("item " + std::to_string(index) + " is damaged");
        }
        // Index 0 wraps to a huge position, so at() throws std::out_of_range, not
        // EContactSourceError.
        return data_.items.at(static_cast<std::size_t>(index - 1));
    }
    int FolderCount() override { return static_cast<int>(data_.folders.size()); }
    std::unique_ptr<TContactFolder> Folder(int index) override {
        const FakeFolderData& child = data_.folders.at(static_cast<std::size_t>(index - 1));
        if (child.failOpening) {
            throw EContactSourceError("the folder " + child.name + " cannot be opened");
        }
        return std::make_unique<FakeFolder>(child);
    }

  private:
    const FakeFolderData& data_;
};

struct FakeSourceLog {
    int opened = 0;
    int logons = 0;
    int logoffs = 0;
};

class FakeSource : public TContactSource {
  public:
    FakeSource(const FakeFolderData& root, FakeSourceLog& log, bool refuseLogon)
        : root_(root), log_(log), refuseLogon_(refuseLogon) {
        ++log_.opened;
    }
    void Logon() override {
        // Counted before the refusal, so a refused logon also shows up in the log.
        ++log_.logons;
        if (refuseLogon_) {
            throw EContactSourceError("logon refused");
        }
    }
    void Logoff() override { ++log_.logoffs; }
    std::unique_ptr<TContactFolder> DefaultContactsFolder() override {
        return std::make_unique<FakeFolder>(root_);
    }

  private:
    const FakeFolderData& root_;
    FakeSourceLog& log_;
    bool refuseLogon_;
};

inline TContactItem contact(std::string fileAs, std::string last, std::string first,
                            std::string company) {
    TContactItem item;
    item.FileAs = std::move(fileAs);
    item.LastName = std::move(last);
    item.FirstName = std::move(first);
    item.CompanyName = std::move(company);
    return item;
}

}  // namespace korvane::testing
