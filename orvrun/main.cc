// orvrun: runs an Orvane plug-in from a shell, playing the host's part of
// the hand-off and no more; previews a run, and undoes the last one.
#include <cstdio>
#include <string>
#include <vector>

#include "kernel/platform.h"
#include "orvrun/job.h"
#include "orvrun/options.h"

#ifndef ORVRUN_VERSION
#define ORVRUN_VERSION "unknown"
#endif

namespace {

// A log that did not get orvrun's words must not be told all went well.
int CheckedOutput(int status) {
  const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0 ||
                      std::fflush(stderr) != 0 || std::ferror(stderr) != 0;
  if (!failed || status != orvrun::kCompleted) return status;
  std::fputs("orvrun: could not write its output\n", stderr);
  std::fflush(stderr);
  return orvrun::kOutputFailed;
}

int Run(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  orvrun::Invocation invocation;
  std::string error;
  if (!orvrun::ParseArguments(args, &invocation, &error)) {
    std::fprintf(stderr, "orvrun: %s\n%s\n", error.c_str(),
                 orvrun::UsageLine().c_str());
    return orvrun::kUsage;
  }
  if (invocation.help) {
    std::fputs(orvrun::HelpText(ORVRUN_VERSION).c_str(), stdout);
    return orvrun::kCompleted;
  }
  if (invocation.version) {
    std::printf("orvrun %s\n", ORVRUN_VERSION);
    return orvrun::kCompleted;
  }
  orvrun::Job job;
  int status = 0;
  if (!orvrun::PrepareJob(invocation, &job, &error, &status)) {
    std::fprintf(stderr, "orvrun: %s\n", error.c_str());
    if (status == orvrun::kUsage)
      std::fprintf(stderr, "%s\n", orvrun::UsageLine().c_str());
    return status;
  }
  if (invocation.dryRun) return orvrun::PreviewJob(job);
  if (invocation.undo) return orvrun::UndoJob(job);
  return orvrun::RunJob(job);
}

}  // namespace

int main(int argc, char** argv) {
  platform::PrepareProcess();
  return CheckedOutput(Run(argc, argv));
}
