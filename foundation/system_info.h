// What the program reports about the system it runs on.
#pragma once

#include <string>

namespace korvane {

// The version code the program's checks compare against. Linux behaves as the newest
// system generation those checks know, so the code is always that one.
inline constexpr int kWindowsVersionVista = 65302;
int GetWindowsVersion();

// The system's name and kernel release, e.g. "Linux 6.1.0-13-amd64 (x86_64)", for reports.
std::string GetWindowsVersionText();

}  // namespace korvane
