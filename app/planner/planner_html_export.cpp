/*
 * Fills HTML templates with the texts of calls and adds them as rows to an archive page on disk.
 * AppendToExportArchive checks the templates, reads the archive or starts a new page, inserts the
 * rows in memory and writes the result once at the end. The page must hold the row marker exactly
 * once, and each row template brings it along again, so the next row and the next export find
 * their place. Texts are escaped before they enter a template.
 */
#include "app/planner/planner_html_export.h"

#include <cerrno>
#include <initializer_list>
#include <utility>

#include "foundation/string_tools.h"
#include "platform/base/atomic_file.h"

namespace korvane {
namespace {

// The archive names who was called: readable by its owner only, as every file of the data
// folder.
constexpr mode_t kExportFileMode = 0600;

// The comment's line breaks in any of the three conventions, each one "<BR>".
std::string withHtmlBreaks(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            // CR LF is taken as one break by skipping the LF. CR LF followed by a lone CR gives
            // two breaks, not three.
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            result += "<BR>";
        } else if (text[i] == '\n') {
            result += "<BR>";
        } else {
            result += text[i];
        }
    }
    return result;
}

// The template with each placeholder replaced, in one pass: a text put in is never searched
// again, so a project named "##CALLCOMMENT##" stays what it is.
std::string fillPlaceholders(
    std::string_view text, std::initializer_list<std::pair<std::string_view, std::string>> values) {
    std::string result;
    result.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        bool replaced = false;
        // Only a "#" can start a placeholder. One that matches no name is copied like any other
        // character, and the search goes on right behind it.
        if (text[at] == '#') {
            for (const auto& [name, value] : values) {
                if (text.substr(at, name.size()) == name) {
                    result += value;
                    at += name.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) {
            result += text[at++];
        }
    }
    return result;
}

}  // namespace

// Works through the input once, character by character, so the "&" of an entity it has written is
// not escaped again: "<&" becomes "&lt;&amp;".
std::string HtmlEscape(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                result += "&amp;";
                break;
            case '<':
                result += "&lt;";
                break;
            case '>':
                result += "&gt;";
                break;
            case '"':
                result += "&quot;";
                break;
            case '\'':
                result += "&#39;";
                break;
            default:
                result += c;
        }
    }
    return result;
}

std::string NewExportPage(std::string_view pageTemplate, const TExportPageTexts& texts) {
    return fillPlaceholders(pageTemplate,
                            {{"##PAGETITLE##", HtmlEscape(texts.Title)},
                             {"##PAGEHEADING##", HtmlEscape(texts.Heading)},
                             {"##HEADERDATE##", HtmlEscape(texts.HeaderDate)},
                             {"##HEADERPROJECT##", HtmlEscape(texts.HeaderProject)},
                             {"##HEADERNAMEANDNR##", HtmlEscape(texts.HeaderNameAndNumber)},
                             {"##HEADERCOMMENT##", HtmlEscape(texts.HeaderComment)}});
}

std::string ExportRowText(std::string_view rowTemplate, const TExportRow& row) {
    // The comment is escaped first and given its breaks afterwards; the other way round, the
    // "<BR>" tags would show up as text.
    return fillPlaceholders(rowTemplate,
                            {{"##CALLDATE##", HtmlEscape(row.Date)},
                             {"##CALLPROJECT##", HtmlEscape(row.Project)},
                             {"##CALLNAMEANDNR##", HtmlEscape(row.NameAndNumber)},
                             {"##CALLCOMMENT##", withHtmlBreaks(HtmlEscape(row.Comment))}});
}

std::size_t CountExportMarkers(std::string_view text) {
    std::size_t count = 0;
    // The search resumes behind the whole marker, so overlapping matches are not counted.
    for (std::size_t at = text.find(kExportRowMarker); at != std::string_view::npos;
         at = text.find(kExportRowMarker, at + kExportRowMarker.size())) {
        ++count;
    }
    return count;
}

TExportResult AppendToExportArchive(const std::filesystem::path& file,
                                    std::string_view pageTemplate, std::string_view rowTemplate,
                                    const TExportPageTexts& texts,
                                    const std::vector<TExportRow>& rows) {
    // Both templates are checked before any file is read, even if the archive exists and the page
    // template will not be used.
    if (CountExportMarkers(pageTemplate) != 1 || CountExportMarkers(rowTemplate) != 1) {
        return {TExportOutcome::BadTemplate, 0,
                "the page or row template of the language in use lacks its line \"" +
                    std::string(kExportRowMarker) + "\""};
    }
    std::string page;
    const platform::IoResult read = platform::readWholeFile(file, kMaxExportFileBytes, page);
    // Only a missing file leads to a new page. Any other read error ends the export, so an archive
    // that could not be read is not replaced by a fresh one.
    if (read.error == ENOENT) {
        page = NewExportPage(pageTemplate, texts);
    } else if (!read.ok()) {
        return {TExportOutcome::ArchiveUnreadable, read.error, read.detail};
    } else if (CountExportMarkers(page) != 1) {
        return {TExportOutcome::NoMarker, 0,
                "\"" + file.string() + "\" holds " + std::to_string(CountExportMarkers(page)) +
                    " lines \"" + std::string(kExportRowMarker) + "\" where new rows go, not one"};
    }
    // With M for the marker, a page "A M B" becomes "A r1 M B" after the first row and "A r1 r2 M
    // B" after the second, so rows keep their order.
    for (const TExportRow& row : rows) {
        // The row ends with the marker again: it stands once, after the last row.
        ReplaceText(page, kExportRowMarker, ExportRowText(rowTemplate, row));
    }
    // The first write to disk, so every earlier return leaves the archive as it was. With no rows
    // the page is written all the same, which creates a missing archive without entries.
    const platform::IoResult written = platform::writeFileAtomically(file, page, kExportFileMode);
    if (!written.ok()) {
        return {TExportOutcome::WriteFailed, written.error, written.detail};
    }
    return {};
}

}  // namespace korvane
