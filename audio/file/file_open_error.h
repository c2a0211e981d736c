#pragma once
// EFOpenError: the one exception of opening wave and MP3 files, carrying the system's own
// text ("bad format", "File not found", ...) and the file it concerns.

#include <stdexcept>
#include <string>

namespace korvane {

// Texts raised while opening wave files.
inline constexpr const char* kTextBadFormat = "bad format";
inline constexpr const char* kTextCannotRead = "cannot read";
inline constexpr const char* kTextCannotWrite = "cannot write";
inline constexpr const char* kTextUnknown = "unknown";
inline constexpr const char* kTextAcmUnsupported = "ACM: unsupported in/output-format";

class EFOpenError : public std::runtime_error {
  public:
    // `errorNumber`: the errno of the system call that failed (a full disk, a name too long),
    // so that a message can name the cause in the user's language; 0 when no call failed.
    explicit EFOpenError(const std::string& text, const std::string& fileName = {},
                         int errorNumber = 0);

    // The text alone, as the system words it.
    const std::string& text() const { return text_; }
    const std::string& fileName() const { return fileName_; }
    int errorNumber() const { return errorNumber_; }

  private:
    std::string text_;
    std::string fileName_;
    int errorNumber_ = 0;
};

// File-open error codes of the multimedia file layer and their texts.
inline constexpr int kMmioErrFileNotFound = 257;
inline constexpr int kMmioErrOutOfMemory = 258;
inline constexpr int kMmioErrCannotOpen = 259;
inline constexpr int kMmioErrPathNotFound = 267;
inline constexpr int kMmioErrAccessDenied = 268;
inline constexpr int kMmioErrSharingViolation = 269;
inline constexpr int kMmioErrNetworkError = 270;
inline constexpr int kMmioErrTooManyOpenFiles = 271;
inline constexpr int kMmioErrInvalidFile = 272;

std::string MmioErrorText(int code);

// The file-open error code that stands for a failed open(2) with errno err.
int MmioErrorCodeOfErrno(int err);

}  // namespace korvane
