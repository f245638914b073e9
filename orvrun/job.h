// One run of orvrun, made ready from its command line: which program to
// start where, with which parameter file, and the three things it can do
// with them: hand the run over, preview it, or undo the last one.
#ifndef ORVANE_ORVRUN_JOB_H
#define ORVANE_ORVRUN_JOB_H

#include <string>
#include <utility>
#include <vector>

#include "orvrun/options.h"

namespace orvrun {

// orvrun's exit statuses; the help's EXIT STATUS lists them.
enum ExitStatus {
  kCompleted = 0,
  kConfigurationNotOpened = 1,
  kUsage = 2,
  kParametersNotOpened = 3,
  kLeftAlone = 4,
  kListNotOpened = 5,
  kFailedWithoutCode = 6,
  kEndedAtOnce = 7,
  kHostFailed = 8,
  kOutputFailed = 9,
};

// How long a run waits for another orvrun that holds the same working
// directory's parameter file.
constexpr int kParameterLockSeconds = 60;

struct Job {
  const PluginInfo* plugin = nullptr;
  std::string program;  // the plug-in program, as the system writes it
  std::string workdir;  // where it runs; paths from here on as the plug-ins
                        // take them
  std::vector<std::pair<std::string, std::string>> params;  // ready to write
  std::string edited;  // the file it edits, links followed; empty: not named
  std::string list;    // blurbo: the description list to copy in, or empty
  Input input = Input::kNone;
  bool keep = false;
  int keepBackups = 0;  // keep this many backups after the run; 0: all
  bool quiet = false;   // the plug-in's console only when the run failed
};

// Makes the job from the command line: absolute paths in the plug-ins'
// form, the values checked against what the parameter file lets through,
// the plug-in program found. False with a message (no "orvrun: " before
// it) and the status to exit with.
bool PrepareJob(const Invocation& invocation, Job* job, std::string* error,
                int* status);

// Hands the run over as the host does and reports how it ended.
int RunJob(const Job& job);

// Shows what a run would change, changing nothing.
int PreviewJob(const Job& job);

// Puts back what the last run through orvrun on the edited file changed.
int UndoJob(const Job& job);

// --- Shared by the three. ---

// Writes the parameter file `path` with the job's parameters; 0 or the
// error number.
int WriteParameterFile(const std::string& path, const Job& job,
                       const std::string& edited);

// Makes the job's parameters the process's own, as the plug-in reads them,
// for the pass code orvrun runs itself (pmovion's plan).
void TakeOverParams(const Job& job);

// Prints a message of orvrun's own on standard error.
void Complain(const std::string& message);

}  // namespace orvrun

#endif  // ORVANE_ORVRUN_JOB_H
