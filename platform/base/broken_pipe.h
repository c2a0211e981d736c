#pragma once
// A write to a socket or pipe whose reader has gone raises SIGPIPE, which ends a program
// without a word and without saving. The Linux CAPI library writes to the socket of a remote
// CAPI (the simulator, a CAPI host) that way: every Korvane program that talks to CAPI or
// through sockets ignores the signal, so that such a write fails with EPIPE instead and the
// program handles it.

namespace korvane::platform {

// Ignores SIGPIPE for the whole process (call it first in main).
void ignoreBrokenPipe();

}  // namespace korvane::platform
