// Fuzz target: the CAPI message decoder, the encoder on what it decoded, and the trace text;
// the straight-line coders of fixed-layout messages held against the walk over the table, and
// the receive path's read of a DATA_B3_IND's data against the full decode.

#include "capi/coding/capi_message.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "capi/coding/capi_trace_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvane;
    TCapiMessageRecord record;
    const CapiCodingStatus status = CapiMessageToRecord(record, {data, size});
    if (record.Length > size) {
        __builtin_trap();  // the decoder must never read past its input
    }
    // Both decoders clear the whole record before they store fields, so equal decodings are
    // equal bytes.
    TCapiMessageRecord byTable;
    if (CapiMessageToRecordByTable(byTable, {data, size}) != status ||
        std::memcmp(&byTable, &record, sizeof record) != 0) {
        __builtin_trap();
    }
    // The receive path reads a DATA_B3_IND's data at its places; it must name what the full
    // decode names, for any bytes (compared as addresses, never read).
    const bool dataInd = status == CapiCodingStatus::Ok && record.Command == kCommandDataB3 &&
                         record.Subcommand == kCapiInd && record.Data != nullptr;
    const std::span<const std::uint8_t> indData = CapiDataB3IndData({data, size});
    if (indData.data() != (dataInd ? record.Data : nullptr) ||
        indData.size() != (dataInd ? record.DataLength : 0u)) {
        __builtin_trap();
    }
    if (status == CapiCodingStatus::UnknownMessage) {
        return 0;
    }
    // The B3 data pointer of DATA_B3 comes from the bytes; it points nowhere here.
    record.Data = nullptr;
    std::string text;
    CapiMessageTraceText(record, text, "\n", CapiTraceTime{});
    std::vector<std::uint8_t> buffer(size + 64);
    TCapiMessageRecord again = record;
    const CapiCodingStatus encoded = CapiRecordToMessage(again, buffer);
    if (status == CapiCodingStatus::Ok && encoded != CapiCodingStatus::Ok &&
        encoded != CapiCodingStatus::BufferTooSmall) {
        __builtin_trap();  // every struct the decoder found can be sent again
    }
    if (encoded == CapiCodingStatus::Ok && again.Length != CapiEncodedLength(record)) {
        __builtin_trap();
    }
    std::vector<std::uint8_t> tableBuffer(buffer.size());
    TCapiMessageRecord tableAgain = record;
    if (CapiRecordToMessageByTable(tableAgain, tableBuffer) != encoded ||
        tableAgain.Length != again.Length ||
        std::memcmp(tableBuffer.data(), buffer.data(), again.Length) != 0) {
        __builtin_trap();  // the straight-line coders write what the table walk writes
    }
    return 0;
}
