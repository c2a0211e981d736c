/*
 * Turns the numeric codes of the supplementary services into English text. Function and
 * notification names sit in arrays indexed by the code. The other tables hold number and text
 * pairs that find searches, since their numbers have gaps or start below zero. GetSupplInfoText
 * chooses its tables by function before it looks up the info value, because not every function
 * shares the same values. No state is kept, and an unknown number yields a fallback text rather
 * than an error.
 */
#include "capi/suppl_texts.h"

#include <array>
#include <string_view>
#include <utility>

#include "foundation/format.h"

namespace korvane {

namespace {

// The position is the function code, so the order must not change: 0x0009 is CF Activate and
// 0x0014, the last, MWI Deactivate. Raising the array size without adding a text would leave an
// empty name instead of the reserved text.
constexpr std::array<std::string_view, 21> kFunctions = {
    "Get Supported Services",
    "Listen",
    "Hold",
    "Retrieve",
    "Suspend",
    "Resume",
    "ECT (Explicit Call Transfer)",
    "3PTY Begin (Three Party Conference)",
    "3PTY End",
    "CF Activate (Call Forwarding)",
    "CF Deactivate",
    "CF Interrogate parameters",
    "CF Interrogate numbers",
    "CD (Call Deflection)",
    "MCID (Malicious Call Identification)",
    "CCBS request (Completion of Calls to Busy Sub.)",
    "CCBS deactivate",
    "CCBS interrogate",
    "CCBS call",
    "MWI Activate",
    "MWI Deactivate",
};

// Indexed by the code less 0x8000: 0x8004 is Call is Diverting Notification, 0x8014 is MWI
// Indication.
constexpr std::array<std::string_view, 21> kNotifications = {
    "Hold Notification",
    "Retrieve Notification",
    "Suspend Notification",
    "Resume Notification",
    "Call is Diverting Notification",
    "Diversion Activated Notification",
    "CF Activate Notification",
    "CF Deactivate Notification",
    "Diversion Information",
    "Call Transfer Alerted Notification",
    "Call Transfer Active Notification",
    "Conference Established Notification",
    "Conference Disconnect Notification",
    "CCBS erase call linkage ID",
    "CCBS status",
    "CCBS remote user free",
    "CCBS B-free",
    "CCBS erase",
    "CCBS stop alerting",
    "CCBS info retain",
    "MWI Indication",
};

using Entry = std::pair<int, std::string_view>;

constexpr std::array<Entry, 3> kCommonInfos = {{
    {0x0000, "Success"},
    {0x300E, "Supplementary service not supported"},
    {0x3010, "Request not allowed in this state"},
}};

constexpr std::array<Entry, 1> kSupervisionInfos = {{
    {0x3305, "Rejected by Supplementary Services Supervision"},
}};

constexpr std::array<Entry, 11> kCcbsCallInfos = {{
    {0x0000, "Success"},
    {0x2007, "Illegal message parameter coding"},
    {0x3001, "B1 protocol not supported"},
    {0x3002, "B2 protocol not supported"},
    {0x3003, "B3 protocol not supported"},
    {0x3004, "B1 protocol parameter not supported"},
    {0x3005, "B2 protocol parameter not supported"},
    {0x3006, "B3 protocol parameter not supported"},
    {0x3007, "B protocol combination not supported"},
    {0x3009, "CIP Value unknown"},
    {0x300E, "Supplementary service not supported"},
}};

constexpr std::array<Entry, 21> kQ950Errors = {{
    {0, "userNotSubscribed"},
    {1, "rejectedByNetwork"},
    {2, "rejectedByUser"},
    {3, "notAvailable"},
    {5, "insufficientInformation"},
    {6, "invalidServedUserNumber"},
    {7, "invalidCallState"},
    {8, "basicServiceNotProvided"},
    {9, "notIncomingCall"},
    {10, "supplementaryServiceInteractionNotAllowed"},
    {11, "resourceUnavailable"},
    {12, "invalidDivertedNr"},
    {13, "operatorAccess"},
    {14, "specialServiceNr"},
    {15, "diversionToServedUserNr"},
    {23, "incomingCallAcceptedByOtherTerminal"},
    {24, "numberOfDiversionCounterExceeded"},
    {25, "callFailure"},
    {43, "proceduralError"},
    {46, "notActivated"},
    {47, "uusReqAsEssential"},
}};

constexpr std::array<Entry, 9> kBillingIds = {{
    {-1, "freeOfCharge"},
    {0, "normalCharging"},
    {1, "reverseCharging"},
    {2, "creditCardCharging"},
    {3, "callForwardingUnconditional"},
    {4, "callForwardingBusy"},
    {5, "callForwardingNoReply"},
    {6, "callDeflection"},
    {7, "callTransfer"},
}};

// Searches from the front and returns a pointer into the table, or null when the key is absent.
// The tables have static storage, so the pointer stays valid after the call. The signed key serves
// the 16-bit info values as well as the billing identifier -1.
template <size_t N>
const std::string_view* find(const std::array<Entry, N>& table, int key) {
    for (const Entry& e : table) {
        if (e.first == key) {
            return &e.second;
        }
    }
    return nullptr;
}

}  // namespace

std::string GetSupplFunctionName(uint16_t code) {
    if (code < 0x8000) {
        return code < kFunctions.size() ? std::string(kFunctions[code])
                                        : formatText("reserved (0x%.4x)", code);
    }
    // Codes below 0x8000 have returned already, so the subtraction cannot wrap. 0x8015 gives index
    // 21, one past the last name, and becomes "reserved notification (0x8015)".
    const size_t index = code - 0x8000u;
    return index < kNotifications.size() ? std::string(kNotifications[index])
                                         : formatText("reserved notification (0x%.4x)", code);
}

std::string GetSupplInfoText(uint16_t function, uint16_t info) {
    const std::string_view* text = nullptr;
    // CCBS call has a table of its own. 0x3010 is the one common value absent from it, so that
    // value alone is taken from kCommonInfos.
    if (function == 18) {
        text = find(kCcbsCallInfos, info);
        if (!text && info == 0x3010) {
            text = find(kCommonInfos, info);
        }
    } else if ((function >= 1 && function <= 17) || function == 20) {
        text = find(kCommonInfos, info);
        // Only CF Activate (9) and CD (13) know the supervision value 0x3305; for Hold (2) the
        // same value ends as "Unknown 0x3305".
        if (!text && (function == 9 || function == 13)) {
            text = find(kSupervisionInfos, info);
        }
    }
    // A function that selects no table leaves the pointer null, so function 0 gives "Unknown
    // 0x0000" even for info 0.
    return text ? std::string(*text) : formatText("Unknown 0x%.4x", info);
}

std::string Q950ErrorName(int32_t error) {
    const std::string_view* text = find(kQ950Errors, error);
    return text ? std::string(*text) : "unknown Q950 error";
}

std::string BillingIdName(int32_t billingId) {
    const std::string_view* text = find(kBillingIds, billingId);
    return text ? std::string(*text) : "unknown BillingId: " + std::to_string(billingId);
}

}  // namespace korvane
