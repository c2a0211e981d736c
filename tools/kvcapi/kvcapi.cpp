// kvcapi: prints CAPI messages and Q.931 elements given as hex in readable form.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "capi/coding/capi_message.h"
#include "capi/coding/capi_number.h"
#include "capi/coding/capi_trace_text.h"
#include "capi/coding/facility.h"
#include "capi/coding/q931.h"
#include "capi/info_texts.h"
#include "capi/q931_texts.h"
#include "capi/suppl_texts.h"
#include "foundation/text.h"
#include "foundation/trace_switch.h"
#include "platform/base/broken_pipe.h"
#include "tools/common/tool_language.h"

namespace {

using namespace korvane;
using Bytes = std::vector<uint8_t>;

// Help text for standard output: --help prints it and ends with status 0, an empty command line
// prints it too but ends with status 2.
constexpr const char* kUsage = R"(Usage: kvcapi decode HEX...
       kvcapi q931 [--message | --elements] HEX...
       kvcapi --help

decode   Prints the trace text of a CAPI message and a line for each struct parameter
         (its bytes, and what it means where the parameter is a number, an info element
         or a supplementary-service parameter). Bytes after the message's own length are
         taken as the B3 data of a DATA_B3 message, as the CAPI library delivers them.
q931     Prints the texts of Q.931 information elements. The input is a Q.931 message
         (protocol discriminator 08, call reference, message type, elements) or a run of
         elements (identifier, length, contents); without --message or --elements the
         form is guessed.

HEX is hex digits; blanks, colons and commas between bytes are ignored, and it may be
split over several arguments. The reason and info texts are German for a German locale,
English otherwise; --lang de|en chooses. Example:
  kvcapi decode 0e 00 01 00 04 82 05 00 01 01 00 00 90 34
  kvcapi q931 08 01 81 45 08 02 80 90
)";

// Windows-1252 texts to the terminal.
void print(const std::string& text) {
    std::cout << cp1252ToUtf8(text) << '\n';
}

// Joins the digits of all arguments into one string before pairing them, so "0e00 01", "0e:00:01"
// and even "0 e 0001" give the same three bytes. On failure it returns nullopt and fills error; on
// success error is left untouched.
std::optional<Bytes> parseHex(const std::vector<std::string>& args, std::string& error) {
    std::string digits;
    for (const std::string& arg : args) {
        for (char c : arg) {
            // The cast is needed because isxdigit is undefined for negative values, which a plain
            // char above 0x7F can have.
            if (std::isxdigit(static_cast<unsigned char>(c))) {
                digits += c;
            } else if (c != ' ' && c != ':' && c != ',' && c != '\t' && c != '\n') {
                error =
                    std::string("not a hex digit: '") + c + "' (give bytes as hex, e.g. 0e 00 01)";
                return std::nullopt;
            }
        }
    }
    // Must come before the pairing loop: substr would hand the last single digit to stoi, and
    // "0e0" would pass as the bytes 0e 00.
    if (digits.size() % 2 != 0) {
        error = "odd number of hex digits (each byte needs two)";
        return std::nullopt;
    }
    // Reached when there are no arguments after the command or when they hold separators only. The
    // decoders therefore get at least one byte.
    if (digits.empty()) {
        error = "no bytes given";
        return std::nullopt;
    }
    Bytes bytes;
    for (size_t i = 0; i < digits.size(); i += 2) {
        // stoi cannot throw here, since the string holds nothing but hex digits, and two of them
        // give at most 255: "0e" becomes 14.
        bytes.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// What a struct parameter means, where we know it.
std::string structMeaning(const TCapiMessageRecord& r, uint8_t index, CapiStructRef s) {
    TCapiPartyNumber number;
    std::string text;
    // An empty result means that no meaning is known; printStructs then prints the bytes alone.
    switch (index) {
        case kCapiCallingPartyNumber:
        case kCapiConnectedNumber:
            DecodeCallingPartyNumber(s, number);
            GetCallingPartyText(number, text);
            return text;
        case kCapiCalledPartyNumber:
            DecodeCalledPartyNumber(s, number);
            GetCalledPartyText(number, text);
            return text;
        // The contents can be read only together with the message's InfoNumber. The result of
        // Parse needs no check because printStructs has already parsed the same struct and found
        // data in it.
        case kCapiInfoElement: {
            TCapiReadStruct reader;
            reader.Parse(s);
            return Q931InfoNumberText(r.InfoNumber, reader.Data());
        }
        case kCapiFacilityIndicationParameter:
        case kCapiFacilityRequestParameter:
        case kCapiFacilityConfirmationParameter:
            // The layout of a facility parameter depends on the selector. Only for supplementary
            // services is the word at offset 0 taken as a function number; for other selectors the
            // hex dump has to do.
            if (r.FacilitySelector == kFacilitySelectorSupplementary) {
                TCapiReadStruct reader;
                uint16_t function = 0;
                if (reader.Parse(s) && reader.GetWord(0, function)) {
                    return GetSupplFunctionName(function);
                }
            }
            return {};
        default:
            return {};
    }
}

// Walks the message's parameter list up to kCapiEnd and prints a line for each struct that has
// contents. The cursor is passed by reference so that a nested call for a compound moves the
// caller's position as well.
void printStructs(const TCapiMessageRecord& r, const uint8_t*& p) {
    for (; *p != kCapiEnd; ++p) {
        const CapiParameterInfo info = CapiParameterTable(*p);
        if (info.type == CapiParameterType::Compound) {
            // A compound left at its default has no members to read, so its entries are skipped.
            // The cursor has to end on the entry that closes the compound, since the loop's own
            // ++p then steps past it.
            if (CapiParameterNumber(r, *p) == kCapiDefault) {
                CapiSkipCompound(p);
            } else {
                // Steps over the compound's own entry to its first member. The nested call stops
                // on the compound's kCapiEnd, and the ++p of this loop moves on to the parameter
                // behind it.
                printStructs(r, ++p);
            }
            continue;
        }
        if (info.type != CapiParameterType::Struct) {
            continue;
        }
        const CapiStructRef s = CapiParameterStruct(r, *p);
        TCapiReadStruct reader;
        // Absent, unreadable and zero-length structs get no line. structMeaning relies on this
        // check when it parses the struct again.
        if (s.empty() || !reader.Parse(s) || reader.DataLength() == 0) {
            continue;
        }
        std::string dump;
        reader.HexDump(dump);
        std::string line = std::string(info.name) + ": " + dump;
        const std::string meaning = structMeaning(r, *p, s);
        if (!meaning.empty()) {
            line += "\n    " + meaning;
        }
        print(line);
    }
}

// Prints the trace text, then the reason or info text, then the structs. A message that was
// decoded only in part is still printed as far as it goes, with the problem reported at the end
// and exit status 1.
int decode(const Bytes& bytes, tools::ToolLanguage language) {
    const auto infoText =
        language == tools::ToolLanguage::German ? GetInfoTextGerman : GetInfoTextEnglish;
    TCapiMessageRecord r;
    const CapiCodingStatus status = CapiMessageToRecord(r, bytes);
    // Eight bytes are the fixed CAPI header: length, application number, command and subcommand,
    // message number. With fewer, or with an unknown message, there is nothing worth printing.
    if (status == CapiCodingStatus::UnknownMessage || bytes.size() < 8) {
        std::cerr << "kvcapi: " << CapiCodingStatusText(status) << '\n';
        return 1;
    }
    // Only bytes we were given may be dumped as B3 data: those after the message.
    r.Data = nullptr;
    // Takes the bytes behind the message's own length as B3 data. With a Length of 22 and 30 bytes
    // given, 8 are left: a DataLength of 2048 is cut to 8 so that the trace text cannot read past
    // the input, while one of 5 stays 5. Data points into bytes, which outlives the record.
    if (r.Length < bytes.size() && r.Command == kCommandDataB3 &&
        (r.Subcommand == kCapiReq || r.Subcommand == kCapiInd)) {
        r.Data = bytes.data() + r.Length;
        r.DataLength =
            static_cast<uint16_t>(std::min<size_t>(r.DataLength, bytes.size() - r.Length));
    }
    std::string text;
    CapiMessageTraceText(r, text, "\n");
    std::cout << cp1252ToUtf8(text);
    switch (r.Command) {
        case kCommandDisconnect:
        case kCommandDisconnectB3:
            if (r.Subcommand == kCapiInd) {
                print("Reason: " +
                      infoText(r.Command == kCommandDisconnect ? r.Reason : r.Reason_B3));
            }
            break;
        default:
            if (r.Subcommand == kCapiConf) {
                print("Info: " + infoText(r.Info));
            }
            break;
    }
    // A named variable is needed here, because printStructs takes the pointer by reference and
    // advances it.
    const uint8_t* parameters =
        CapiMessageParameters(CapiCommandIndex(r.Command, r.Subcommand)).data();
    printStructs(r, parameters);
    if (status != CapiCodingStatus::Ok) {
        std::cerr << "kvcapi: " << CapiCodingStatusText(status) << '\n';
        return 1;
    }
    return 0;
}

// Splits a run of elements; false when an element runs past the end.
bool splitElements(const Bytes& bytes, size_t from,
                   std::vector<std::pair<uint8_t, std::span<const uint8_t>>>& elements) {
    // Contents are stored as views into bytes, so the elements are valid only while that vector
    // lives unchanged. After a failure the elements found before the break remain in the list.
    size_t pos = from;
    while (pos < bytes.size()) {
        const uint8_t id = bytes[pos++];
        // An identifier with the top bit set has no length byte, so the byte after it is already
        // the next identifier.
        if (id & 0x80) {
            elements.push_back({id, {}});  // single-octet element
            continue;
        }
        // The first test keeps the subtraction from wrapping below zero. For 08 02 80, pos is 1
        // after the identifier; one byte remains behind the length byte, but two are announced, so
        // the run is refused.
        if (pos >= bytes.size() || bytes[pos] > bytes.size() - pos - 1) {
            return false;
        }
        const size_t length = bytes[pos++];
        elements.push_back({id, std::span<const uint8_t>(bytes).subspan(pos, length)});
        pos += length;
    }
    return true;
}

// asMessage is true for --message, false for --elements and empty when the form is to be guessed.
// Guessing tries the message form first and falls back to a plain run of elements from byte 0.
int q931(const Bytes& bytes, std::optional<bool> asMessage) {
    std::vector<std::pair<uint8_t, std::span<const uint8_t>>> elements;
    bool isMessage = false;
    size_t start = 0;
    // The low four bits of the second byte give the length of the call reference. For 08 01 81 45
    // 08 02 80 90 that is 1, so the elements start at 4 and the message type is byte 3. The run 08
    // 02 80 90 also begins with 08, but would need 2 + 3 = 5 bytes as a message and is therefore
    // read as elements.
    if (asMessage.value_or(true) && bytes.size() >= 3 && bytes[0] == 0x08 &&
        (bytes[1] & 0x0F) + 3u <= bytes.size()) {
        start = 2 + (bytes[1] & 0x0F) + 1;
        // When guessing, a run that breaks off means the input was not a message. With --message
        // it still counts as one, and the elements before the break are printed.
        isMessage = splitElements(bytes, start, elements) || asMessage.value_or(false);
    }
    if (!isMessage) {
        if (asMessage.value_or(false)) {
            std::cerr << "kvcapi: not a Q.931 message (it must begin with the protocol "
                         "discriminator 08, the call reference and the message type)\n";
            return 1;
        }
        // Removes what the failed attempt as a message may have left, which would otherwise be
        // printed twice.
        elements.clear();
        if (!splitElements(bytes, 0, elements)) {
            std::cerr << "kvcapi: an information element runs past the end of the bytes given\n";
            return 1;
        }
    } else {
        // The message type stands right before the elements. start is at least 3 here, even with
        // an empty call reference.
        print("Message type: " + std::string(Q931MessageTypeName(bytes[start - 1])));
    }
    for (const auto& [id, contents] : elements) {
        print(Q931ElementText(id, contents));
    }
    return 0;
}

}  // namespace

// Exit status 2 stands for wrong arguments or unreadable hex, 1 for bytes that could not be fully
// decoded, 0 for success.
int main(int argc, char** argv) {
    korvane::platform::ignoreBrokenPipe();
    korvane::StartDebugFromArguments(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    tools::ToolLanguage language = tools::ToolLanguage::English;
    try {
        language = tools::takeLanguageOption(args);
    } catch (const std::invalid_argument& error) {
        std::cerr << "kvcapi: " << error.what() << '\n';
        return 2;
    }
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::cout << kUsage;
        return args.empty() ? 2 : 0;
    }
    const std::string command = args[0];
    args.erase(args.begin());
    std::optional<bool> asMessage;
    // The form option counts only directly after q931. Anywhere later it reaches parseHex, which
    // refuses it at the first '-'.
    if (command == "q931" && !args.empty() && (args[0] == "--message" || args[0] == "--elements")) {
        asMessage = args[0] == "--message";
        args.erase(args.begin());
    }
    if (command != "decode" && command != "q931") {
        std::cerr << "kvcapi: unknown command \"" << command << "\" (see kvcapi --help)\n";
        return 2;
    }
    std::string error;
    const std::optional<Bytes> bytes = parseHex(args, error);
    if (!bytes) {
        std::cerr << "kvcapi: " << error << '\n';
        return 2;
    }
    return command == "decode" ? decode(*bytes, language) : q931(*bytes, asMessage);
}
