#pragma once
// EFOpenError: the one exception of opening wave and MP3 files, carrying the system's own
// text ("bad format", "File not found", ...) and the file it concerns, and the cause without
// words, which the user reads in the user's language.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "foundation/user_error.h"

namespace korvane {

// Why a wave or MP3 file cannot be opened, read or written.
enum class TWaveFileProblem : std::uint8_t {
    CannotOpen,  // the system refused it: the error number says why
    BadFormat,
    CannotRead,
    CannotWrite,
    Unknown,
    AcmUnsupported,
    NotRegularFile,
    EncoderMissing,
    EncoderRefuses,
};

// Texts raised while opening wave files.
inline constexpr const char* kTextBadFormat = "bad format";
inline constexpr const char* kTextCannotRead = "cannot read";
inline constexpr const char* kTextCannotWrite = "cannot write";
inline constexpr const char* kTextUnknown = "unknown";
inline constexpr const char* kTextAcmUnsupported = "ACM: unsupported in/output-format";

class EFOpenError : public ELocalizedError {
  public:
    // `text` one of the texts above (the problem follows from it) or the system's text;
    // `error` the errno of the system call that failed (a full disk, a name too long), so that
    // the user reads its cause; 0 when no call failed.
    explicit EFOpenError(const std::string& text, const std::string& fileName = {}, int error = 0);
    EFOpenError(TWaveFileProblem problem, const std::string& text, const std::string& fileName);
    // The same failure, of the file `fileName`.
    EFOpenError(const EFOpenError& cause, const std::string& fileName);
    // A failed open(2) or creat(2) with errno `error`.
    static EFOpenError OfErrno(int error, const std::string& fileName);

    // The text alone, as the system words it.
    const std::string& text() const { return text_; }
    const std::string& fileName() const { return fileName_; }
    TWaveFileProblem Problem() const { return problem_; }
    // The system's error number, 0 when the system reported none.
    int SystemError() const { return error_; }
    // Why, in the user's language (the file is not named: the message names it).
    std::string UserText(const ResModule& language) const override;

  private:
    std::string text_;
    std::string fileName_;
    TWaveFileProblem problem_ = TWaveFileProblem::CannotOpen;
    int error_ = 0;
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
