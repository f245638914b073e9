// How a plug-in's run ended, in words and as orvrun's exit status, from its
// exit code, its completion marker and the edited file before and after.
#ifndef ORVANE_ORVRUN_OUTCOME_H
#define ORVANE_ORVRUN_OUTCOME_H

#include <string>

#include "kernel/platform.h"
#include "orvrun/job.h"
#include "orvrun/node_files.h"

namespace orvrun {

struct Outcome {
  int status = kCompleted;
  std::string message;  // one line for standard error; empty for success
};

// `before` and `after` are the edited file's states around the run; a
// message says the file is unchanged only when the two agree.
Outcome JudgeOutcome(const Job& job, const platform::ProgramEnd& end,
                     bool markerStands, const std::string& marker,
                     const FileState& before, const FileState& after);

}  // namespace orvrun

#endif  // ORVANE_ORVRUN_OUTCOME_H
