/*
 * Translates system error numbers and getaddrinfo results into Windows Sockets codes, and those
 * codes into texts. socketErrorText joins the steps: it looks up the code of an errno value, then
 * the text of that code, and falls back on the system's own text when there is no code. The two
 * constant tables are searched from the top, and a code of 0 means that no translation was found.
 */
#include "platform/net/wsa_errors.h"

#include <netdb.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace korvane {
namespace {

struct CodeText {
    int code;
    const char* text;
};

// Each code in kErrnoCodes needs an entry here, or socketErrorText would answer "Not a WinSock
// error" for it. Codes 11001 to 11004 come from wsaErrorFromAddrInfo; 10067 and 10091 to 10093 are
// reached only when a caller passes them to WSAErrorText itself.
constexpr CodeText kTexts[] = {
    {0, "No Error"},
    {10004, "Interrupted system call"},
    {10009, "Bad file number"},
    {10013, "Permission denied"},
    {10014, "Bad address"},
    {10022, "Invalid argument"},
    {10024, "Too many open files"},
    {10035, "Operation would block"},
    {10036, "Operation now in progress"},
    {10037, "Operation already in progress"},
    {10038, "Socket operation on non-socket"},
    {10039, "Destination address required"},
    {10040, "Message too long"},
    {10041, "Protocol wrong type for socket"},
    {10042, "Protocol not available"},
    {10043, "Protocol not supported"},
    {10044, "Socket type not supported"},
    {10045, "Operation not supported on socket"},
    {10046, "Protocol family not supported"},
    {10047, "Address family not supported by protocol family"},
    {10048, "Address already in use"},
    {10049, "Address not available"},
    {10050, "Network is down"},
    {10051, "Network is unreachable"},
    {10052, "Network dropped connection on reset"},
    {10053, "Connection aborted"},
    {10054, "Connection reset by peer"},
    {10055, "No buffer space available"},
    {10056, "Socket is already connected"},
    {10057, "Socket is not connected"},
    {10058, "Can't send after socket shutdown"},
    {10059, "Too many references: can't splice"},
    {10060, "Connection timed out"},
    {10061, "Connection refused"},
    {10062, "Too many levels of symbolic links"},
    {10063, "File name too long"},
    {10064, "Host is down"},
    {10065, "No route to host"},
    {10066, "Directory not empty"},
    {10067, "Too many processes"},
    {10068, "Too many users"},
    {10069, "Disc quota exceeded"},
    {10070, "Stale NFS file handle"},
    {10071, "Too many levels of remote in path"},
    {10091, "Network sub-system is unusable"},
    {10092, "WinSock DLL cannot support this application"},
    {10093, "WinSock not initialized"},
    {11001, "Host not found"},
    {11002, "Non-authoritative host not found"},
    {11003, "Non-recoverable error"},
    {11004, ""},
};

// errno values and the Windows Sockets codes that stand for them (the BSD names agree).
constexpr std::pair<int, int> kErrnoCodes[] = {
    {EINTR, 10004},           {EBADF, 10009},           {EACCES, 10013},
    {EPERM, 10013},           {EFAULT, 10014},          {EINVAL, 10022},
    {EMFILE, 10024},          {EAGAIN, 10035},          {EINPROGRESS, 10036},
    {EALREADY, 10037},        {ENOTSOCK, 10038},        {EDESTADDRREQ, 10039},
    {EMSGSIZE, 10040},        {EPROTOTYPE, 10041},      {ENOPROTOOPT, 10042},
    {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045},
    {EPFNOSUPPORT, 10046},    {EAFNOSUPPORT, 10047},    {EADDRINUSE, 10048},
    {EADDRNOTAVAIL, 10049},   {ENETDOWN, 10050},        {ENETUNREACH, 10051},
    {ENETRESET, 10052},       {ECONNABORTED, 10053},    {ECONNRESET, 10054},
    {ENOBUFS, 10055},         {EISCONN, 10056},         {ENOTCONN, 10057},
    {ESHUTDOWN, 10058},       {ETOOMANYREFS, 10059},    {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061},    {ELOOP, 10062},           {ENAMETOOLONG, 10063},
    {EHOSTDOWN, 10064},       {EHOSTUNREACH, 10065},    {ENOTEMPTY, 10066},
    {EUSERS, 10068},          {EDQUOT, 10069},          {ESTALE, 10070},
    {EREMOTE, 10071},
};

}  // namespace

// Code 0 has an entry of its own, "No Error"; the fallback is for codes missing from the table.
std::string WSAErrorText(int code) {
    for (const auto& entry : kTexts) {
        if (entry.code == code) {
            return entry.text;
        }
    }
    return "Not a WinSock error";
}

// EACCES and EPERM both give 10013, so a code cannot always be turned back into one errno value.
// On Linux EWOULDBLOCK equals EAGAIN, and one entry serves both.
int wsaErrorFromErrno(int error) {
    for (const auto& [value, code] : kErrnoCodes) {
        if (value == error) {
            return code;
        }
    }
    // An errno of 0 ends here too, so the result does not tell "no error" from "no matching code".
    return 0;
}

// Takes the return value of getaddrinfo, not an errno value.
int wsaErrorFromAddrInfo(int result) {
    switch (result) {
        case EAI_NONAME:
            return 11001;
        case EAI_AGAIN:
            return 11002;
        case EAI_FAIL:
            return 11003;
        case EAI_NODATA:
            return 11004;
        case EAI_SYSTEM:
            // For EAI_SYSTEM the cause is in errno, so this function must be called before another
            // call can overwrite it.
            return wsaErrorFromErrno(errno);
        default:
            // Success and results without a case, such as EAI_MEMORY, both give 0; the caller must
            // check for success itself.
            return 0;
    }
}

// EADDRINUSE becomes 10048 and then "Address already in use", so a failed Bind of the UDP socket
// reports "Bind: Address already in use".
std::string socketErrorText(int error) {
    const int code = wsaErrorFromErrno(error);
    // An errno without a code, such as ENOMEM, gets the text of strerror, copied into the returned
    // string at once because a later strerror call may overwrite its buffer.
    return code != 0 ? WSAErrorText(code) : std::strerror(error);
}

}  // namespace korvane
