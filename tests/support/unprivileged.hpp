// For tests of what a user without root sees.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ombrel::testing {

// Gives up root for the "nobody" user and group (nothing to do for anyone else); false when
// that failed. For a child process only: there is no way back.
inline bool becomeUnprivileged() {
    if (geteuid() != 0) return true;
    return setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0;
}

// Whether a child can give up root as becomeUnprivileged() does: a container may keep root from
// switching user. Asked in a child of its own, so that this process stays as it is.
inline bool canBecomeUnprivileged() {
    if (geteuid() != 0) return true;
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) _exit(becomeUnprivileged() ? 0 : 1);
    int status = 0;
    if (waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace ombrel::testing
