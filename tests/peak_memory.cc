// A launcher for the end-to-end runner: runs a program as its own child
// and reports the most memory that child held resident.
//
// The runner cannot ask the system itself: Linux carries a process's peak
// across exec, so a program forked from the big test process and measured
// directly would report the test's memory. This launcher is small when it
// forks, so the figure is the program's own.
//
// Usage: peak_memory REPORT PROGRAM [ARG ...]
// Writes the child's peak resident set size in KB (ru_maxrss) to REPORT and
// exits with the child's exit code, or ends by the signal that ended it;
// 125 when the launcher itself cannot run it.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) return 125;
  // An alarm the runner set stays with this process across exec, but a
  // fork does not inherit it: the child takes what is left of it.
  const unsigned alarmLeft = ::alarm(0);
  const pid_t pid = ::fork();
  if (pid < 0) return 125;
  if (pid == 0) {
    ::alarm(alarmLeft);
    ::execv(argv[2], argv + 2);
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (::wait4(pid, &status, 0, &usage) != pid) return 125;
  std::FILE* report = std::fopen(argv[1], "w");
  if (report == nullptr) return 125;
  std::fprintf(report, "%ld\n", usage.ru_maxrss);
  if (std::fclose(report) != 0) return 125;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  std::signal(WTERMSIG(status), SIG_DFL);
  std::raise(WTERMSIG(status));
  return 125;
}
