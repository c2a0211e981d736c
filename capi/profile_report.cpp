// The profile report and version texts of TCapiCore: what the installed CAPI offers,
// written to the trace after each load.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "capi/core.h"

namespace korvane {

namespace {

// An entry's position is the bit it names, so entries can't be reordered or dropped: a mask of
// 0x09 stars the first (bit 0) and "DTMF supported" (bit 3). The length matters too, since
// traceBitLines reports the bits from there up as reserved.
constexpr std::array<const char*, 8> kGlobalOptionNames = {
    "internal controller supported",
    "external equipment supported",
    "handset supported (external equipment must also be set)",
    "DTMF supported",
    "Supplementary Services supported",
    "Channel allocation supported (leased lines)",
    "Parameter B-channel operation supported",
    "Line Interconnect supported",
};

constexpr std::array<const char*, 10> kB1Names = {
    "64 kBit/s with HDLC framing",
    "64 kBit/s bit transparent operation with byte framing from the network",
    "V.110 asynchronous operation with start/stop byte framing",
    "V.110 synchronous operation with HDLC framing",
    "T.30 modem for fax group 3",
    "64 kBit/s inverted with HDLC framing",
    "56 kBit/s bit transparent operation with byte framing from the network",
    "Modem with full negotiation (B2 Protocol must be 7)",
    "Modem asynchronous operation with start/stop byte framing",
    "Modem synchronous operation with HDLC framing",
};

constexpr std::array<const char*, 13> kB2Names = {
    "ISO 7776 (X.75 SLP)",
    "Transparent",
    "SDLC",
    "LAPD according Q.921 for D channel X.25",
    "T.30 for fax group 3",
    "Point to Point Protocol (PPP)",
    "Transparent (ignoring framing errors of B1 protocol)",
    "Modem error correction and compression (V.42 bis or MNP5)",
    "ISO 7776 (X.75 SLP) modified supporting V.42 bis compression",
    "V.120 asynchronous mode",
    "V.120 asynchronous mode supporting V.42 bis",
    "V.120 bit transparent mode",
    "LAPD in accordance with Q.921 including free SAPI selection",
};

// The reserved entry holds bit 6, which keeps "Modem" on bit 7.
constexpr std::array<const char*, 8> kB3Names = {
    "Transparent",
    "T.90NL with compatibility to T.70NL according to T.90 Appendix II",
    "ISO 8208 (X.25 DTE-DTE)",
    "X.25 DCE",
    "T.30 for fax group 3",
    "T.30 for fax group 3 with extensions",
    "reserved (for future use)",
    "Modem",
};

// Joins four bytes, lowest first, whatever the host's byte order or the alignment of p: 01 02 00
// 00 gives 0x201, or 513. The top byte is widened before its shift, because 0x80 or more moved up
// 24 bits doesn't fit a signed int. The caller must provide four readable bytes.
std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (p[1] << 8) | (p[2] << 16) |
           (static_cast<std::uint32_t>(p[3]) << 24);
}

// N comes from the table, so the named lines and the reserved range can't drift apart. With the
// eight global options and mask 0x109, bits 0 and 3 are starred and the reserved line ends in "
// [8]".
template <std::size_t N>
void traceBitLines(TCapiCore& core, std::uint32_t mask, const std::array<const char*, N>& names) {
    for (std::size_t bit = 0; bit < N; ++bit) {
        const bool set = (mask >> bit) & 1u;
        core.Trace(std::string("    + - ") + (set ? "*" : " ") + " " + names[bit]);
    }
    std::string reserved;
    TCapiCore::BitListText(mask, static_cast<int>(N), reserved, 31);
    core.Trace("    + -   reserved bits:" + reserved);
}

std::string formatDateTime(TDateTime value) {
    const DateTimeParts t = DecodeDateTime(value);
    char text[32];
    std::snprintf(text, sizeof text, "%.2d.%.2d.%.4d %.2d:%.2d:%.2d", t.Day, t.Month, t.Year,
                  t.Hour, t.Minute, t.Second);
    return text;
}

}  // namespace

std::uint16_t TCapiCore::GetControllerCount() const {
    return static_cast<std::uint16_t>(profile_.ControllerCount);
}

void TCapiCore::GetProfileReport() {
    // Starts from empty, so a query that fails leaves zeros and not the data of an earlier call.
    profile_ = CapiProfileData{};
    std::array<std::uint8_t, 64> buffer{};
    // Number 0 asks for the count of controllers; numbers from 1 up ask for one controller's own
    // profile.
    if (IsInfoOk(GetProfile(buffer, 0))) {
        const std::uint32_t count = buffer[0] | (buffer[1] << 8);
        // Limits both loops below, and with them the index n - 1 into Controllers.
        profile_.ControllerCount = std::min<std::uint32_t>(count, kCapiMaxControllers);
        for (std::uint32_t n = 1; n <= profile_.ControllerCount; ++n) {
            // A controller that doesn't answer keeps its zeroed entry and still counts, so the
            // trace lists it with 0 B-channels and no starred lines.
            if (!IsInfoOk(GetProfile(buffer, n))) {
                continue;
            }
            CapiControllerProfile& c = profile_.Controllers[n - 1];
            c.BChannels = static_cast<std::uint16_t>(buffer[2] | (buffer[3] << 8));
            // Four 32-bit masks follow the channel count, at offsets 4, 8, 12 and 16; then 24
            // bytes from 20 and 20 bytes from 44 end exactly at the buffer's 64.
            c.GlobalOptions = le32(&buffer[4]);
            c.B1Protocols = le32(&buffer[8]);
            c.B2Protocols = le32(&buffer[12]);
            c.B3Protocols = le32(&buffer[16]);
            std::copy_n(buffer.begin() + 20, 24, c.Reserved.begin());
            std::copy_n(buffer.begin() + 44, 20, c.ManufacturerSpecific.begin());
            for (int bit = 0; bit < 8; ++bit) {
                c.GlobalOptionBits[static_cast<std::size_t>(bit)] = (c.GlobalOptions >> bit) & 1u;
            }
        }
    }
    // Runs even when the profile query failed. Manufacturer and Version must be filled before
    // GetVersionText, which picks its format by them.
    GetManufacturer(profile_.Manufacturer);
    GetVersion(profile_.Version);
    GetSerialNumber(profile_.SerialNumber);

    std::string version;
    GetVersionText(version);
    Trace("+ - Manufacturer: " + profile_.Manufacturer);
    Trace("+ - Version: " + version);
    Trace("+ - SerialNr: " + profile_.SerialNumber);
    Trace("+ - Controller: " + std::to_string(profile_.ControllerCount));
    Trace("+ - File Time: " + formatDateTime(GetDllFileTime()));
    for (std::uint32_t n = 1; n <= profile_.ControllerCount; ++n) {
        const CapiControllerProfile& c = profile_.Controllers[n - 1];
        Trace("+ + Controller #" + std::to_string(n));
        Trace("  + - supported B-Channels: " + std::to_string(c.BChannels));
        Trace("  + + GLOBAL OPTIONS");
        traceBitLines(*this, c.GlobalOptions, kGlobalOptionNames);
        Trace("  + - B1 PROTOCOLS");
        traceBitLines(*this, c.B1Protocols, kB1Names);
        Trace("  + - B2 PROTOCOLS");
        traceBitLines(*this, c.B2Protocols, kB2Names);
        Trace("  + - B3 PROTOCOLS");
        traceBitLines(*this, c.B3Protocols, kB3Names);
        TraceEmptyLine();
    }
}

void TCapiCore::BitListText(std::uint32_t mask, int firstBit, std::string& text, int lastBit) {
    // Both ends are held to 0..31, as shifting a 32-bit value by 32 or more is undefined. The
    // second clamp starts at firstBit, so a lower lastBit is raised to it and that one bit is
    // looked at.
    firstBit = std::clamp(firstBit, 0, 31);
    lastBit = std::clamp(lastBit, firstBit, 31);
    text.clear();
    for (int bit = firstBit; bit <= lastBit; ++bit) {
        if ((mask >> bit) & 1u) {
            text += " [" + std::to_string(bit) + "]";
        }
    }
    if (text.empty()) {
        text = " n/a";
    }
}

// Splits the last two version numbers into half-bytes, for manufacturers whose name contains the
// searched text: 0x30 and 0x1A give major 3, minor 1 and build 10. For others it returns false
// with all three results at 0.
bool TCapiCore::DecodeManufacturerVersion(int& major, int& minor, int& build) const {
    major = minor = build = 0;
    if (profile_.Manufacturer.find("AVM") == std::string::npos) {
        return false;
    }
    const std::uint32_t manuMajor = profile_.Version[2] & 0xFF;
    const std::uint32_t manuMinor = profile_.Version[3] & 0xFF;
    major = static_cast<int>(manuMajor >> 4);
    minor = static_cast<int>(manuMinor >> 4);
    build = static_cast<int>(manuMinor & 0x0F);
    return true;
}

void TCapiCore::GetVersionText(std::string& text) const {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%u.%u", profile_.Version[0], profile_.Version[1]);
    text = buffer;
    int major = 0, minor = 0, build = 0;
    if (DecodeManufacturerVersion(major, minor, build)) {
        std::snprintf(buffer, sizeof buffer, " (%d.%.2d-%.2d)", major, minor, build);
    } else {
        std::snprintf(buffer, sizeof buffer, " (%u.%u)", profile_.Version[2], profile_.Version[3]);
    }
    text += buffer;
}

std::string TCapiCore::GetDllFileName() const {
    return loaded_ ? binding_.FilePath() : std::string();
}

// Gives 0 when no library is loaded, which shows as an empty path, or when stat fails on the file.
TDateTime TCapiCore::GetDllFileTime() const {
    const std::string path = GetDllFileName();
    struct stat info {};
    if (path.empty() || stat(path.c_str(), &info) != 0) {
        return 0;
    }
    // Local time, as the file lists show it.
    std::tm local{};
    const time_t seconds = info.st_mtim.tv_sec;
    localtime_r(&seconds, &local);
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 mean January 2024.
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                          local.tm_min, local.tm_sec);
}

}  // namespace korvane
