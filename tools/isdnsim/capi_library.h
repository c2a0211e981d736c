#pragma once
// The Linux CAPI library's own message coder, which the simulator speaks through, loaded at
// run time: a program that loads the library takes the library's machine-wide lock at once,
// and hangs when a killed CAPI program left that lock taken. The simulator loads it only when
// it starts serving (not for --help or --send), after the lock was checked.

#include <capi20.h>

namespace isdnsim {

struct CapiLibrary {
    unsigned (*cmsg_header)(_cmsg* cmsg, unsigned applId, _cbyte command, _cbyte subcommand,
                            _cword messageNumber, _cdword address) = nullptr;
    unsigned (*message2cmsg)(_cmsg* cmsg, unsigned char* message) = nullptr;
    unsigned (*cmsg2message)(_cmsg* cmsg, unsigned char* message) = nullptr;
    char* (*message2str)(unsigned char* message) = nullptr;
    char* (*cmd2str)(_cbyte command, _cbyte subcommand) = nullptr;
    char* (*info2str)(_cword info) = nullptr;
};

// The library's coder, loaded on the first call. Throws std::runtime_error with what went
// wrong (the library's lock is stuck, the library or an entry is missing).
const CapiLibrary& capiLibrary();

}  // namespace isdnsim
