// Judging how a run ended.
#include "orvrun/outcome.h"

#include "kernel/line_path.h"
#include "orvrun/backups.h"
#include "orvrun/traits.h"
#include "pmovion/journal.h"

namespace orvrun {
namespace {

std::string EditedPath(const Job& job) { return NativeForm(job.edited); }

// Why the file cannot move, and what the sysop can do about it.
std::string WhyStuck(int error) {
  if (error == platform::ReadOnlyError())
    return "is read-only (clear its read-only attribute)";
  if (error == platform::HeldOpenError())
    return "is held open by another program";
  return "cannot be moved: " + platform::ErrorText(error);
}

// What became of the edited file, for a run that failed.
std::string WhatBecameOfTheFile(const Job& job, const RunEnd& run) {
  const FileState& before = run.before;
  const FileState& after = run.after;
  const std::string what = std::string("the ") + job.plugin->editedWhat;
  std::string said;
  if (job.edited.empty()) return "";
  if (!before.stands && !after.stands)
    said = what + " could not be read";
  else if (before == after)
    said = what + " is unchanged";
  else if (!after.stands)
    said = what + " " + EditedPath(job) + " is missing";
  else
    said = what + " " + EditedPath(job) +
           " was replaced; the old one is kept beside it";
  // pmovion's journal stays where a base could not be settled.
  if (!TraitsOf(*job.plugin).movesBases ||
      !Stands(pmovion::journal::PathFor(job.edited)))
    return "; " + said;
  said += "; " + line_path::FileName(pmovion::journal::PathFor(job.edited)) +
          " stays for the next run to mend the bases";
  // The next run fails the same way until the sysop sees to that file.
  if (!run.stuckFile.empty())
    said += ": " + NativeForm(run.stuckFile) + " " + WhyStuck(run.stuckError);
  return "; " + said;
}

// The value of a parameter as a message shows it, or which option would
// have given it.
std::string Named(const Job& job, const std::string& key,
                  const std::string& option) {
  if (key == job.plugin->editedKey && !job.edited.empty())
    return EditedPath(job);
  for (const auto& [k, value] : job.params)
    if (k == key && !value.empty()) return NativeForm(value);
  return "(no " + option + " given)";
}

std::string ParameterFile(const Job& job) {
  return NativeForm(
      line_path::JoinPath(job.workdir, std::string(job.plugin->stem) + ".dat"));
}

}  // namespace

Outcome JudgeOutcome(const Job& job, const RunEnd& run) {
  const std::string name = job.plugin->name;
  const std::string became = WhatBecameOfTheFile(job, run);
  const platform::ProgramEnd& end = run.end;
  if (end.signaled)
    return {kEndedAtOnce,
            name + ": killed by signal " + std::to_string(end.code) + became};
  if (end.code == 101)
    return {kFailedWithoutCode, name + ": ended by an I/O error" + became};
  // Not a disk's fault, so that no sysop goes looking for one.
  if (end.code != 100 && run.allBackupNamesTaken)
    return {kEndedAtOnce,
            name + ": every backup name is taken: all 36 of " +
                BackupPattern(*job.plugin, job.edited) +
                " stand; remove old ones, or run with --keep-backups N" +
                became};
  // A plug-in ends with 0 only when it was not told to run: not the
  // program orvrun takes it for, since orvrun always passes Exec.
  if (end.code == 0)
    return {kEndedAtOnce, name +
                              ": ended with exit code 0 without running, "
                              "as a plug-in does that is not given Exec "
                              "(is " +
                              job.program + " this plug-in?)" + became};
  if (end.code != 100)
    return {kEndedAtOnce, name + ": ended by an I/O error (exit code " +
                              std::to_string(end.code) + ")" + became};
  if (!run.markerStands)
    return {kFailedWithoutCode, name + ": left no completion marker" + became};
  const std::string& marker = run.marker;
  if (marker == "00") return {kCompleted, ""};
  if (marker == "01")
    return {kConfigurationNotOpened,
            name + ": cannot open the Squish configuration " +
                Named(job, "SquishPath", "--config") + " (01)"};
  if (marker == "03")
    return {kParametersNotOpened, name + ": cannot open the parameter file " +
                                      ParameterFile(job) + " (03)"};
  if (marker == "04" && !run.otherFileLine.empty())
    return {kLeftAlone,
            name + ": left the " + job.plugin->editedWhat + " " +
                EditedPath(job) + " alone: the Squish configuration " +
                Named(job, "SquishPath", "--config") +
                " takes areas from another file (" + run.otherFileLine +
                "), whose areas it cannot see (04)"};
  if (marker == "04" && TraitsOf(*job.plugin).editsAreaInclude)
    return {kLeftAlone,
            name + ": cannot open the include file " +
                Named(job, job.plugin->editedKey, job.plugin->editedOption) +
                ", or must leave it alone: it may not be replaced, or another "
                "run held it too long (04)"};
  if (marker == "04")
    return {kLeftAlone,
            name + ": left the configuration " + EditedPath(job) +
                " alone: its temporary file cannot be made beside it, it may "
                "not be replaced, or another run held it too long (04)"};
  if (marker == "05")
    return {kListNotOpened,
            name + ": cannot open the description list " +
                NativeForm(line_path::JoinPath(job.workdir, "blurbor.dsc")) +
                " (05)"};
  return {kFailedWithoutCode,
          name + ": reported the unknown result '" + marker + "'" + became};
}

}  // namespace orvrun
