/*
 * Turns the bytes of a vCard file into contact entries in stages. ParseVCards takes the logical
 * lines, in which folds and soft breaks are already joined, and follows BEGIN and END to know
 * which card it is in. Inside a card a line becomes a Property, and CardBuilder decodes its value
 * and stores what it recognises. The contact is completed only at END:VCARD, since one field
 * depends on properties that may come in any order. Nothing is kept between two calls, and a bad
 * card becomes an entry with an error text while reading goes on.
 */
#include "daemon/lookup/vcard_parser.h"

#include <algorithm>
#include <optional>
#include <set>

#include "foundation/text.h"

namespace korvane {

namespace {

// Changes ASCII letters only, so bytes above 0x7F pass through whatever their encoding, and the
// locale has no say.
std::string upper(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](char c) {
        return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    });
    return result;
}

// The result is a view into the same characters, so the caller's text must outlive it. Only blanks
// and tabs count; a line feed made from an escape stays.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// Decides in decodedValue whether bytes without a known charset are converted. The lead byte tells
// how many bytes must follow: 0xC3 0xBC passes with one follower, while a lone 0xFC, the
// Windows-1252 "ü", matches no range and fails.
bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t follow = 0;
        if (c < 0x80) {
            follow = 0;
        } else if (c >= 0xC2 && c <= 0xDF) {
            follow = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            follow = 2;
        } else if (c >= 0xF0 && c <= 0xF4) {
            follow = 3;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text has to fail before the loop below reads its
        // bytes: a lead byte wanting two followers in a text of two bytes gives 0 + 2 >= 2.
        if (i + follow >= text.size() && follow > 0) {
            return false;
        }
        for (std::size_t k = 1; k <= follow; ++k) {
            // A following byte has the top bits 10, so 0xBC & 0xC0 gives 0x80, while a plain
            // letter such as 0x41 gives 0x40 and fails.
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += follow + 1;
    }
    return true;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Works on bytes and leaves the charset to decodedValue: "M=FCller" gives 15 * 16 + 12 = 252, the
// byte 0xFC, between "M" and "ller". An "=" without two hex digits behind it is kept as text,
// unless it is the last character.
std::string decodeQuotedPrintable(std::string_view text) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '=' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                result += static_cast<char>(high * 16 + low);
                // The loop's own step passes the "=", so only the two digits are skipped here.
                i += 2;
                continue;
            }
        }
        if (text[i] == '=' && i + 1 == text.size()) {
            break;  // a soft line break left at the end
        }
        result += text[i];
    }
    return result;
}

// One content line: name, parameters and raw value.
struct Property {
    std::string name;             // upper case, without group
    std::set<std::string> types;  // lower case
    std::string encoding;         // upper case
    std::string charset;          // upper case
    bool uriValue = false;
    std::string value;
};

// Splits at `separator` outside double quotes.
std::vector<std::string_view> splitOutsideQuotes(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') {
            quoted = !quoted;
        } else if (text[i] == separator && !quoted) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    // The rest after the last separator is a part too, even when empty, so the result has at least
    // one element and parseProperty can take head.front() unasked.
    parts.push_back(text.substr(start));
    return parts;
}

// Both quotes must be there: a single one at either end stays part of the text.
std::string unquote(std::string_view text) {
    text = trim(text);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        text = text.substr(1, text.size() - 2);
    }
    return std::string(text);
}

void addTypes(Property& property, std::string_view list) {
    // A list quoted as a whole, as in TYPE="work,voice", loses its quotes first; otherwise its
    // comma would count as quoted and the list would stay one type.
    const std::string unquoted = unquote(list);
    for (const std::string_view item : splitOutsideQuotes(unquoted, ',')) {
        const std::string type = cp1252Lower(unquote(item));
        if (!type.empty()) {
            property.types.insert(type);
        }
    }
}

// The colon that ends the name and parameters, outside quoted parameter values.
std::optional<std::size_t> valueColon(std::string_view line) {
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') {
            quoted = !quoted;
        } else if (line[i] == ':' && !quoted) {
            return i;
        }
    }
    return std::nullopt;
}

// Takes "item1.TEL;TYPE=work,voice:+49 30 1234" apart into the name TEL, the types voice and work
// and the value "+49 30 1234". Without a colon or without a name there is no result, which
// ParseVCards reports as an error of the card.
std::optional<Property> parseProperty(std::string_view line) {
    const auto colon = valueColon(line);
    if (!colon) {
        return std::nullopt;
    }
    Property property;
    // Kept raw, because the encoding and charset that tell how to read it are found only in the
    // parameters below.
    property.value = std::string(line.substr(*colon + 1));
    const std::vector<std::string_view> head = splitOutsideQuotes(line.substr(0, *colon), ';');
    std::string_view name = trim(head.front());
    if (const std::size_t dot = name.find('.'); dot != std::string_view::npos) {
        name = name.substr(dot + 1);  // the group is not needed
    }
    property.name = upper(name);
    if (property.name.empty()) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < head.size(); ++i) {
        const std::string_view parameter = trim(head[i]);
        const std::size_t equals = parameter.find('=');
        if (equals == std::string_view::npos) {
            const std::string bare = upper(parameter);  // vCard 2.1: a bare type or encoding
            if (bare == "QUOTED-PRINTABLE" || bare == "BASE64" || bare == "8BIT") {
                property.encoding = bare;
            } else {
                addTypes(property, parameter);
            }
            continue;
        }
        const std::string key = upper(trim(parameter.substr(0, equals)));
        const std::string_view value = parameter.substr(equals + 1);
        if (key == "TYPE") {
            addTypes(property, value);
        } else if (key == "ENCODING") {
            property.encoding = upper(unquote(value));
        } else if (key == "CHARSET") {
            property.charset = upper(unquote(value));
        } else if (key == "VALUE") {
            property.uriValue = upper(unquote(value)) == "URI";
        } else if (key == "PREF") {
            // The rank is not looked at: PREF=1 and PREF=50 both count as the type "pref".
            property.types.insert("pref");
        }
    }
    return property;
}

// The value as Windows-1252 text, before the backslash escapes are undone.
std::string decodedValue(const Property& property) {
    // The transfer encoding is undone first, since the charset describes the decoded bytes.
    // "=C3=BC" is plain ASCII as it stands and says nothing about its charset until it has become
    // 0xC3 0xBC.
    std::string raw = property.encoding == "QUOTED-PRINTABLE" || property.encoding == "Q"
                          ? decodeQuotedPrintable(property.value)
                          : property.value;
    const std::string& charset = property.charset;
    const bool singleByte = charset == "WINDOWS-1252" || charset == "CP1252" ||
                            charset == "ISO-8859-1" || charset == "ISO-8859-15" ||
                            charset == "LATIN1" || charset == "US-ASCII";
    // These charsets are taken byte for byte as Windows-1252, without the UTF-8 test, which could
    // mistake a pair of accented characters for one sequence.
    if (singleByte) {
        return raw;
    }
    // A stated UTF-8 is converted without the test; with no charset, or one not listed above, the
    // bytes themselves decide.
    if (charset == "UTF-8" || isValidUtf8(raw)) {
        return utf8ToCp1252(raw);
    }
    return raw;
}

// The components of a structured value (split at unescaped ';'), each unescaped.
std::vector<std::string> components(std::string_view value) {
    // Starts with one empty part, so back() is valid from the first character and an empty value
    // gives one empty component.
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        // The escape is resolved while splitting, so that an escaped separator does not split:
        // "Doe\;Smith;John" gives "Doe;Smith" and "John". A backslash at the very end has nothing
        // to escape and is kept.
        if (c == '\\' && i + 1 < value.size()) {
            const char next = value[++i];
            parts.back() += (next == 'n' || next == 'N') ? '\n' : next;
        } else if (c == ';') {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

// A card may leave out trailing components, so an index past the end gives an empty text: "N:Doe"
// has no part 1 and thus no first name.
std::string component(const std::vector<std::string>& parts, std::size_t index) {
    return index < parts.size() ? std::string(trim(parts[index])) : std::string();
}

// The number text of a TEL value: a "tel:" URI loses its scheme and parameters.
std::string telephoneNumber(const Property& property, const std::string& value) {
    std::string_view number = trim(value);
    // The prefix is tested as well as the VALUE parameter, so a "tel:" value without VALUE=uri is
    // read the same way. "tel:+49-30-1234;ext=5" becomes "+49-30-1234"; in a plain value a ";"
    // stays.
    if (property.uriValue || cp1252Lower(number.substr(0, 4)) == "tel:") {
        if (cp1252Lower(number.substr(0, 4)) == "tel:") {
            number.remove_prefix(4);
        }
        number = number.substr(0, number.find(';'));
    }
    return std::string(trim(number));
}

// Collects one card. ParseVCards makes a new builder at each outer BEGIN:VCARD, calls add for its
// properties in file order and finish once at the end, so nothing carries over from card to card.
class CardBuilder {
  public:
    // Properties with other names are skipped without an error. When a name property comes twice
    // the later one replaces the earlier, whereas telephone numbers fill the places that are still
    // free.
    void add(const Property& property) {
        const std::string value = decodedValue(property);
        if (property.name == "N") {
            const auto parts = components(value);
            lastName_ = component(parts, 0);
            firstName_ = component(parts, 1);
        } else if (property.name == "FN") {
            fullName_ = component(components(value), 0);
        } else if (property.name == "ORG") {
            item_.CompanyName = component(components(value), 0);
        } else if (property.name == "X-EVOLUTION-FILE-AS") {
            item_.FileAs = component(components(value), 0);
        } else if (property.name == "TEL") {
            addNumber(property, telephoneNumber(property, value));
        }
    }

    TContactItem finish() {
        item_.LastName = lastName_;
        item_.FirstName = firstName_;
        // Can be decided only now, as FN may stand before or after N in the card. An explicit
        // file-as name or either part of N keeps FN out.
        if (item_.FileAs.empty() && lastName_.empty() && firstName_.empty()) {
            item_.FileAs = fullName_;
        }
        return item_;
    }

  private:
    void addNumber(const Property& property, const std::string& number) {
        if (number.empty()) {
            return;
        }
        const auto has = [&](const char* type) { return property.types.count(type) != 0; };
        // Tested before all places, so a number typed "work" and "fax" is dropped and does not
        // take the business place.
        if (has("fax") || has("pager")) {
            return;
        }
        using F = TContactNumberField;
        // The order of the tests decides when a number has several types: "home" with "cell" goes
        // to Mobile, and "pref" counts only when none of the types above it is present.
        if (has("isdn")) {
            place(number, {F::Isdn});
        } else if (has("car")) {
            place(number, {F::Car});
        } else if (has("cell")) {
            place(number, {F::Mobile});
        } else if (has("x-evolution-assistant")) {
            place(number, {F::Assistant});
        } else if (has("x-evolution-company")) {
            place(number, {F::CompanyMain});
        } else if (has("work")) {
            place(number, {F::Business, F::Business2});
        } else if (has("home")) {
            place(number, {F::Home, F::Home2});
        } else if (has("pref")) {
            place(number, {F::Primary});
        } else {
            place(number, {});
        }
    }

    // The first free of the places, else "Other" when free; else the number is not kept.
    void place(const std::string& number, std::initializer_list<TContactNumberField> places) {
        // The places are tried in the order given. Of four work numbers the first goes to
        // Business, the second to Business2, the third to Other and the fourth is lost.
        for (const TContactNumberField field : places) {
            if (item_.Number(field).empty()) {
                item_.Number(field) = number;
                return;
            }
        }
        if (item_.Number(TContactNumberField::Other).empty()) {
            item_.Number(TContactNumberField::Other) = number;
        }
    }

    TContactItem item_;
    std::string lastName_;
    std::string firstName_;
    std::string fullName_;
};

// Physical lines, without their line ends (CR LF, LF or CR).
std::vector<std::string_view> physicalLines(std::string_view data) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (data[i] == '\r' || data[i] == '\n') {
            lines.push_back(data.substr(start, i - start));
            // CR LF is one line end. Counted as two it would add an empty line, which would shift
            // the line numbers in the error texts and part folded lines from their start.
            if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    // A last line without a line end still counts, but data ending in one gets no empty line after
    // it.
    if (start < data.size()) {
        lines.push_back(data.substr(start));
    }
    return lines;
}

// Looks only in front of the value's colon, so a value that merely mentions the encoding does not
// match.
bool isQuotedPrintableLine(std::string_view line) {
    const auto colon = valueColon(line);
    return colon && upper(line.substr(0, *colon)).find("QUOTED-PRINTABLE") != std::string::npos;
}

// Logical lines with the number of the physical line each starts on: folded lines
// (continued by a blank or tab) are joined, and so are QUOTED-PRINTABLE soft line breaks.
std::vector<std::pair<std::size_t, std::string>> logicalLines(std::string_view data) {
    const std::vector<std::string_view> lines = physicalLines(data);
    std::vector<std::pair<std::size_t, std::string>> result;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        // Only the first blank or tab belongs to the fold: "NOTE:ab" followed by "  cd" gives
        // "NOTE:ab cd". On the very first line there is nothing to continue, so it is taken as a
        // line of its own.
        if (!result.empty() && !line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            result.back().second.append(line.substr(1));
            continue;
        }
        result.emplace_back(i + 1, std::string(line));
        std::string& joined = result.back().second;
        // The encoding is checked because base64 values may end in "=" too and must not swallow
        // the next line. The loop repeats, since the line just joined may itself end in a soft
        // break.
        while (!joined.empty() && joined.back() == '=' && i + 1 < lines.size() &&
               isQuotedPrintableLine(joined)) {
            joined.pop_back();
            joined.append(lines[++i]);
        }
    }
    return result;
}

// The wanted text must be given in upper case, as only the line is converted.
bool isLine(std::string_view line, std::string_view wanted) {
    return upper(trim(line)) == wanted;
}

}  // namespace

std::vector<TVCardEntry> ParseVCards(std::string_view data) {
    // A UTF-8 byte order mark would stick to the first line, which would then not be recognised as
    // BEGIN:VCARD.
    if (data.substr(0, 3) == "\xEF\xBB\xBF") {
        data.remove_prefix(3);
    }
    std::vector<TVCardEntry> entries;
    std::optional<CardBuilder> card;
    std::size_t cardLine = 0;
    std::string cardError;
    int nested = 0;
    bool anyText = false;
    for (const auto& [number, line] : logicalLines(data)) {
        if (!card) {
            if (isLine(line, "BEGIN:VCARD")) {
                card.emplace();
                cardLine = number;
                cardError.clear();
            } else if (!trim(line).empty()) {
                anyText = true;
            }
            continue;
        }
        if (isLine(line, "BEGIN:VCARD")) {
            ++nested;  // an embedded card (vCard 2.1 AGENT) is not read
        } else if (isLine(line, "END:VCARD")) {
            if (nested > 0) {
                // Ends the embedded card only. The outer one stays open until an END:VCARD is met
                // with the count at zero.
                --nested;
                continue;
            }
            TVCardEntry entry;
            entry.Valid = cardError.empty();
            entry.Error = cardError;
            if (entry.Valid) {
                entry.Contact = card->finish();
            }
            entries.push_back(std::move(entry));
            card.reset();
        } else if (nested == 0 && !trim(line).empty()) {
            const std::optional<Property> property = parseProperty(line);
            if (!property) {
                // Only the first bad line is reported. Reading goes on to the card's end, so the
                // cards after it are still found.
                if (cardError.empty()) {
                    cardError = "the card from line " + std::to_string(cardLine) + " has line " +
                                std::to_string(number) + " that is no property";
                }
            } else {
                card->add(*property);
            }
        }
    }
    // The data ended inside a card. This error replaces one noted earlier for a line of the same
    // card.
    if (card) {
        TVCardEntry entry;
        entry.Error = "the card from line " + std::to_string(cardLine) + " has no END:VCARD";
        entries.push_back(std::move(entry));
    }
    // Blank data is no error and gives an empty result.
    if (entries.empty() && anyText) {
        TVCardEntry entry;
        entry.Error = "no BEGIN:VCARD in the file";
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace korvane
