// The Outlook contact reader: fills a phone-book table from the contacts of a contact
// source, one entry per telephone number, named "<contact> (<label>)".
//
// No failure of the source leaves these routines: a connect that fails returns false, a
// damaged item or folder is skipped, a read that fails ends and says so by its result.
// Window thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "daemon/lookup/contact_source.h"

namespace korvane {

class TJTelefonbuchTable;

// The name of the sub-folder that is never read.
inline constexpr std::string_view kDeletedItemsFolder = "Deleted Items";

class TOutlookContactReader {
  public:
    // Opens the contact source; nullptr or an exception means that none is available.
    using SourceFactory = std::function<std::unique_ptr<TContactSource>()>;

    explicit TOutlookContactReader(SourceFactory factory);
    ~TOutlookContactReader();
    TOutlookContactReader(const TOutlookContactReader&) = delete;
    TOutlookContactReader& operator=(const TOutlookContactReader&) = delete;

    // Disconnects; later connects open the source through `factory`.
    void SetSourceFactory(SourceFactory factory);
    // True when connected already; otherwise opens the source and logs on.
    bool OutlookConnect();
    // Logs off and lets go of the source.
    void OutlookDisconnect();
    bool OutlookConnected() const { return source_ != nullptr; }
    // Reads the default contacts folder and its sub-folders into `table`, named by their
    // FileAs names. True when the read ran through; false when not connected or a failure
    // of the source ended it (the entries read so far stay in `table`).
    bool OutlookReadContacts(TJTelefonbuchTable& table);

  private:
    SourceFactory factory_;
    std::unique_ptr<TContactSource> source_;
};

// Reads every item of `folder` (each in its own guard) and, except "Deleted Items", every
// sub-folder below it, with `path` + "\" + name as its path.
void ReadContactFolder(TContactFolder& folder, const std::string& path, TJTelefonbuchTable& table,
                       bool useFileAs);
// Appends an entry "<name> (<label>)" with the number, unless the number is empty.
void AddContactNumber(TJTelefonbuchTable& table, const std::string& name, std::string_view label,
                      const std::string& number);
// The name with every control character (codes below 32, 127, and the five codes that
// Windows-1252 leaves undefined) made a blank; letters and signs stay.
std::string CleanContactName(std::string_view name);

}  // namespace korvane
