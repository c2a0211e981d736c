/*
 * Turns a result code of the settings store into a fixed English sentence through one switch, with
 * a case for every code that result_codes.h defines; it keeps no state.
 */
#include "platform/registry/result_codes.h"

namespace korvane::platform {

std::string registryResultText(RegResult code) {
    switch (code) {
        case kRegSuccess:
            return "The operation completed successfully.";
        case kRegNotFound:
            return "The system cannot find the file specified.";
        case kRegAccessDenied:
            return "Access is denied.";
        case kRegInvalidHandle:
            return "The handle is invalid.";
        case kRegInvalidParameter:
            return "The parameter is incorrect.";
        case kRegDiskFull:
            return "There is not enough space on the disk.";
        case kRegMoreData:
            return "More data is available.";
        case kRegNoMoreItems:
            return "No more data is available.";
        case kRegCorrupt:
            return "The configuration registry database is corrupt.";
        case kRegCannotRead:
            return "The configuration registry key could not be read.";
        case kRegCannotWrite:
            return "The configuration registry key could not be written.";
        case kRegKeyDeleted:
            return "Illegal operation attempted on a registry key that has been marked for "
                   "deletion.";
        // A code added to the header also needs a case here, since otherwise it ends up with an
        // empty text. Callers that build messages from other numbers must be ready for that.
        default:
            return {};
    }
}

}  // namespace korvane::platform
