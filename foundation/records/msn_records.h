// Own numbers (MSNs), each with a name and an option byte.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/records/jtable.h"

namespace korvane {

// Stream: Name (text, max 500), Msn (text, max 500), option byte. No extended layout.
class TJMSNData : public TJRecord {
  public:
    static constexpr std::string_view kClassName = "TJMSNData";
    static constexpr std::size_t kMaxText = 500;

    std::string_view ClassName() const override { return kClassName; }
    void LoadFromStream(RecordReader& stream, bool extended) override;
    void SaveToStream(RecordWriter& stream, bool extended) const override;
    void DescribeFields(RecordFieldList& out) const override;

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& Msn() const { return msn_; }
    void SetMsn(std::string msn) { msn_ = std::move(msn); }
    std::uint8_t Option() const { return option_; }
    void SetOption(std::uint8_t option) { option_ = option; }

  private:
    std::string name_;
    std::string msn_;
    std::uint8_t option_ = 0;
};

// Columns: 0 Msn, 1 Name (both case-sensitive); others as the base table.
class TJMSNTable : public TJTable {
  public:
    explicit TJMSNTable(TComponent* owner = nullptr) : TJTable(owner, RecordClassOf<TJMSNData>()) {}
    std::int32_t CompareRecords(const TJRecord& rec1, const TJRecord& rec2,
                                std::int32_t column) const override;
};

}  // namespace korvane
