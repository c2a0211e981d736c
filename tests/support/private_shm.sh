#!/bin/sh
# Runs a test program with a /dev/shm of its own: a mount namespace with a fresh tmpfs over
# /dev/shm, so that the Linux CAPI library's lock and shared memory, which the program and the
# CAPI programs it starts use, are nobody else's: a lock that a killed program leaves taken
# (by accident or on purpose) stalls no other test and no other user of the machine. Root
# makes the namespace itself, another user in a user namespace of its own. Where neither is
# permitted the program runs as it is with KORVANE_PRIVATE_SHM=0, and the tests that need
# the private folder skip with a message.
# Usage: private_shm.sh PROGRAM [ARGUMENT...]
if [ "${KORVANE_PRIVATE_SHM_STEP:-}" = mount ]; then
    unset KORVANE_PRIVATE_SHM_STEP
    mount -t tmpfs -o mode=1777 korvane-test-shm /dev/shm || exit 1
    KORVANE_PRIVATE_SHM=1 exec "$@"
fi
for how in "-m" "-r -m"; do
    # shellcheck disable=SC2086
    if unshare $how --propagation private true 2>/dev/null; then
        KORVANE_PRIVATE_SHM_STEP=mount exec unshare $how --propagation private "$0" "$@"
    fi
done
KORVANE_PRIVATE_SHM=0 exec "$@"
