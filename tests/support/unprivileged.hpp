// For tests of what a user without root sees.
#pragma once

#include <grp.h>
#include <unistd.h>

namespace ombrel::testing {

// Gives up root for the "nobody" user and group (nothing to do for anyone else); false when
// that failed. For a child process only: there is no way back.
inline bool becomeUnprivileged() {
    if (geteuid() != 0) return true;
    return setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0;
}

} // namespace ombrel::testing
