/*
 * Builds the exception for audio files that cannot be opened, read or written, and translates its
 * cause. An errno is mapped to a multimedia error code and that code to an English text, while the
 * errno itself stays in the exception. UserText prefers this errno and falls back on the problem's
 * entry in the string tables.
 */
#include "audio/file/file_open_error.h"

#include <cerrno>
#include <cstdio>

#include "foundation/component.h"

namespace korvane {
namespace {

std::string describe(const std::string& text, const std::string& fileName) {
    if (fileName.empty()) {
        return text;
    }
    return "cannot open \"" + fileName + "\": " + text;
}

// Compares whole texts, so a reworded one falls through to CannotOpen, as the system's own texts
// do. NotRegularFile and the two encoder problems cannot come from a text; they need the
// constructor that takes the problem.
TWaveFileProblem problemOfText(const std::string& text) {
    if (text == kTextBadFormat) {
        return TWaveFileProblem::BadFormat;
    }
    if (text == kTextCannotRead) {
        return TWaveFileProblem::CannotRead;
    }
    if (text == kTextCannotWrite) {
        return TWaveFileProblem::CannotWrite;
    }
    if (text == kTextUnknown) {
        return TWaveFileProblem::Unknown;
    }
    if (text == kTextAcmUnsupported) {
        return TWaveFileProblem::AcmUnsupported;
    }
    return TWaveFileProblem::CannotOpen;
}

// The reasons of the problems in the string tables, in the order of TWaveFileProblem.
constexpr std::uint32_t kProblemTexts[] = {51165, 51160, 51161, 51162, 51163,
                                           51164, 51168, 51166, 51167};

}  // namespace

EFOpenError::EFOpenError(const std::string& text, const std::string& fileName, int error)
    : EFOpenError(problemOfText(text), text, fileName) {
    // Assigned in the body because a delegating constructor cannot initialize members as well.
    error_ = error;
}

// The exception message gets the file name in front, while text_ keeps the bare text so that it
// can be reused for another file.
EFOpenError::EFOpenError(TWaveFileProblem problem, const std::string& text,
                         const std::string& fileName)
    : ELocalizedError(describe(text, fileName)),
      text_(text),
      fileName_(fileName),
      problem_(problem) {}

// Starts from the bare text, not the finished message; otherwise the "cannot open" prefix would
// appear twice.
EFOpenError::EFOpenError(const EFOpenError& cause, const std::string& fileName)
    : EFOpenError(cause.problem_, cause.text_, fileName) {
    error_ = cause.error_;
}

// For ENOENT the code is 257 and the text "File not found". Several errnos share a code, so the
// number is stored too and the user text can be exact.
EFOpenError EFOpenError::OfErrno(int error, const std::string& fileName) {
    EFOpenError failure(TWaveFileProblem::CannotOpen, MmioErrorText(MmioErrorCodeOfErrno(error)),
                        fileName);
    failure.error_ = error;
    return failure;
}

std::string EFOpenError::UserText(const ResModule& language) const {
    // A system error says more than the problem: a full disk is named as such even when the
    // problem is CannotWrite.
    if (error_ != 0) {
        return SystemErrorText(language, error_);
    }
    // The enum value is the index, so BadFormat (1) gives text 51160 and NotRegularFile (6) gives
    // 51168. A new problem needs its entry at the same place in kProblemTexts.
    return TComponentEx::ModuleResText(language, kProblemTexts[static_cast<std::size_t>(problem_)]);
}

std::string MmioErrorText(int code) {
    switch (code) {
        case kMmioErrFileNotFound:
            return "File not found";
        case kMmioErrOutOfMemory:
            return "Out of Memory";
        case kMmioErrCannotOpen:
            return "Cannot open";
        case kMmioErrPathNotFound:
            return "The directory specification is incorrect.";
        case kMmioErrAccessDenied:
            return "The file is protected and cannot be opened.";
        case kMmioErrSharingViolation:
            return "The file is being used by another application and is unavailable.";
        case kMmioErrNetworkError:
            return "The network is not responding to the request to open a remote file.";
        case kMmioErrTooManyOpenFiles:
            return "The number of files simultaneously open is at a maximum level. The system "
                   "has run out of available file handles.";
        case kMmioErrInvalidFile:
            return "Another failure condition occurred. This is the default error for an "
                   "open-file failure.";
        default: {
            char text[32];
            // Pads to at least four hex digits: code 300 becomes "unknown 0x012c". Even eight
            // digits fit the 32 bytes.
            std::snprintf(text, sizeof text, "unknown 0x%.4x", static_cast<unsigned>(code));
            return text;
        }
    }
}

// Many errnos fold into few codes, so the way back is lost.
int MmioErrorCodeOfErrno(int err) {
    switch (err) {
        case ENOENT:
            return kMmioErrFileNotFound;
        case ENOMEM:
            return kMmioErrOutOfMemory;
        // These concern the path itself: a component that is no folder, a name too long, or too
        // many symbolic links.
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return kMmioErrPathNotFound;
        case EACCES:
        case EPERM:
        case EROFS:
            return kMmioErrAccessDenied;
        case EBUSY:
        case ETXTBSY:
            return kMmioErrSharingViolation;
        case ENETDOWN:
        case ENETUNREACH:
        case ETIMEDOUT:
        case EHOSTDOWN:
            return kMmioErrNetworkError;
        case EMFILE:
        case ENFILE:
            return kMmioErrTooManyOpenFiles;
        // FileHandle::create also reports EISDIR for a FIFO or device, so the general "Cannot
        // open" fits better than a text about folders.
        case EISDIR:
            return kMmioErrCannotOpen;
        // Errnos without a code of their own, such as ENOSPC, get the general open failure.
        default:
            return kMmioErrInvalidFile;
    }
}

}  // namespace korvane
