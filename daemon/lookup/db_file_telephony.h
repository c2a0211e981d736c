// TDbFileTelephony: the telephony object the daemon creates. It adds the area-code list, a
// delimited text file of lines "prefix=area name" ("vorwahlen.txt" in the resource folder),
// and builds the descriptive texts of numbers: "030-1234567 (Berlin)".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "daemon/lookup/isdn_telephony.h"

namespace korvane {

class TCSVTable;

// DescribeNumber flags.
inline constexpr std::uint32_t kDescribeInternal = 1;    // "[Intern] " for internal numbers
inline constexpr std::uint32_t kDescribeDialPrefix = 2;  // "[<dial prefix's name>] "

class TDbFileTelephony : public TISDNTelephony {
  public:
    explicit TDbFileTelephony(TComponent* owner = nullptr);
    ~TDbFileTelephony() override;

    // The area-code list; it is opened when first needed. A list that cannot be opened
    // names no areas.
    void SetAreaCodeFile(std::string fileName);
    std::string AreaCodeFile() const;

    // The longest leading part of `number` (8 characters down to 3) that the list holds,
    // with its area name.
    bool FindArea(std::string_view number, std::string& prefix, std::string& name) const;
    // The number as dialled without flags, split as area prefix "-" rest with the area
    // name in parentheses; canonical numbers of the own country are split in their
    // national form. See the flags above.
    std::string DescribeNumber(std::string_view text, std::uint32_t flags) const;

  private:
    bool OpenAreaTable() const;
    // Tracing changes no state the lookups depend on.
    void TraceNote(const std::string& text) const;

    TCSVTable* areaTable_;  // owned as a component
    mutable bool areaTableFailed_ = false;
};

}  // namespace korvane
