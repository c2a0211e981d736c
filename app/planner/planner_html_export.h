// The archive of completed calls, "callplan.html": a page whose table grows by one row per
// exported call. Each export reads the page back, puts the new rows in front of its insertion
// marker and writes it anew, so the rows of every export stay, in export order.
//
// Every text is inserted HTML-escaped, so that a project "<Umbau> & Co" shows as typed and
// no text can end the table or hide the marker. The page is replaced only when it was read
// whole (or did not exist yet) and holds exactly one marker; the new page goes to a temporary
// file first and is renamed over the old one.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// Where the rows go: the page template has it once, and each row ends with it again.
inline constexpr std::string_view kExportRowMarker = "<!-- Next Data Here -->";
// The archive's file in the database folder.
inline constexpr const char* kExportFileName = "callplan.html";
// An archive beyond this is not read (a page of about a hundred thousand calls).
inline constexpr std::size_t kMaxExportFileBytes = 64u << 20;

// The texts of a new page (Windows-1252): the window's caption as its title, the heading
// and the captions of its four columns.
struct TExportPageTexts {
    std::string Title;
    std::string Heading;
    std::string HeaderDate;
    std::string HeaderProject;
    std::string HeaderNameAndNumber;
    std::string HeaderComment;
};

// One completed call as its row shows it (Windows-1252, not yet escaped): the date it was
// completed, the project, name and number, and the comment, whose lines become "<BR>".
struct TExportRow {
    std::string Date;
    std::string Project;
    std::string NameAndNumber;
    std::string Comment;
};

// The text with "&", "<", ">", '"' and "'" written as character references.
std::string HtmlEscape(std::string_view text);
// A new page from the page template, its placeholders replaced by the escaped texts.
std::string NewExportPage(std::string_view pageTemplate, const TExportPageTexts& texts);
// A row from the row template; the comment's line breaks (CR LF, or a lone LF or CR) become
// "<BR>" after escaping.
std::string ExportRowText(std::string_view rowTemplate, const TExportRow& row);
// How often the marker stands in a text.
std::size_t CountExportMarkers(std::string_view text);

enum class TExportOutcome {
    Written,            // the page holds the new rows
    ArchiveUnreadable,  // the page exists but could not be read whole: it is kept as it was
    NoMarker,           // the page has no insertion marker, or more than one: kept as it was
    BadTemplate,        // a template lacks its marker (a language module's fault)
    WriteFailed,        // the new page could not be written: the old one stays
};

struct TExportResult {
    TExportOutcome Outcome = TExportOutcome::Written;
    int Error = 0;       // the system's error number of a failed read or write
    std::string Detail;  // what failed, naming the file
    bool ok() const { return Outcome == TExportOutcome::Written; }
};

// Appends the rows to the archive `file` (a new page from the template and texts when it does
// not exist) and writes it. Nothing on disk changes unless the result is Written.
TExportResult AppendToExportArchive(const std::filesystem::path& file,
                                    std::string_view pageTemplate, std::string_view rowTemplate,
                                    const TExportPageTexts& texts,
                                    const std::vector<TExportRow>& rows);

}  // namespace korvane
