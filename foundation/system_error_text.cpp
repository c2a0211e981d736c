/*
 * Turns an errno into a message id through a fixed switch, then asks TComponentEx for that id's
 * text in the given module. Several codes can share one id, and a code without a case gets
 * MSG_SYS_OTHER, so every number leads to some id.
 */
#include "foundation/system_error_text.h"

#include <cerrno>
#include <cstdint>

#include "foundation/component.h"

namespace korvane {
namespace {

// These are keys into the string tables, so a number changed here must change in the language data
// too.
constexpr std::uint32_t MSG_SYS_DISK_FULL = 48520;
constexpr std::uint32_t MSG_SYS_QUOTA = 48521;
constexpr std::uint32_t MSG_SYS_NAME_TOO_LONG = 48522;
constexpr std::uint32_t MSG_SYS_NOT_ALLOWED = 48523;
constexpr std::uint32_t MSG_SYS_READ_ONLY = 48524;
constexpr std::uint32_t MSG_SYS_MISSING = 48525;
constexpr std::uint32_t MSG_SYS_IO = 48526;
constexpr std::uint32_t MSG_SYS_TOO_LARGE = 48527;
constexpr std::uint32_t MSG_SYS_TOO_MANY_FILES = 48528;
constexpr std::uint32_t MSG_SYS_OTHER = 48529;

std::uint32_t textOf(int errorNumber) {
    switch (errorNumber) {
        case ENOSPC:
            return MSG_SYS_DISK_FULL;
        case EDQUOT:
            return MSG_SYS_QUOTA;
        case ENAMETOOLONG:
            return MSG_SYS_NAME_TOO_LONG;
        case EACCES:
        case EPERM:
            return MSG_SYS_NOT_ALLOWED;
        case EROFS:
            return MSG_SYS_READ_ONLY;
        case ENOENT:
        case ENOTDIR:
            return MSG_SYS_MISSING;
        case EIO:
            return MSG_SYS_IO;
        case EFBIG:
            return MSG_SYS_TOO_LARGE;
        case EMFILE:
        case ENFILE:
            return MSG_SYS_TOO_MANY_FILES;
        default:
            return MSG_SYS_OTHER;
    }
}

}  // namespace

std::string SystemErrorText(const ResModule& module, int errorNumber) {
    // The number and the system's wording go along for every errno, not just MSG_SYS_OTHER: ENOSPC
    // passes 48520 and "28" on Linux.
    return TComponentEx::ModuleResText(module, textOf(errorNumber), std::to_string(errorNumber),
                                       TComponentEx::SysErrorText(errorNumber));
}

}  // namespace korvane
