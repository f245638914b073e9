// How a plug-in's run ended, in words and as orvrun's exit status, from its
// exit code, its completion marker and the edited file before and after.
#ifndef ORVANE_ORVRUN_OUTCOME_H
#define ORVANE_ORVRUN_OUTCOME_H

#include <string>

#include "kernel/host_platform.h"
#include "orvrun/job.h"
#include "orvrun/node_files.h"

namespace orvrun {

// What orvrun saw of one run of a plug-in.
struct RunEnd {
  platform::ProgramEnd end;
  bool markerStands = false;
  std::string marker;
  FileState before;  // the edited file around the run
  FileState after;
  bool allBackupNamesTaken = false;  // every one of the 36 stood afterwards
  std::string otherFileLine;         // sweepo: a configuration line that takes
                                     // areas from another file, with its number
  std::string stuckFile;             // pmovion: a file its kept journal names
                                     // that cannot be moved now, as the journal
                                     // writes it; empty when none
  int stuckError = 0;                // why: platform::CheckMovable's error
};

struct Outcome {
  int status = kCompleted;
  std::string message;  // one line for standard error; empty for success
};

// A message says the file is unchanged only when `before` and `after` agree.
Outcome JudgeOutcome(const Job& job, const RunEnd& run);

}  // namespace orvrun

#endif  // ORVANE_ORVRUN_OUTCOME_H
