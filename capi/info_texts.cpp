/*
 * Turns CAPI numbers into readable text: result and disconnect codes in German or English, command
 * and subcommand bytes as their names, and party numbers as one descriptive line. The two language
 * functions share one sorted table and the lookup findInfo, which may also adjust the code it is
 * given; on a miss they put that adjusted code into a fallback sentence. The command and party
 * functions do not use the table. The table is constant and nothing is kept between calls, so the
 * functions can be called in whatever order suits.
 */
#include "capi/info_texts.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "capi/coding/capi_message.h"
#include "capi/q931_texts.h"
#include "foundation/format.h"
#include "foundation/text.h"

namespace korvane {

namespace {

// One row of the table below. The views point at string literals, so a row owns nothing. Rows must
// stay in ascending order without duplicates for the binary search in findInfo, so a new code goes
// in at its place. A code of the 0x34 group is entered with bit 7 set, because findInfo never
// searches for 0x3400 to 0x347F. Change the array size with the rows: too small a size does not
// compile, while too large a one appends rows of value 0 and breaks the order.
struct InfoRow {
    uint16_t value;
    std::string_view german;  // UTF-8 here, Windows-1252 when handed out
    // Plain ASCII in the whole column, so it is handed out without conversion. Many rows repeat
    // this wording in the German column, so a German caller gets English for them, for example for
    // 0x1001.
    std::string_view english;
};

// Sorted by value.
constexpr std::array<InfoRow, 111> kInfoTexts = {{
    {0x0001, "NCPI not supported by current protocol, NCPI ignored",
     "NCPI not supported by current protocol, NCPI ignored"},
    {0x0002, "Flags not supported by current protocol, flags ignored",
     "Flags not supported by current protocol, flags ignored"},
    {0x0003, "Alert already sent by another application",
     "Alert already sent by another application"},
    {0x1001, "Too many applications", "Too many applications"},
    {0x1002, "Logische Block-Größe zu klein, muß mindestens 128 Byte betragen",
     "Logical block size to small, must be at least 128 Bytes"},
    {0x1003, "Buffer exceeds 64 kByte", "Buffer exceeds 64 kByte"},
    {0x1004, "Message buffer size too small, must be at least 1024 Bytes",
     "Message buffer size too small, must be at least 1024 Bytes"},
    {0x1005, "Max. number of logical connections not supported",
     "Max. number of logical connections not supported"},
    {0x1006, "Reserviert", "Reserved"},
    {0x1007, "The message could not be accepted because of an internal busy condition",
     "The message could not be accepted because of an internal busy condition"},
    {0x1008, "OS resource error (no memory ?)", "OS resource error (no memory ?)"},
    {0x1009, "CAPI nicht installiert", "CAPI not installed"},
    {0x100A, "Controller does not support external equipment",
     "Controller does not support external equipment"},
    {0x100B, "Controller does only support external equipment",
     "Controller does only support external equipment"},
    {0x1101, "Illegal application number", "Illegal application number"},
    {0x1102, "Illegal command or subcommand or message length less than 12 bytes",
     "Illegal command or subcommand or message length less than 12 bytes"},
    {0x1103,
     "The message could not be accepted because of a queue full condition !! The error code does "
     "not imply that CAPI cannot receive messages directed to another controller, PLCI or NCCI",
     "The message could not be accepted because of a queue full condition !! The error code does "
     "not imply that CAPI cannot receive messages directed to another controller, PLCI or NCCI"},
    {0x1104, "Queue is empty", "Queue is empty"},
    {0x1105,
     "Queue overflow, a message was lost !! This indicates a configuration error. The only "
     "recovery from this error is to perform a CAPI_RELEASE",
     "Queue overflow, a message was lost !! This indicates a configuration error. The only "
     "recovery from this error is to perform a CAPI_RELEASE"},
    {0x1106, "Unknown notification parameter", "Unknown notification parameter"},
    {0x1107, "The Message could not be accepted because of an internal busy condition",
     "The Message could not be accepted because of an internal busy condition"},
    {0x1108, "OS Resource error (no memory ?)", "OS Resource error (no memory ?)"},
    {0x1109, "CAPI nicht installiert", "CAPI not installed"},
    {0x110A, "Controller does not support external equipment",
     "Controller does not support external equipment"},
    {0x110B, "Controller does only support external equipment",
     "Controller does only support external equipment"},
    {0x2001, "Befehl wird im aktuellen Zustand nicht unterstützt",
     "Message not supported in current state"},
    {0x2002, "Ungültiger Controller / PLCI / NCCI", "Illegal Controller / PLCI / NCCI"},
    {0x2003, "Keine PLCI mehr", "Out of PLCI"},
    {0x2004, "Keine NCCI mehr", "Out of NCCI"},
    {0x2005, "Out of LISTEN", "Out of LISTEN"},
    {0x2006, "Out of FAX resources (protocol T.30)", "Out of FAX resources (protocol T.30)"},
    {0x2007, "Illegal message parameter coding", "Illegal message parameter coding"},
    {0x3001, "B1 protocol not supported", "B1 protocol not supported"},
    {0x3002, "B2 protocol not supported", "B2 protocol not supported"},
    {0x3003, "B3 protocol not supported", "B3 protocol not supported"},
    {0x3004, "B1 protocol parameter not supported", "B1 protocol parameter not supported"},
    {0x3005, "B2 protocol parameter not supported", "B2 protocol parameter not supported"},
    {0x3006, "B3 protocol parameter not supported", "B3 protocol parameter not supported"},
    {0x3007, "B protocol combination not supported", "B protocol combination not supported"},
    {0x3008, "NCPI not supported", "NCPI not supported"},
    {0x3009, "CIP Value unknown", "CIP Value unknown"},
    {0x300A, "Flags not supported (reserved bits)", "Flags not supported (reserved bits)"},
    {0x300B, "Facility nicht unterstützt", "Facility not supported"},
    {0x300C, "Data length not supported by current protocol",
     "Data length not supported by current protocol"},
    {0x300D, "Reset procedure not supported by current protocol",
     "Reset procedure not supported by current protocol"},
    {0x3301,
     "Protokoll-Fehler Ebene 1 (Leitung unterbrochen oder B-Kanal wurde vom Protokoll getrennt)",
     "Protocol error layer 1 (broken line or B-channel removed by signalling protocol)"},
    {0x3302, "Protokoll-Fehler Ebene 2", "Protocol error layer 2"},
    {0x3303, "Protokoll-Fehler Ebene 3", "Protocol error layer 3"},
    {0x3304, "Eine andere Anwendung hat den Anruf angenommen", "Another application got that call"},
    {0x3311, "Connecting not successful (remote station is no FAX G3 machine)",
     "Connecting not successful (remote station is no FAX G3 machine)"},
    {0x3312, "Connecting not successful (training error)",
     "Connecting not successful (training error)"},
    {0x3313,
     "Disconnected before transfer (remote station does not support transfer mode, e.g. "
     "resolution)",
     "Disconnected before transfer (remote station does not support transfer mode, e.g. "
     "resolution)"},
    {0x3314, "Disconnected during transfer (remote abort)",
     "Disconnected during transfer (remote abort)"},
    {0x3315,
     "Disconnected during transfer (remote procedure error, e.g. unsuccessful repetition of T.30 "
     "commands)",
     "Disconnected during transfer (remote procedure error, e.g. unsuccessful repetition of T.30 "
     "commands)"},
    {0x3316, "Disconnected during transfer (local tx data underrun)",
     "Disconnected during transfer (local tx data underrun)"},
    {0x3317, "Disconnected during transfer (local rx data overflow)",
     "Disconnected during transfer (local rx data overflow)"},
    {0x3318, "Disconnected during transfer (local abort)",
     "Disconnected during transfer (local abort)"},
    {0x3319, "Illegal parameter coding (e.g. SFF coding error)",
     "Illegal parameter coding (e.g. SFF coding error)"},
    {0x3480, "Normaler Verbindungsabbau", "Normal Disconnect"},
    {0x3481, "Kein Anschluß unter dieser Nummer", "Unallocated (unassigned) number"},
    {0x3482, "Keine Verbindung in das gewünschte Telefon-Netzwerk",
     "No route to specified transit network"},
    {0x3483, "Anschluß kann nicht erreicht werden", "No route to destination"},
    {0x3486, "Channel unacceptable", "Channel unacceptable"},
    {0x3487, "Call awarded and being delivered in an established channel",
     "Call awarded and being delivered in an established channel"},
    {0x3490, "Normaler Verbindungsabbau", "Normal call clearing"},
    {0x3491, "Anschluß besetzt", "User busy"},
    {0x3492, "Teilnehmer antwortet nicht", "No user responding"},
    {0x3493, "Teilnehmer antwortet nicht", "No answer from user (user alerted)"},
    {0x3495, "Anruf abgewiesen", "Call rejected"},
    {0x3496, "Nummer hat sich geändert", "Number changed"},
    {0x349A, "Non-selected user clearing", "Non-selected user clearing"},
    {0x349B, "Anschluß außer Betrieb", "Destination out of order"},
    {0x349C, "Ungültiges Nummern-Format", "Invalid number format"},
    {0x349D, "Facility nicht unterstützt", "Facility rejected"},
    {0x349E, "Response to STATUS ENQUIRY", "Response to STATUS ENQUIRY"},
    {0x349F, "Normaler Verbindungsabbau", "Normal, unspecified"},
    {0x34A2, "Kein Kanal verfügbar", "No circuit / channel available"},
    {0x34A6, "Telefon-Netzwerk außer Betrieb", "Network out of order"},
    {0x34A9, "Temporärer Fehler", "Temporary failure"},
    {0x34AA, "Switching equipment congestion", "Switching equipment congestion"},
    {0x34AB, "Access information discarded", "Access information discarded"},
    {0x34AC, "Requested circuit / channel not available",
     "Requested circuit / channel not available"},
    {0x34AF, "Resources unavailable, unspecified", "Resources unavailable, unspecified"},
    {0x34B1, "Quality of service unavailable", "Quality of service unavailable"},
    {0x34B2, "Angeforderte Facility-Funktion nicht abboniert", "Requested facility not subscribed"},
    {0x34B9, "Bearer capability not authorized", "Bearer capability not authorized"},
    {0x34BA, "Bearer capability not presently available",
     "Bearer capability not presently available"},
    {0x34BF, "Service or option not available, unspecified",
     "Service or option not available, unspecified"},
    {0x34C1, "Bearer capability not implemented", "Bearer capability not implemented"},
    {0x34C2, "Channel type not implemented", "Channel type not implemented"},
    {0x34C5, "Angeforderte Facility-Funktion nicht verfügbar",
     "Requested facility not implemented"},
    {0x34C6, "Only restricted digital information bearer capability is available",
     "Only restricted digital information bearer capability is available"},
    {0x34CF, "Service or option not implemented, unspecified",
     "Service or option not implemented, unspecified"},
    {0x34D1, "Invalid call reference value", "Invalid call reference value"},
    {0x34D2, "Identified channel does not exist", "Identified channel does not exist"},
    {0x34D3, "Ein geparktes Gespräch existiert, aber nicht die angegebene Gesprächs-Identifikation",
     "A suspended call exists, but this call identity does not"},
    {0x34D4, "Gesprächs-Identifikation wird bereits benutzt", "Call identity in use"},
    {0x34D5, "Kein Gespräch geparkt", "No call suspended"},
    {0x34D6, "Das Gespräch mit der angegebenen Identifikation wurde beendet",
     "Call having the requested call identity has been cleared"},
    {0x34D8, "Inkompatible Gegenstelle", "Incompatible destination"},
    {0x34DB, "Invalid transit network selection", "Invalid transit network selection"},
    {0x34DF, "Invalid message, unspecified", "Invalid message, unspecified"},
    {0x34E0, "Mandatory information element is missing",
     "Mandatory information element is missing"},
    {0x34E1, "Message type non-existent or not implemented",
     "Message type non-existent or not implemented"},
    {0x34E2,
     "Message not compatible with call state or message type non-existent or not implemented",
     "Message not compatible with call state or message type non-existent or not implemented"},
    {0x34E3, "Information element non-existent or not implemented",
     "Information element non-existent or not implemented"},
    {0x34E4, "Invalid information element contents", "Invalid information element contents"},
    {0x34E5, "Message not compatible with call state", "Message not compatible with call state"},
    {0x34E6, "Recovery on timer expiry", "Recovery on timer expiry"},
    {0x34EF, "Protocol error, unspecified", "Protocol error, unspecified"},
    {0x34FF, "Interworking, unspecified", "Interworking, unspecified"},
}};

// The row of a value; causes 0x3400..0x347F are looked up with their extension bit set.
const InfoRow* findInfo(uint16_t& value) {
    // The table lists Q.931 causes with bit 7 set, as in the last octet of the coded element, so a
    // cause that arrives without the bit is given it here: 0x3411 becomes 0x3491, "User busy",
    // while 0x3491 stays as it is. The parameter is a reference, so the caller's variable changes
    // too. The test for the high byte matters: with the bit set, 0x3301 would become 0x3381, which
    // has no row.
    if ((value >> 8) == 0x34) {
        value |= 0x80;
    }
    // Finds the first row whose value is not below the wanted one. 0x3491 lands on its own row,
    // 0x3484 has none and lands on 0x3486, and a value above 0x34FF, the last row, gives end().
    // The comparison takes the row first and the number second because lower_bound calls it in
    // that order.
    const auto it = std::lower_bound(kInfoTexts.begin(), kInfoTexts.end(), value,
                                     [](const InfoRow& row, uint16_t v) { return row.value < v; });
    // The test for end() comes first, since end() must not be dereferenced. The equality test is
    // needed because the search also stops at a larger neighbour: without it 0x3484 would get the
    // text of 0x3486. The result points into the constant table, so it stays valid and is not to
    // be freed; null means that the code has no row.
    return it != kInfoTexts.end() && it->value == value ? &*it : nullptr;
}

}  // namespace

// The parameter is a copy, so the bit that findInfo may set stays invisible to the caller but
// shows in the fallback. For example 0x3405 has no row as 0x3485, and the text ends in 0x3485, not
// in the number passed in.
std::string GetInfoTextGerman(uint16_t value) {
    const InfoRow* row = findInfo(value);
    // Only the table text needs the conversion to Windows-1252, for its umlauts and ß. The
    // fallback is pure ASCII, which reads the same in both encodings.
    return row ? utf8ToCp1252(row->german) : formatText("Unbekannter Fehlercode: 0x%.4x", value);
}

// Works on the same rows as the German function, so both know exactly the same codes. Its fallback
// also prints the number after findInfo has changed it, here with the upper-case format: 0x340A
// appears as 0x348A.
std::string GetInfoTextEnglish(uint16_t value) {
    const InfoRow* row = findInfo(value);
    // The view is turned into a std::string explicitly because C++ offers no implicit conversion
    // in that direction. The result is a copy that the caller owns.
    return row ? std::string(row->english) : formatText("no additional information: 0x%.4X", value);
}

// Names the command byte alone; the direction of the message comes from Decode_Sub. A FACILITY
// confirmation thus takes two calls, giving "FACILITY" and "CONF". The parameter is a plain byte
// and not an enumeration, so the compiler cannot warn when a newly added command has no case here.
std::string Decode_Command(uint8_t command) {
    switch (command) {
        case kCommandAlert:
            return "ALERT";
        case kCommandConnect:
            return "CONNECT";
        case kCommandConnectActive:
            return "CONNECT_ACTIVE";
        case kCommandDisconnect:
            return "DISCONNECT";
        case kCommandListen:
            return "LISTEN";
        case kCommandInfo:
            return "INFO";
        case kCommandSelectBProtocol:
            return "SELECT_B_PROTOCOL";
        case kCommandFacility:
            return "FACILITY";
        case kCommandConnectB3:
            return "CONNECT_B3";
        case kCommandConnectB3Active:
            return "CONNECT_B3_ACTIVE";
        case kCommandDisconnectB3:
            return "DISCONNECT_B3";
        case kCommandDataB3:
            return "DATA_B3";
        case kCommandResetB3:
            return "RESET_B3";
        case kCommandConnectB3T90Active:
            return "CONNECT_B3_T90_ACTIVE";
        case kCommandManufacturer:
            return "MANUFACTURER";
        // An unlisted byte yields this sentence as an ordinary return value, with no exception and
        // no empty string. A caller that has to tell a failure from a name must check the byte
        // itself. The number is not part of the text.
        default:
            return "Error: Command undefined in function Decode_Command";
    }
}

// Reads only the subcommand, so it gives the same answer whatever the command is and does not
// check that the two belong together. A byte other than these four gets an error sentence in place
// of a name, as in Decode_Command.
std::string Decode_Sub(uint8_t subcommand) {
    switch (subcommand) {
        case kCapiReq:
            return "REQ";
        case kCapiConf:
            return "CONF";
        case kCapiInd:
            return "IND";
        case kCapiResp:
            return "RESP";
        default:
            return "Error: Subcommand undefined in function Decode_Sub";
    }
}

// Replaces whatever text held before; nothing is appended. Digits "1234" give "Calling: <1234> ("
// followed by number type, numbering plan, screening and presentation, separated by commas. Empty
// digits leave "<>", so a missing number remains visible next to its attributes.
void GetCallingPartyText(const TCapiPartyNumber& number, std::string& text) {
    text = "Calling: <" + number.Digits + "> (" + Q931NumberTypeText(number.TypeOfNumber) + ", " +
           Q931NumberingPlanText(number.NumberingPlan) + ", " +
           std::string(Q931ScreeningText(number.Screening)) + ", " +
           std::string(Q931PresentationText(number.Presentation)) + ")";
}

// Prints only type and plan, because a Q.931 called party number carries no screening or
// presentation indicator. The record type is shared with the calling party and has fields for
// both, but they are ignored here. As above, the old content of text is overwritten and empty
// digits appear as "<>".
void GetCalledPartyText(const TCapiPartyNumber& number, std::string& text) {
    text = "Called: <" + number.Digits + "> (" + Q931NumberTypeText(number.TypeOfNumber) + ", " +
           Q931NumberingPlanText(number.NumberingPlan) + ")";
}

}  // namespace korvane
