// The contact store behind the Outlook phone book, as the contact reader sees it: a source
// that is logged on to, its default contacts folder, and folders of contact items and
// sub-folders. Every call may fail with an exception (the store is missing, a folder cannot
// be read, an item is damaged); the reader guards each step.
//
// The backend of a Linux desktop is a folder of vCard files (vcard_contact_source.h); tests
// use fakes.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

namespace korvane {

// The telephone numbers a contact item carries, in the order the reader reads them.
enum class TContactNumberField : std::uint8_t {
    Home,
    Home2,
    Mobile,
    Business,
    Business2,
    Assistant,
    Car,
    CompanyMain,
    Other,
    Primary,
    Isdn,
};
inline constexpr std::size_t kContactNumberFieldCount = 11;

// The label each number gets in its phone-book name, by field (Windows-1252).
inline constexpr std::array<const char*, kContactNumberFieldCount> kContactNumberLabels = {
    "Privat",
    "Privat 2",
    "Mobiltelefon",
    "Gesch\xE4"
    "ftlich",
    "Gesch\xE4"
    "ftlich 2",
    "Assistent",
    "Autotelefon",
    "Telefonzentrale Firma",
    "Weiteres Telefon",
    "Haupttelefon",
    "ISDN"};

// One contact; texts in Windows-1252.
struct TContactItem {
    std::string FileAs;
    std::string LastName;
    std::string FirstName;
    std::string CompanyName;
    std::array<std::string, kContactNumberFieldCount> Numbers;

    std::string& Number(TContactNumberField field) {
        return Numbers[static_cast<std::size_t>(field)];
    }
};

// A failure of the contact store, with what failed and why.
class EContactSourceError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class TContactFolder {
  public:
    virtual ~TContactFolder() = default;
    virtual std::string Name() = 0;
    virtual int ItemCount() = 0;
    // Items and folders are counted from 1.
    virtual TContactItem Item(int index) = 0;
    virtual int FolderCount() = 0;
    virtual std::unique_ptr<TContactFolder> Folder(int index) = 0;
};

class TContactSource {
  public:
    virtual ~TContactSource() = default;
    virtual void Logon() = 0;
    virtual void Logoff() = 0;
    virtual std::unique_ptr<TContactFolder> DefaultContactsFolder() = 0;
};

}  // namespace korvane
