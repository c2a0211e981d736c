// Texts of CAPI info values, reasons and network causes (German and English), the names of
// CAPI commands and subcommands, and the one-line texts of party numbers.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/party_number.h"

namespace korvane {

// Windows-1252 texts. A network cause (0x34xx) is found with or without its extension bit;
// a value without a text gives "Unbekannter Fehlercode: 0x" and four lower-case hex digits
// (German) or "no additional information: 0x" and four upper-case hex digits (English).
std::string GetInfoTextGerman(uint16_t value);
std::string GetInfoTextEnglish(uint16_t value);

// "CONNECT", "DATA_B3", ...; "Error: Command undefined in function Decode_Command" else.
std::string Decode_Command(uint8_t command);
// "REQ", "CONF", "IND", "RESP"; "Error: Subcommand undefined in function Decode_Sub" else.
std::string Decode_Sub(uint8_t subcommand);

// "Calling: <digits> (type, plan, screening, presentation)".
void GetCallingPartyText(const TCapiPartyNumber& number, std::string& text);
// "Called: <digits> (type, plan)".
void GetCalledPartyText(const TCapiPartyNumber& number, std::string& text);

}  // namespace korvane
