// File permissions that bind the test even when it runs as root: for its lifetime the
// calling thread gives up the capabilities that let root read, write and search whatever
// the permissions say (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER), and takes them
// back at its end. A folder made read-only then refuses root's writes as it refuses a user's.
// Capabilities belong to a thread: other threads of the test keep theirs.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <stdexcept>

namespace korvane::testing {

class PermissionChecks {
  public:
    PermissionChecks() {
        if (::syscall(SYS_capget, &header_, saved_) != 0) {
            throw std::runtime_error("capget failed");
        }
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
            reduced[capability / 32].effective &= ~(1u << (capability % 32));
        }
        if (::syscall(SYS_capset, &header_, reduced) != 0) {
            throw std::runtime_error("capset failed");
        }
    }
    ~PermissionChecks() { ::syscall(SYS_capset, &header_, saved_); }
    PermissionChecks(const PermissionChecks&) = delete;
    PermissionChecks& operator=(const PermissionChecks&) = delete;

  private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
};

}  // namespace korvane::testing
