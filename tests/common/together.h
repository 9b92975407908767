#pragma once
// Several processes doing one thing at the same moment, as two programs of
// one user do: each child runs `child(k)` once every child is forked, and
// its result is its exit status.

#include <vector>

#include <sys/wait.h>
#include <unistd.h>

// Forks `count` children that start together; `child(k)` (k = 0..count-1)
// gives true for success. True when every child was forked and succeeded.
template <class TChild> bool RunTogether(int count, TChild child) {
    int start[2];
    if (::pipe(start) != 0) return false;
    std::vector<pid_t> children;
    bool forked = true;
    for (int k = 0; k < count && forked; ++k) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(start[1]);
            char go;
            (void)::read(start[0], &go, 1); // returns when the parent closes its end
            ::_exit(child(k) ? 0 : 1);
        }
        if (pid < 0)
            forked = false;
        else
            children.push_back(pid);
    }
    ::close(start[0]);
    ::close(start[1]); // every child's read returns now
    bool all = forked;
    for (const pid_t pid : children) {
        int status = 0;
        all = ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
              all;
    }
    return all;
}
