// The one-way variant's link to the program: single messages to the program's mailslot
// "Korvane\TspMailslot_144" (TSPMailslotMessage). Nothing comes back; a write that finds no
// reader is the only sign that the program does not run.
#pragma once

#include <cstdint>
#include <string>

namespace korvane::tsp {

// Writes command, parameter and `payload` as one message to the mailslot `name`; false when
// no program reads it or it did not take the message.
bool WriteMailslot(const std::string& name, std::uint16_t command, std::uint16_t param,
                   const std::string& payload);
// TSPMAILSLOT_PING: the 4-byte header alone.
bool WriteMailslotPing(const std::string& name);
// TSPMAILSLOT_MAKECALL: the number and its zero.
bool WriteMailslotMakeCall(const std::string& name, const std::string& number);

}  // namespace korvane::tsp
