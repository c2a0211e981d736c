/*
 * Writes phone-book entries as lines of four fields parted by semicolons, and reads such files
 * back. An import reads the file twice, once as raw bytes to tell its encoding and once as a table
 * for its fields. Rows are appended as new entries without a comparison with those already there.
 * Failures before the first row come back in the result, with Opened still unset.
 */
#include "app/lists/phone_book_transfer.h"

#include <QByteArray>
#include <QStringDecoder>
#include <cerrno>
#include <charconv>

#include "app/lists/text_export.h"
#include "daemon/journal_line.h"
#include "foundation/csv_table.h"
#include "foundation/records/phone_book_records.h"
#include "foundation/text.h"

namespace korvane {
namespace {

// Three banks of ten keys give the indexes 0 to 29 that a file may hold.
constexpr int kBanks = 3;
constexpr int kKeysPerBank = 10;
// Far more than any phone book's file: a file this large is refused, not read.
constexpr std::size_t kMostBytes = std::size_t{1} << 30;

// Whether the file's text is UTF-8 with at least one character beyond ASCII (a file of
// Windows-1252 letters is hardly ever valid UTF-8).
bool isUtf8(const std::string& bytes) {
    bool beyondAscii = false;
    for (const char c : bytes) {
        // Plain char may be signed, and bytes beyond ASCII would then be negative and never reach
        // 0x80.
        if (static_cast<unsigned char>(c) >= 0x80) {
            beyondAscii = true;
            break;
        }
    }
    if (!beyondAscii) {
        return false;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder works when its result is turned into a QString, so this has to come before the
    // question for errors.
    const QString decoded =
        decoder(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return !decoder.hasError();
}

}  // namespace

std::string SpeedDialField(const TJTelefonbuchData& entry) {
    if (entry.SpeedDialKey() == 0) {
        return {};
    }
    // Key 3 with shift 1 gives 2 + 10 = 12; SetSpeedDialFromField turns 12 back into key 3 and
    // shift 1.
    return std::to_string((entry.SpeedDialKey() - 1) + kKeysPerBank * entry.SpeedDialShift());
}

void SetSpeedDialFromField(TJTelefonbuchData& entry, const std::string& field) {
    int index = -1;
    const char* end = field.data() + field.size();
    const auto [at, error] = std::from_chars(field.data(), end, index);
    // The whole field has to be a number in range: "", "7x", "-1" and "30" all clear the speed
    // dial.
    if (field.empty() || error != std::errc() || at != end || index < 0 ||
        index >= kBanks * kKeysPerBank) {
        entry.SetSpeedDialKey(0);
        entry.SetSpeedDialShift(0);
        return;
    }
    entry.SetSpeedDialKey(static_cast<std::uint8_t>(index % kKeysPerBank + 1));
    entry.SetSpeedDialShift(static_cast<std::uint8_t>(index / kKeysPerBank));
}

std::string PhoneBookExportLine(const TJTelefonbuchData& entry) {
    // The order of the fields is the one ImportPhoneBook reads by column number.
    return JournalField(std::string(entry.Name())) + ";" +
           JournalField(std::string(entry.Number())) + ";" + SpeedDialField(entry) + ";" +
           JournalField(std::string(entry.Category()));
}

platform::IoResult ExportPhoneBook(TJTelefonbuchTable& table, const std::filesystem::path& file) {
    return WriteTextLines(file, LiveRecordsSortedBy(table, "0"), [](const TJRecord& record) {
        return PhoneBookExportLine(static_cast<const TJTelefonbuchData&>(record));
    });
}

TPhoneBookImport ImportPhoneBook(TJTelefonbuchTable& table, const std::string& file) {
    TPhoneBookImport result;
    std::string bytes;
    const platform::IoResult read = platform::readWholeFile(file, kMostBytes, bytes);
    if (!read.ok()) {
        result.Failure = read;
        return result;
    }
    TCSVTable csv;
    csv.CSVFile = file;
    csv.Separator = ';';
    csv.ColumnCount = 4;
    try {
        csv.Open(false);
    } catch (const std::exception& error) {
        result.Failure = {EIO, error.what(), platform::IoStep::Open, file};
        return result;
    }
    if (!csv.IsOpen()) {
        result.Failure = {EIO, "the file cannot be opened", platform::IoStep::Open, file};
        return result;
    }
    result.Opened = true;
    // Decided once for the whole file, so rows cannot differ in encoding.
    const bool utf8 = isUtf8(bytes);
    const auto field = [&](std::int32_t row, std::int32_t column) {
        std::string text;
        csv.ReadField(row, column, text);
        return utf8 ? utf8ToCp1252(text) : text;
    };
    {
        TJUpdateBracket bracket(table);
        const std::int32_t rows = csv.GetTableInfo(0);
        // Rows count from 1, and the first is already an entry, as the export writes no header.
        for (std::int32_t row = 1; row <= rows; ++row) {
            auto* entry = static_cast<TJTelefonbuchData*>(table.Append());
            // The import stops here but keeps the rows posted so far.
            if (entry == nullptr) {
                break;
            }
            std::string texts[3] = {field(row, 1), field(row, 2), field(row, 4)};
            bool shortened = false;
            for (std::string& text : texts) {
                // Measured after the conversion to Windows-1252, where a character is one byte, so
                // the cut cannot split one. An entry counts as shortened once, however many of its
                // texts were cut.
                if (text.size() > TJTelefonbuchData::kMaxText) {
                    text.resize(TJTelefonbuchData::kMaxText);
                    shortened = true;
                }
            }
            entry->SetName(texts[0]);
            entry->SetNumber(texts[1]);
            entry->SetCategory(texts[2]);
            SetSpeedDialFromField(*entry, field(row, 3));
            table.PostRecord(entry);
            ++result.Imported;
            result.Shortened += shortened ? 1 : 0;
        }
    }
    csv.Close();
    return result;
}

}  // namespace korvane
