/*
 * Maps device kinds to their configuration words and manufacturer strings, turns raw manufacturer
 * requests into readable text, and builds the matching confirmation message. The Berkom, DIVA and
 * Billion describers share the little-endian reader and the hex dump, and append the raw bytes to
 * what they decode. The functions keep no state between calls; the name table serves both
 * directions of the kind lookup.
 */
#include "tools/isdnsim/external_device.h"

#include <algorithm>
#include <cstdio>

namespace isdnsim {

namespace {

struct KindName {
    DeviceKind kind;
    const char* name;
};
constexpr KindName kKindNames[] = {
    {DeviceKind::None, "none"},       {DeviceKind::External, "external"},
    {DeviceKind::Berkom, "berkom"},   {DeviceKind::Eicon, "eicon"},
    {DeviceKind::Billion, "billion"}, {DeviceKind::IsdnCompany, "isdn-company"},
};

std::string hexBytes(const std::uint8_t* data, std::size_t length) {
    std::string text;
    // Room for a space, two hex digits and the terminating zero.
    char byte[4];
    for (std::size_t i = 0; i < length; ++i) {
        std::snprintf(byte, sizeof byte, "%s%02X", i == 0 ? "" : " ", data[i]);
        text += byte;
    }
    return text;
}

std::uint16_t le16(const std::uint8_t* p) {
    // The low byte comes first: 04 01 reads as 4 + 256 = 260, "input volume" for Berkom.
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

const char* berkomFunctionName(std::uint16_t function) {
    switch (function) {
        case 0:
            return "close audio";
        case 1:
            return "audio path";
        case 2:
            return "port level";
        case 3:
            return "release port";
        case 256:
            return "output volume";
        case 260:
            return "input volume";
        default:
            return "unknown function";
    }
}

const char* divaRequestName(std::uint16_t number) {
    static const char* const kNames[] = {"DI_ASSIGN_PLCI", "DI_ADV_CODEC", "DI_DSP_CTRL",
                                         "DI_SIG_CTRL",    "DI_RXT_CTRL",  "DI_IDI_CTRL",
                                         "DI_CFG_CTRL"};
    return number >= 1 && number <= 7 ? kNames[number - 1] : "unknown request";
}

}  // namespace

// The match is exact and case-sensitive; on an unknown word `kind` keeps the caller's value.
bool parseDeviceKind(const std::string& word, DeviceKind& kind) {
    for (const KindName& k : kKindNames) {
        if (word == k.name) {
            kind = k.kind;
            return true;
        }
    }
    return false;
}

const char* deviceKindName(DeviceKind kind) {
    for (const KindName& k : kKindNames) {
        if (k.kind == kind) {
            return k.name;
        }
    }
    return "none";
}

std::string deviceManufacturer(DeviceKind kind) {
    switch (kind) {
        case DeviceKind::Berkom:
            return "Berkom ISDN telephone adapter (isdnsim)";
        case DeviceKind::Eicon:
            return "Eicon DIVA CT (isdnsim)";
        case DeviceKind::Billion:
            return "Billion BIPAC (isdnsim)";
        case DeviceKind::IsdnCompany:
            return "ISDN Company";
        default:
            return "isdnsim simulated ISDN network";
    }
}

bool deviceHasExternalEquipment(DeviceKind kind) {
    // Billion and IsdnCompany have a manufacturer string of their own but still answer false here.
    return kind == DeviceKind::External || kind == DeviceKind::Berkom || kind == DeviceKind::Eicon;
}

std::string describeBerkomRequest(const std::string& parameter) {
    // Four 16-bit words are read below, so any other size yields an empty string.
    if (parameter.size() != 8) {
        return {};
    }
    const auto* p = reinterpret_cast<const std::uint8_t*>(parameter.data());
    char text[160];
    std::snprintf(text, sizeof text, "Berkom function %u (%s), %u, values %u %u [%s]", le16(p),
                  berkomFunctionName(le16(p)), le16(p + 2), le16(p + 4), le16(p + 6),
                  hexBytes(p, 8).c_str());
    return text;
}

// After the 16-bit request number come elements, each a length byte and that many bytes. 01 00 02
// AA BB becomes "DIVA DI_ASSIGN_PLCI (1), 2: AA BB [01 00 02 AA BB]". Under two bytes the result
// is empty.
std::string describeDivaRequest(const std::uint8_t* data, std::size_t length) {
    if (length < 2) {
        return {};
    }
    const std::uint16_t number = le16(data);
    std::string text =
        "DIVA " + std::string(divaRequestName(number)) + " (" + std::to_string(number) + ")";
    std::size_t offset = 2;
    while (offset < length) {
        const std::size_t size = data[offset];
        // Checked before the element is read: a length byte of 5 with two bytes left would run
        // past the buffer. The elements decoded so far stay in the text.
        if (offset + 1 + size > length) {
            return text + ", element cut short [" + hexBytes(data, length) + "]";
        }
        text += ", " + std::to_string(size) + ": " + hexBytes(data + offset + 1, size);
        // The length byte counts too, so an empty element still moves the loop on.
        offset += 1 + size;
    }
    return text + " [" + hexBytes(data, length) + "]";
}

std::string describeBillionRequest(const std::uint8_t* data, std::size_t length) {
    if (length != 3) {
        // Other lengths are only dumped in hex, and an empty request gives an empty string.
        return length == 0 ? std::string() : "Billion request [" + hexBytes(data, length) + "]";
    }
    // A 16-bit selector, then one value byte: 03 00 28 gives "Billion output volume 40 [03 00
    // 28]".
    const std::uint16_t what = le16(data);
    const char* name = what == 3 ? "output volume" : what == 2 ? "input volume" : "unknown";
    char text[120];
    std::snprintf(text, sizeof text, "Billion %s %u [%s]", name, data[2],
                  hexBytes(data, length).c_str());
    return text;
}

Bytes manufacturerConfirmation(std::uint16_t applId, std::uint16_t number, std::uint32_t address,
                               std::uint32_t manufacturer, const Bytes& data) {
    // The whole message at once: appending the data to a 16-byte vector makes GCC's
    // optimiser see a copy out of bounds that cannot happen.
    Bytes out(16 + data.size());
    // Stores the low 16 bits of `v`, low byte first, and drops the rest; 32-bit fields therefore
    // take two calls.
    const auto put16 = [&](std::size_t at, std::uint32_t v) {
        out[at] = static_cast<std::uint8_t>(v);
        out[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    // The total length includes the 16 header bytes: three data bytes give 19, stored as 13 00.
    put16(0, static_cast<std::uint32_t>(16 + data.size()));
    put16(2, applId);
    out[4] = 0xFF;  // MANUFACTURER
    out[5] = 0x81;  // CONF
    put16(6, number);
    // Low half first, so address 0x00010203 goes out as 03 02 01 00.
    put16(8, address & 0xFFFF);
    put16(10, address >> 16);
    put16(12, manufacturer & 0xFFFF);
    put16(14, manufacturer >> 16);
    std::copy(data.begin(), data.end(), out.begin() + 16);
    return out;
}

}  // namespace isdnsim
