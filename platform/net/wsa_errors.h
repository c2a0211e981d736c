// The socket layer's error texts by Windows Sockets error code, and the mapping of the C
// library's errno values (and getaddrinfo results) onto those codes, so that the socket
// layer reports the same texts on this system.
#pragma once

#include <string>

namespace korvane {

inline constexpr int WSAECONNRESET = 10054;
inline constexpr int WSAECONNREFUSED = 10061;
inline constexpr int WSAHOST_NOT_FOUND = 11001;

// The text of a Windows Sockets error code: 0 "No Error", 11004 an empty text, any code
// not in the table "Not a WinSock error".
std::string WSAErrorText(int code);

// The Windows Sockets code of an errno value; 0 when it has none.
int wsaErrorFromErrno(int error);
// The Windows Sockets code of a getaddrinfo result (EAI_*); 0 when it has none.
int wsaErrorFromAddrInfo(int result);

// The text of an errno value: the Windows Sockets text when the value has a code, else the
// system's own text.
std::string socketErrorText(int error);

}  // namespace korvane
