// Path and file-name routines. Paths use "/" and keep their case.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace korvane {

// A file name could not be chosen or created.
class FileNameError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// `dir` and `name` joined with exactly one "/" (none added when `dir` ends in one); an
// empty side gives the other.
std::string AppendPath(std::string_view dir, std::string_view name);

// The folder of the running program, as it stands (never lower-cased).
std::string GetAppDir();

// The text without the characters " * / : < > ? \ and |.
std::string RemoveInvalidFileChars(std::string_view text);

// The first free name AppendPath(dir, prefix) + number + ext, numbers 1 to 65534. The file
// is created empty with O_EXCL when it is chosen, so two callers never get the same name.
// Throws FileNameError when every number is taken or the file cannot be created.
std::string GetNumberedFileName(std::string_view dir, std::string_view prefix,
                                std::string_view ext);

// AppendPath(dir, name) + ext when that file does not exist, otherwise the first free
// "<name> (n)<ext>" with n from 1 to 65534; created and reported as GetNumberedFileName.
std::string GetFreeFileName(std::string_view dir, std::string_view name, std::string_view ext);

// True when the file's version (major, minor, release, build) is greater than the given
// one, compared part by part. Only the program's own file carries a version here; any other
// file has no readable version and gives false.
bool IsFileVersionNewer(std::string_view file, int major, int minor, int release, int build);

}  // namespace korvane
