/*
 * Finds the area a number belongs to by looking ever shorter leading parts up in a text list, and
 * builds a readable text from prefix, rest and area name. The first lookup opens the list; a
 * failed opening is remembered, so later lookups give up at once until another file is set.
 * DescribeNumber keeps the lock while it calls FindArea, which takes it again, so the lock has to
 * be re-entrant.
 */
#include "daemon/lookup/db_file_telephony.h"

#include <algorithm>

#include "foundation/csv_table.h"
#include "foundation/folders.h"

namespace korvane {

namespace {

constexpr std::size_t kLongestAreaPrefix = 8;
constexpr std::size_t kShortestAreaPrefix = 3;

}  // namespace

TDbFileTelephony::TDbFileTelephony(TComponent* owner)
    : TISDNTelephony(owner), areaTable_(&CreateOwned<TCSVTable>()) {
    // Column 1 is searched and column 2 returned, so the line "030=Berlin" answers "030" with
    // "Berlin"; the exact search keeps "0301" from matching it.
    areaTable_->CSVFile = resourceDir() + "/vorwahlen.txt";
    areaTable_->ColumnCount = 2;
    areaTable_->Separator = '=';
    areaTable_->QueryOptions = {qoSelectSpecified, qoSearchSpecified, qoSearchCaseSensitive};
    areaTable_->SearchOptions = soSearchExact;
    areaTable_->SearchColumns = "1";
    areaTable_->SelectColumns = "2";
}

TDbFileTelephony::~TDbFileTelephony() {
    Destroying();
    DestroyComponents();
}

void TDbFileTelephony::SetAreaCodeFile(std::string fileName) {
    const auto lock = Locked();
    try {
        areaTable_->Close();
    } catch (const ECSVError&) {
        // The old list is let go of either way.
    }
    areaTable_->CSVFile = std::move(fileName);
    areaTableFailed_ = false;
}

std::string TDbFileTelephony::AreaCodeFile() const {
    const auto lock = Locked();
    return areaTable_->CSVFile;
}

void TDbFileTelephony::TraceNote(const std::string& text) const {
    const_cast<TDbFileTelephony*>(this)->Trace(text);
}

bool TDbFileTelephony::OpenAreaTable() const {
    if (areaTable_->IsOpen()) {
        return true;
    }
    if (areaTableFailed_) {
        return false;
    }
    try {
        areaTable_->Open(false);
    } catch (const ECSVError& error) {
        TraceNote("area-code list \"" + areaTable_->CSVFile + "\" not opened: " + error.what());
    }
    // The flag is taken from IsOpen rather than set in the catch, so an Open that returns with the
    // table still closed counts as failed too.
    areaTableFailed_ = !areaTable_->IsOpen();
    return !areaTableFailed_;
}

bool TDbFileTelephony::FindArea(std::string_view number, std::string& prefix,
                                std::string& name) const {
    const auto lock = Locked();
    prefix.clear();
    name.clear();
    if (!OpenAreaTable()) {
        return false;
    }
    try {
        // The longest part wins: "0301234567" is tried as "03012345", then one character shorter
        // each time down to "030". The lower bound of 3 also keeps the unsigned length from
        // wrapping below zero.
        for (std::size_t length = std::min(kLongestAreaPrefix, number.size());
             length >= kShortestAreaPrefix; --length) {
            std::int32_t row = 0;
            const std::string candidate(number.substr(0, length));
            if (areaTable_->Lookup(candidate, name, row)) {
                prefix = candidate;
                return true;
            }
        }
    } catch (const ECSVError& error) {
        TraceNote("area-code lookup failed: " + std::string(error.what()));
    }
    name.clear();
    return false;
}

std::string TDbFileTelephony::DescribeNumber(std::string_view text, std::uint32_t flags) const {
    const auto lock = Locked();
    const std::string translated = TranslateNumber(text, 0);
    // A canonical number of the own country is split in its national form; one of another
    // country keeps its international form, which names no area of the own list.
    std::string searched = translated;
    TCanonicalParts parts;
    if (ParseCanonical(text, parts.Country, parts.Area, parts.Local) &&
        (parts.Country.empty() || parts.Country == CountryCode())) {
        searched = CanonicalToDialable(text, TDialRule::LongDistance);
    }
    std::string prefix;
    std::string areaName;
    std::string rest = translated;
    // With 49 as the own country and 0 as long-distance prefix, "+49 (30) 1234567" is searched as
    // "0301234567"; the hit "030" leaves "1234567". Without a hit the rest stays the translated
    // number, not the searched form.
    if (FindArea(searched, prefix, areaName)) {
        rest = searched.substr(prefix.size());
    }
    const bool internal = (flags & kDescribeInternal) && IsInternalNumber(text);
    std::string label;
    if (flags & kDescribeDialPrefix) {
        const std::string dialPrefix = DialPrefix();
        std::string labelPrefix;
        // FindArea tries nothing shorter than 3 characters, so a dial prefix "0" is shown as "[0]
        // ".
        if (!dialPrefix.empty() && !FindArea(dialPrefix, labelPrefix, label)) {
            label = dialPrefix;
        }
    }
    std::string result;
    if (internal) {
        result += "[Intern] ";
    } else if (!label.empty()) {
        result += "[" + label + "] ";
    }
    if (!prefix.empty()) {
        result += prefix + "-";
    }
    result += rest;
    if (!areaName.empty()) {
        result += " (" + areaName + ")";
    }
    return result;
}

}  // namespace korvane
