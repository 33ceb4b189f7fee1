// A write that fails part-way, as on a full disk: work runs in a child process whose
// files may not grow past a limit. With SIGXFSZ ignored the write past it fails with
// EFBIG instead of ending the process; this needs no root and no special file system.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

// The child's exit code: 0 when work returned true, 1 when false, 2 when it threw;
// a signal's number plus 128 when the child was killed.
inline int RunWithFileSizeLimit(rlim_t limitBytes, const std::function<bool()>& work) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{limitBytes, limitBytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    int code = 2;
    try {
      code = work() ? 0 : 1;
    } catch (...) {
    }
    ::_exit(code);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// True when work throws (the write was refused), false when it returned.
template <class Work>
bool Throws(Work work) {
  try {
    work();
  } catch (...) {
    return true;
  }
  return false;
}
