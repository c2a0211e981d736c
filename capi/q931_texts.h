// English trace and display texts of Q.931 messages and information elements.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "capi/coding/q931.h"

namespace korvane {

// The text of an INFO_IND: message type names, element texts and charge texts by the info
// number; "unbekannte InfoNumber (%d)" for other numbers.
std::string Q931InfoNumberText(uint16_t infoNumber, Q931Octets element);

std::string_view Q931MessageTypeName(uint8_t messageType);
std::string Q931ElementText(uint8_t identifier, Q931Octets element);
// Kind 0 charge units, 1 national currency.
std::string Q931ChargeText(uint8_t kind, Q931Octets element);

std::string_view Q931LocationText(uint8_t location);
std::string_view Q931CodingStandardText(uint8_t codingStandard);
std::string_view Q931ProgressText(uint8_t description);
// By the cause value (with or without bit 8).
std::string_view Q931CauseText(uint8_t causeValue);
std::string_view Q931CauseCategoryText(uint8_t causeClass);
std::string Q931NotificationText(uint8_t notification);
std::string Q931ChannelText(const Q931ChannelIdentification& channel);
std::string Q931NumberTypeText(uint8_t typeOfNumber);
std::string Q931NumberingPlanText(uint8_t numberingPlan);
std::string_view Q931ScreeningText(uint8_t screening);
std::string_view Q931PresentationText(uint8_t presentation);

}  // namespace korvane
