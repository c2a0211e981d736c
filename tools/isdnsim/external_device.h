#pragma once
// Telephone audio equipment a controller may stand for: a Berkom adapter (FACILITY selector
// 4), an Eicon DIVA (MANUFACTURER requests of id 0x44444944), a Billion adapter or an
// "ISDN Company" device (MANUFACTURER requests of id 0x3365), or generic external
// equipment. The kind sets the manufacturer text and the profile's external-equipment
// flag; requests to the device are decoded for the log and confirmed as the device would.

#include <cstdint>
#include <string>

#include "tools/isdnsim/frame.h"

namespace isdnsim {

enum class DeviceKind : std::uint8_t { None, External, Berkom, Eicon, Billion, IsdnCompany };

inline constexpr std::uint16_t kSelectorBerkom = 4;
inline constexpr std::uint32_t kManufacturerDiva = 0x44444944;
inline constexpr std::uint32_t kManufacturerBillion = 0x3365;

// The kind of a configuration word ("none", "external", "berkom", "eicon", "billion",
// "isdn-company"); false for any other word.
bool parseDeviceKind(const std::string& word, DeviceKind& kind);
const char* deviceKindName(DeviceKind kind);
// The manufacturer text the device reports, and whether its profile reports external
// equipment (Billion devices do not).
std::string deviceManufacturer(DeviceKind kind);
bool deviceHasExternalEquipment(DeviceKind kind);

// The log text of a Berkom FACILITY_REQ parameter (four 16-bit words); empty when it does
// not have that form.
std::string describeBerkomRequest(const std::string& parameter);
// The log text of the bytes after a MANUFACTURER_REQ's manufacturer id; empty when the
// request is not one of the device's.
std::string describeDivaRequest(const std::uint8_t* data, std::size_t length);
std::string describeBillionRequest(const std::uint8_t* data, std::size_t length);

// A MANUFACTURER_CONF in the vendor form: header, address, manufacturer id, then `data`.
Bytes manufacturerConfirmation(std::uint16_t applId, std::uint16_t number, std::uint32_t address,
                               std::uint32_t manufacturer, const Bytes& data);

}  // namespace isdnsim
