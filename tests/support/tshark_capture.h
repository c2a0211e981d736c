// Q.931 messages written as LAPD frames into a capture file and read back by tshark's q931
// and q932 dissectors ("Dissect facility as ETSI"): the fields it finds in each frame.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace korvane::test {

inline bool haveTshark() {
    return std::system("tshark --version >/dev/null 2>&1") == 0;
}

// A Q.931 message (call reference 1) holding one information element.
inline std::vector<std::uint8_t> q931Message(std::uint8_t messageType, std::uint8_t identifier,
                                             const std::vector<std::uint8_t>& contents) {
    std::vector<std::uint8_t> m = {
        0x08, 0x01, 0x81, messageType, identifier, static_cast<std::uint8_t>(contents.size())};
    m.insert(m.end(), contents.begin(), contents.end());
    return m;
}

// Writes a capture of LAPD frames (link type 203), one I-frame per message, into a new
// temporary file and returns its path; the caller removes it.
inline std::string writeLapdCapture(const std::vector<std::vector<std::uint8_t>>& messages) {
    const auto put32 = [](std::ostream& out, std::uint32_t v) {
        const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        out.write(b, 4);
    };
    char path[] = "/tmp/korvane-q931-XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    close(fd);
    std::ofstream out(path, std::ios::binary);
    put32(out, 0xA1B2C3D4);
    out.write("\x02\x00\x04\x00", 4);
    put32(out, 0);
    put32(out, 0);
    put32(out, 65535);
    put32(out, 203);
    for (std::size_t i = 0; i < messages.size(); ++i) {
        std::vector<std::uint8_t> frame = {0x00, 0x81, 0x00, 0x00};  // SAPI 0, TEI 64, I
        frame.insert(frame.end(), messages[i].begin(), messages[i].end());
        put32(out, static_cast<std::uint32_t>(i));
        put32(out, 0);
        put32(out, static_cast<std::uint32_t>(frame.size()));
        put32(out, static_cast<std::uint32_t>(frame.size()));
        out.write(reinterpret_cast<const char*>(frame.data()),
                  static_cast<std::streamsize>(frame.size()));
    }
    return path;
}

inline const char* const kTsharkEtsi =
    "tshark -o 'q932.facility_encoding:Dissect facility as ETSI' ";

// Runs tshark over a capture of `messages` and returns its output.
inline std::string tsharkOutput(const std::vector<std::vector<std::uint8_t>>& messages,
                                const std::string& options) {
    const std::string path = writeLapdCapture(messages);
    const std::string command = kTsharkEtsi + options + " -r " + path + " 2>/dev/null";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[8192];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            output.append(buffer, n);
        }
        pclose(pipe);
    }
    std::remove(path.c_str());
    return output;
}

// Returns the fields tshark finds in each frame of a capture of `messages`: one map per
// frame, field -> values joined by ",".
inline std::vector<std::map<std::string, std::string>> dissect(
    const std::vector<std::vector<std::uint8_t>>& messages,
    const std::vector<std::string>& fields) {
    std::string options = "-T fields -E occurrence=a -E aggregator=, -E separator=/t";
    for (const std::string& f : fields) {
        options += " -e " + f;
    }
    std::istringstream lines(tsharkOutput(messages, options));
    std::vector<std::map<std::string, std::string>> frames;
    std::string text;
    while (std::getline(lines, text)) {
        std::map<std::string, std::string> values;
        std::istringstream cells(text);
        std::string cell;
        for (const std::string& f : fields) {
            if (!std::getline(cells, cell, '\t')) {
                cell.clear();
            }
            values[f] = cell;
        }
        frames.push_back(values);
    }
    EXPECT_EQ(frames.size(), messages.size()) << options;
    return frames;
}

// The texts tshark shows for `field` (its "showname", "Error: notActivated (46)"), in the
// order the field occurs in the frames of a capture of `messages`.
inline std::vector<std::string> shownames(const std::vector<std::vector<std::uint8_t>>& messages,
                                          const std::string& field) {
    std::istringstream lines(tsharkOutput(messages, "-T pdml"));
    const std::string marker = "<field name=\"" + field + "\" showname=\"";
    std::vector<std::string> names;
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t at = line.find(marker);
        if (at != std::string::npos) {
            const std::size_t begin = at + marker.size();
            names.push_back(line.substr(begin, line.find('"', begin) - begin));
        }
    }
    return names;
}

}  // namespace korvane::test
