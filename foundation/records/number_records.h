// Bare numbers, kept in lists of recently used numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/records/jtable.h"

namespace korvane {

// Stream: Number (text, max 500).
class TJNumberData : public TJRecord {
  public:
    static constexpr std::string_view kClassName = "TJNumberData";
    static constexpr std::size_t kMaxText = 500;

    std::string_view ClassName() const override { return kClassName; }
    void LoadFromStream(RecordReader& stream, bool extended) override;
    void SaveToStream(RecordWriter& stream, bool extended) const override;
    void DescribeFields(RecordFieldList& out) const override;

    const std::string& Number() const { return number_; }
    void SetNumber(std::string number) { number_ = std::move(number); }

  private:
    std::string number_;
};

class TJNumberTable : public TJTable {
  public:
    explicit TJNumberTable(TComponent* owner = nullptr)
        : TJTable(owner, RecordClassOf<TJNumberData>()) {}

    // The id of the first live record (in list order) whose Number equals Text
    // (case-sensitive), or none. Leaves the result set as it is.
    std::optional<std::int32_t> FindNumber(std::string_view text) const;
    // While more than Count live records exist, deletes the first live one (one
    // notification each); then packs. A Count below 0 counts as 0.
    void TrimToCount(std::int32_t count);
    // Keeps Text as the newest number, once, in a list of at most MaxCount numbers (oldest
    // first). A MaxCount of 0 or less leaves the list empty.
    void AddRecent(std::string_view text, std::int32_t maxCount);

  private:
    std::size_t LiveCount() const;
};

}  // namespace korvane
