/*
 * Turns failures into Windows-1252 message text taken from the string tables of a given language
 * module. UserErrorText is the entry for a caught exception: it finds out the kind by
 * dynamic_cast, and a localized error answers through its own UserText, which for a file step
 * leads to FileFailureText. That function picks a sentence by the step and fills in the path and
 * the system's reason. The errno paths meet in SystemErrorText, which falls back to a text with
 * the bare number. Nothing is kept between calls.
 */
#include "foundation/user_error.h"

#include <cerrno>
#include <new>
#include <system_error>

#include "foundation/component.h"
#include "foundation/text.h"
#include "foundation/trace.h"
#include "platform/base/system_failure.h"
#include "platform/base/thread_start.h"

namespace korvane {
namespace {

// 51000 + errno: the system's words for the common error numbers.
constexpr std::uint32_t kSystemErrorFirst = 51000;
// Exclusive upper bound of the listed numbers: 149 maps to 51149, while 150 would land on 51150,
// which is MSG_SYSTEM_ERROR_NUMBER and not the words for an errno.
constexpr int kSystemErrorsListed = 150;
constexpr std::uint32_t MSG_SYSTEM_ERROR_NUMBER = 51150;
constexpr std::uint32_t MSG_UNEXPECTED_ERROR = 51151;
constexpr std::uint32_t MSG_NO_THREAD = 51152;
// What failed with a file ("%1" the file, "%2" the reason), by the step.
constexpr std::uint32_t MSG_FILE_OPEN = 51180;
constexpr std::uint32_t MSG_FILE_READ = 51181;
constexpr std::uint32_t MSG_FILE_WRITE = 51182;
constexpr std::uint32_t MSG_FILE_CREATE = 51183;
constexpr std::uint32_t MSG_FILE_RENAME = 51184;
constexpr std::uint32_t MSG_FILE_REMOVE = 51185;
constexpr std::uint32_t MSG_FILE_EXAMINE = 51186;
constexpr std::uint32_t MSG_FOLDER_CREATE = 51187;
constexpr std::uint32_t MSG_FILE_LOCK = 51188;
constexpr std::uint32_t MSG_FILE_TOO_LARGE = 51189;
constexpr std::uint32_t MSG_FILE_LINK = 51190;
constexpr std::uint32_t MSG_FILE_SET_ASIDE = 51191;
constexpr std::uint32_t MSG_FILE_NOT_REGULAR = 51192;
constexpr std::uint32_t MSG_FILE_OTHER = 51193;

// Maps a step to its message number. The switch has no default, so a compiler that warns about
// unhandled enumerators can point out a new step; until it gets a case, such a step ends at the
// general MSG_FILE_OTHER, as Unknown does.
std::uint32_t stepText(platform::IoStep step) {
    using platform::IoStep;
    switch (step) {
        case IoStep::Open:
            return MSG_FILE_OPEN;
        case IoStep::Read:
            return MSG_FILE_READ;
        case IoStep::Write:
            return MSG_FILE_WRITE;
        case IoStep::Create:
            return MSG_FILE_CREATE;
        case IoStep::MakeFolder:
            return MSG_FOLDER_CREATE;
        case IoStep::Examine:
            return MSG_FILE_EXAMINE;
        case IoStep::Lock:
            return MSG_FILE_LOCK;
        case IoStep::Rename:
            return MSG_FILE_RENAME;
        case IoStep::Remove:
            return MSG_FILE_REMOVE;
        case IoStep::SetAside:
            return MSG_FILE_SET_ASIDE;
        case IoStep::TooLarge:
            return MSG_FILE_TOO_LARGE;
        case IoStep::NotRegular:
            return MSG_FILE_NOT_REGULAR;
        case IoStep::Link:
            return MSG_FILE_LINK;
        case IoStep::Unknown:
            break;
    }
    return MSG_FILE_OTHER;
}

}  // namespace

// The base class is initialized before failure_, so detail is copied into what() before the result
// is moved from.
EFileStepError::EFileStepError(platform::IoResult failure)
    : ELocalizedError(failure.detail), failure_(std::move(failure)) {}

std::string EFileStepError::UserText(const ResModule& language) const {
    return FileFailureText(language, failure_);
}

// Zero, negative and unlisted numbers skip the table lookup. A listed number whose table entry is
// empty also falls through to the numbered text, so a gap in a language's table still shows the
// user the number. For example, error 13 asks for text 51013 first and, if that is empty, for
// 51150 with "13" as its insert.
std::string SystemErrorText(const ResModule& language, int error) {
    if (error > 0 && error < kSystemErrorsListed) {
        const std::string text = TComponentEx::ModuleResText(
            language, kSystemErrorFirst + static_cast<std::uint32_t>(error));
        if (!text.empty()) {
            return text;
        }
    }
    return TComponentEx::ModuleResText(language, MSG_SYSTEM_ERROR_NUMBER, std::to_string(error));
}

std::string FileFailureReason(const ResModule& language, const platform::IoResult& failure) {
    constexpr std::uint32_t MSG_REASON_TOO_LARGE = 51027;  // the system's EFBIG
    constexpr std::uint32_t MSG_REASON_NOT_REGULAR = 51168;
    constexpr std::uint32_t MSG_REASON_LINK = 51195;
    if (failure.ok()) {
        return {};
    }
    // For these three steps the step itself is the reason, and failure.error is not consulted; the
    // other steps are explained by their error number.
    switch (failure.step) {
        case platform::IoStep::TooLarge:
            return TComponentEx::ModuleResText(language, MSG_REASON_TOO_LARGE);
        case platform::IoStep::NotRegular:
            return TComponentEx::ModuleResText(language, MSG_REASON_NOT_REGULAR);
        case platform::IoStep::Link:
            return TComponentEx::ModuleResText(language, MSG_REASON_LINK);
        default:
            return SystemErrorText(language, failure.error);
    }
}

std::string FileFailureText(const ResModule& language, const platform::IoResult& failure) {
    if (failure.ok()) {
        return {};
    }
    // The inserts follow the order of the texts: the path is %1, the reason %2. The path goes
    // through PathForText because the message around it is Windows-1252.
    return TComponentEx::ModuleResText(language, stepText(failure.step), PathForText(failure.path),
                                       SystemErrorText(language, failure.error));
}

// The order of the tests matters, since an exception can match more than one of them and the first
// match decides the text. The casts work on pointers, so a type that does not match gives null
// instead of throwing.
std::string UserErrorText(const ResModule& language, const std::exception& error) {
    if (const auto* localized = dynamic_cast<const ELocalizedError*>(&error)) {
        return localized->UserText(language);
    }
    // A system failure without a number goes on to the later tests, as 0 would only produce a text
    // about error 0.
    if (const auto* failure = dynamic_cast<const platform::ESystemFailure*>(&error);
        failure != nullptr && failure->SystemError() != 0) {
        return SystemErrorText(language, failure->SystemError());
    }
    // Stands before the std::system_error test, so that a thread start failure that is also a
    // system_error gets its own text and not the words for its number.
    if (dynamic_cast<const platform::EThreadStartFailure*>(&error) != nullptr) {
        return TComponentEx::ModuleResText(language, MSG_NO_THREAD);
    }
    if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
        const std::error_category& category = system->code().category();
        // Only the values of these two categories are read as errno numbers. A code of another
        // category, such as std::future_category, counts differently and would pick unrelated
        // words, so it goes on to the general text.
        if (category == std::generic_category() || category == std::system_category()) {
            return SystemErrorText(language, system->code().value());
        }
    }
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
        return SystemErrorText(language, ENOMEM);
    }
    DebugWrite(std::string("error without the user's words: ") + error.what());
    return TComponentEx::ModuleResText(language, MSG_UNEXPECTED_ERROR);
}

// Validity as UTF-8 decides. A Windows-1252 "ü" is the single byte 0xFC, which never occurs in
// valid UTF-8, so a name containing it is returned unchanged.
std::string PathForText(std::string_view fileSystemName) {
    return isValidUtf8(fileSystemName) ? utf8ToCp1252(fileSystemName) : std::string(fileSystemName);
}

}  // namespace korvane
