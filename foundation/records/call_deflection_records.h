// Call-deflection rules: which calls are deflected to which number.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/party_number.h"
#include "foundation/records/jtable.h"
#include "foundation/records/record_fields.h"

namespace korvane {

// Stream, in order: PresentationAllowed (1), Target (30-byte party block), Subaddress
// (23-byte block), Active (1), Msn (text, max 50), CallerNumber (text, max 50),
// CallerFilter (1), BasicService (1), time window (24), Word1 (2), Word2 (2), Block5 (5).
class TJCallDeflectionData : public TJRecord, public TJTimeWindow {
  public:
    static constexpr std::string_view kClassName = "TJCallDeflectionData";
    static constexpr std::size_t kMaxText = 50;

    std::string_view ClassName() const override { return kClassName; }
    void LoadFromStream(RecordReader& stream, bool extended) override;
    void SaveToStream(RecordWriter& stream, bool extended) const override;
    void DescribeFields(RecordFieldList& out) const override;

    // Passed to the deflection request; non-zero = the number may be shown (editor: 255).
    std::uint8_t PresentationAllowed = 0;
    TCapiPartyNumber Target;     // the number calls are deflected to
    TCapiSubaddress Subaddress;  // its subaddress (the editor leaves it empty)
    std::uint8_t Active = 0;     // 255 active, 0 inactive
    std::string Msn;             // the own number the rule applies to
    std::string CallerNumber;    // the number text of caller condition 3
    std::uint8_t CallerFilter = kCallerEvery;
    std::uint8_t BasicService = 0;
    std::uint16_t Word1 = 0;
    std::uint16_t Word2 = 0;
    ByteBlock<5> Block5{};

    // The name the forms use for the first byte.
    std::uint8_t Valid() const { return PresentationAllowed; }
};

class TJCallDeflectionTable : public TJTable {
  public:
    explicit TJCallDeflectionTable(TComponent* owner = nullptr)
        : TJTable(owner, RecordClassOf<TJCallDeflectionData>()) {}

  protected:
    // A rule is switched 0 or 255, with a caller condition and a time window the editor
    // writes.
    std::optional<std::string> NotOfThisList(const TJRecord& rec, bool withHeader) const override;
};

}  // namespace korvane
