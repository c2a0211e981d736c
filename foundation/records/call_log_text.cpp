/*
 * Packs a further name text, a deflection and a recording into one length-limited string and
 * unpacks it again. Building writes the items as quoted name and value pairs, shortens them until
 * they fit behind the separator, and gives Text2 the space that is left. Parsing cuts at the first
 * separator, splits the rest with SplitCommaText and recognises the pairs by position. The two
 * directions must agree on the item names, the order of the pairs and the order of the marks.
 */
#include "foundation/records/call_log_text.h"

namespace korvane {
namespace {

constexpr std::string_view kDeflectionItem = "CD";
constexpr std::string_view kMessageItem = "MSG";
constexpr char kNewMark = '!';
constexpr char kVoiceBoxMark = '%';

bool isBlank(char c) {
    // Where char is signed, characters from 128 up are negative; the lower bound keeps them, and
    // the zero character, from counting as blanks.
    return c >= 1 && c <= ' ';
}

std::string quote(std::string_view item) {
    std::string out = "\"";
    for (const char c : item) {
        out.push_back(c);
        // A quote inside the item is written twice so that SplitCommaText does not take it for the
        // end: a"b becomes "a""b".
        if (c == '"') {
            out.push_back('"');
        }
    }
    out.push_back('"');
    return out;
}

std::string pair(std::string_view name, std::string_view value) {
    return quote(name) + "," + quote(value);
}

std::string prefixedMessage(const TJCallLogTexts& texts) {
    std::string prefix;
    // The new mark must come before the voice-box mark, because ParseCompositeText strips them in
    // that order.
    if (texts.MessageNew) {
        prefix.push_back(kNewMark);
    }
    if (texts.VoiceBoxMessage) {
        prefix.push_back(kVoiceBoxMark);
    }
    return prefix + texts.Message;
}

std::string informationText(const TJCallLogTexts& texts) {
    std::string info;
    if (texts.Deflected) {
        info = pair(kDeflectionItem, texts.DeflectedTo);
    }
    const std::string message = prefixedMessage(texts);
    // Marks without a message still make a pair, so the flags are not lost.
    if (!message.empty()) {
        if (!info.empty()) {
            info.push_back(',');
        }
        info += pair(kMessageItem, message);
    }
    return info;
}

// Removes characters from the end of Text, at least Overflow of them (a doubled quote costs
// two), and reports whether it could remove any.
bool shorten(std::string& text, std::size_t overflow) {
    if (text.empty()) {
        return false;
    }
    // Overflow is measured on the quoted text, where each character removed here saves at least
    // one, so a text longer than the overflow needs only one cut.
    text.resize(overflow >= text.size() ? 0 : text.size() - overflow);
    return true;
}

}  // namespace

std::string BuildCompositeText(const TJCallLogTexts& texts, std::size_t maxLen) {
    TJCallLogTexts fitted = texts;
    std::string info = informationText(fitted);
    if (info.empty()) {
        return fitted.Text2.substr(0, maxLen);
    }
    // The items first: cut the message, then the number, until they fit beside the marker.
    while (info.size() + kCompositeSeparator.size() > maxLen) {
        const std::size_t overflow = info.size() + kCompositeSeparator.size() - maxLen;
        // The number is touched only once the message is empty. Each round removes at least one
        // character or returns, so the loop ends.
        if (!shorten(fitted.Message, overflow) && !shorten(fitted.DeflectedTo, overflow)) {
            return fitted.Text2.substr(0, maxLen);  // no room even for the bare items
        }
        info = informationText(fitted);
    }
    // Cutting an unmarked message down to nothing drops its pair; without a deflection no items
    // remain, and a bare separator must not be written.
    if (info.empty()) {
        return fitted.Text2.substr(0, maxLen);
    }
    // The loop above has made sure that separator and items fit, so this subtraction cannot wrap
    // around.
    const std::size_t room = maxLen - kCompositeSeparator.size() - info.size();
    return fitted.Text2.substr(0, room) + std::string(kCompositeSeparator) + info;
}

TJCallLogTexts ParseCompositeText(std::string_view text) {
    TJCallLogTexts texts;
    const auto marker = text.find(kCompositeSeparator);
    if (marker == std::string_view::npos) {
        texts.Text2 = std::string(text);
        return texts;
    }
    texts.Text2 = std::string(text.substr(0, marker));
    const auto items = SplitCommaText(text.substr(marker + kCompositeSeparator.size()));
    if (items.size() >= 2) {
        if (items[0] == kDeflectionItem) {
            texts.Deflected = true;
            texts.DeflectedTo = items[1];
        } else if (items[0] == kMessageItem) {
            texts.Message = items[1];
        }
    }
    // After a deflection the message pair stands third and fourth: "CD","123","MSG","!%a.wav"
    // gives the number 123 and, once the marks are stripped, a new voice-box recording a.wav.
    if (items.size() >= 4 && items[2] == kMessageItem) {
        texts.Message = items[3];
    }
    if (!texts.Message.empty() && texts.Message.front() == kNewMark) {
        texts.MessageNew = true;
        texts.Message.erase(0, 1);
    }
    if (!texts.Message.empty() && texts.Message.front() == kVoiceBoxMark) {
        texts.VoiceBoxMessage = true;
        texts.Message.erase(0, 1);
    }
    return texts;
}

std::vector<std::string> SplitCommaText(std::string_view text) {
    std::vector<std::string> items;
    std::size_t p = 0;
    // The lambda refers to text itself, so it sees the shortened text after the cut below.
    const auto skipBlanks = [&] {
        while (p < text.size() && isBlank(text[p])) {
            ++p;
        }
    };
    // A zero character ends the text, as it would end a stored string.
    text = text.substr(0, text.find('\0'));
    skipBlanks();
    while (p < text.size()) {
        std::string item;
        if (text[p] == '"') {
            ++p;
            // An item whose closing quote is absent runs to the end of the text.
            while (p < text.size()) {
                if (text[p] == '"') {
                    if (p + 1 < text.size() && text[p + 1] == '"') {
                        item.push_back('"');
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item.push_back(text[p++]);
            }
        } else {
            // At a comma this reads nothing and yields an empty item, so a,,b gives three items.
            // The comma is consumed below, which keeps the outer loop moving.
            while (p < text.size() && !isBlank(text[p]) && text[p] != ',') {
                item.push_back(text[p++]);
            }
        }
        items.push_back(std::move(item));
        skipBlanks();
        if (p < text.size() && text[p] == ',') {
            // Only a comma as the very last character adds an empty item: "a," gives two items,
            // but "a, " with a blank after it gives one.
            if (p + 1 == text.size()) {
                items.emplace_back();
            }
            do {
                ++p;
            } while (p < text.size() && isBlank(text[p]));
        }
    }
    return items;
}

}  // namespace korvane
