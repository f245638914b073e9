// Judging how a run ended.
#include "orvrun/outcome.h"

#include <cstring>

namespace orvrun {
namespace {

std::string FileName(const Job& job) { return NativeForm(job.edited); }

// What became of the edited file, for a run that failed.
std::string WhatBecameOfTheFile(const Job& job, const FileState& before,
                                const FileState& after) {
  const std::string what = std::string("the ") + job.plugin->editedWhat;
  std::string said;
  if (job.edited.empty()) return "";
  if (!before.stands && !after.stands) said = what + " could not be read";
  else if (before == after) said = what + " is unchanged";
  else if (!after.stands) said = what + " " + FileName(job) + " is missing";
  else said = what + " " + FileName(job) + " was replaced; the old one is kept beside it";
  // pmovion's journal stays where a base could not be settled.
  if (std::strcmp(job.plugin->name, "pmovion") == 0) {
    if (Stands(Beside(job.edited, "pmovion.jnl")))
      said += "; pmovion.jnl stays for the next run to mend the bases";
  }
  return "; " + said;
}

std::string ParameterFile(const Job& job) {
  return NativeForm(Join(job.workdir, std::string(job.plugin->stem) + ".dat"));
}

}  // namespace

Outcome JudgeOutcome(const Job& job, const platform::ProgramEnd& end,
                     bool markerStands, const std::string& marker,
                     const FileState& before, const FileState& after) {
  const std::string name = job.plugin->name;
  const std::string became = WhatBecameOfTheFile(job, before, after);
  if (end.signaled)
    return {kEndedAtOnce,
            name + ": killed by signal " + std::to_string(end.code) + became};
  if (end.code == 101)
    return {kFailedWithoutCode, name + ": ended by an I/O error" + became};
  if (end.code != 100)
    return {kEndedAtOnce, name + ": ended by an I/O error (exit code " +
                              std::to_string(end.code) + ")" + became};
  if (!markerStands)
    return {kFailedWithoutCode, name + ": left no completion marker" + became};
  if (marker == "00") return {kCompleted, ""};
  std::string squish;
  for (const auto& [key, value] : job.params)
    if (key == "SquishPath") squish = NativeForm(value);
  if (marker == "01")
    return {kConfigurationNotOpened,
            name + ": cannot open the Squish configuration " +
                (squish.empty() ? "(no SquishPath given)" : squish) + " (01)"};
  if (marker == "03")
    return {kParametersNotOpened,
            name + ": cannot open the parameter file " + ParameterFile(job) +
                " (03)"};
  if (marker == "04" && name == "sweepo")
    return {kLeftAlone,
            name + ": cannot open the include file " +
                (job.edited.empty() ? "(no Edit1 given)" : FileName(job)) +
                ", or must leave it alone: it may not be replaced, or another "
                "run held it too long (04)"};
  if (marker == "04")
    return {kLeftAlone,
            name + ": left the configuration " + FileName(job) +
                " alone: its temporary file cannot be made beside it, it may "
                "not be replaced, or another run held it too long (04)"};
  if (marker == "05")
    return {kListNotOpened,
            name + ": cannot open the description list " +
                NativeForm(Join(job.workdir, "blurbor.dsc")) + " (05)"};
  return {kFailedWithoutCode,
          name + ": reported the unknown result '" + marker + "'" + became};
}

}  // namespace orvrun
