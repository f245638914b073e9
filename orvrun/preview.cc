// Showing what a run would change, changing nothing.
//
// The preview is the plug-in's own result, not a second implementation of
// its rules. blurbo and sweepo write no paths into what they write, so
// each runs for real on a private copy of the file it edits. pmovion's
// result names the real bases, so its own pass works out its plan and the
// new configuration here, and stops before it would touch a file.
#include <cstdio>

#include "kernel/host_platform.h"
#include "kernel/line_path.h"
#include "kernel/platform.h"
#include "kernel/plugins.h"
#include "orvrun/job.h"
#include "orvrun/node_files.h"
#include "orvrun/outcome.h"
#include "orvrun/traits.h"
#include "orvrun/unified_diff.h"
#include "pmovion/rename_pass.h"

namespace orvrun {
namespace {

void Print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

int PreviewRenames(const Job& job) {
  TakeOverParams(job);
  pmovion::Preview preview;
  std::vector<std::string> before;
  int error = pmovion::PreviewRenamePass(&preview);
  if (error == 0) error = ReadLines(job.edited, &before);
  if (error != 0) {
    Complain("pmovion: cannot open the Squish configuration " +
             (job.edited.empty() ? std::string("(no --config given)")
                                 : NativeForm(job.edited)) +
             ": " + platform::ErrorText(error));
    return kConfigurationNotOpened;
  }
  const std::string name = NativeForm(job.edited);
  if (preview.mendsFirst)
    Print("Note: a journal of a stopped run stands beside " + name +
          ": a run would first mend the bases it left. This preview shows "
          "the bases as they stand now.\n\n");
  const std::string diff =
      UnifiedDiff(before, preview.lines, name, name + " (after pmovion)");
  Print(diff.empty() ? "The configuration would not change.\n" : diff);
  if (!preview.console.empty()) {
    Print("\npmovion would print:\n");
    for (const std::string& line : preview.console) Print("  " + line + "\n");
  }
  if (preview.renames.empty()) {
    Print("\nNo message base file would be renamed.\n");
    return kCompleted;
  }
  Print("\nMessage base files it would rename:\n");
  for (const pmovion::FileRename& rename : preview.renames)
    Print("  " + NativeForm(rename.from) + " -> " + NativeForm(rename.to) +
          "\n");
  return kCompleted;
}

// Copies into the scratch directory `dir` what the plug-in reads: the file
// it edits (as `copy`), blurbo's description list, and a parameter file
// that names the copy. 0 or the error number.
int CopyTheNodeIn(const Job& job, const std::string& dir,
                  const std::string& copy) {
  std::string bytes;
  int error = ReadWholeFile(job.edited, &bytes);
  if (error == 0) error = WriteWholeFile(copy, bytes);
  std::string list = job.list;
  const std::string ownList = line_path::JoinPath(job.workdir, "blurbor.dsc");
  if (list.empty() && Stands(ownList)) list = ownList;
  if (error == 0 && TraitsOf(*job.plugin).takesList && !list.empty()) {
    error = ReadWholeFile(list, &bytes);
    if (error == 0)
      error = WriteWholeFile(line_path::JoinPath(dir, "blurbor.dsc"), bytes);
  }
  if (error == 0)
    error = WriteParameterFile(
        line_path::JoinPath(dir, std::string(job.plugin->stem) + ".dat"), job,
        copy);
  return error;
}

// Runs the plug-in in `dir` and judges how it ended; a run that did not
// complete prints what the plug-in said, which tells why.
Outcome RunOnTheCopy(const Job& job, const std::string& dir) {
  const std::string console = line_path::JoinPath(dir, "console.txt");
  RunEnd run;
  if (int failed = platform::RunProgram(job.program, {"Exec"}, dir, false,
                                        console, &run.end)) {
    Complain("orvrun: cannot start " + job.program + ": " +
             platform::ErrorText(failed));
    return {kHostFailed, ""};
  }
  run.markerStands =
      ReadWholeFile(
          line_path::JoinPath(dir, std::string(job.plugin->stem) + ".End"),
          &run.marker) == 0;
  run.before = run.after = StateOf(job.edited);
  Outcome outcome = JudgeOutcome(job, run);
  if (outcome.status != kCompleted) {
    std::string said;
    ReadWholeFile(console, &said);
    Print(said);
    Complain(outcome.message + " (in the preview; nothing was changed)");
  }
  return outcome;
}

// Shows how the copy differs from the file it was copied from.
int ShowTheDifference(const Job& job, const std::string& copy) {
  std::vector<std::string> before;
  std::vector<std::string> after;
  int error = ReadLines(job.edited, &before);
  if (error == 0) error = ReadLines(copy, &after);
  if (error != 0) {
    Complain("orvrun: cannot read the preview: " + platform::ErrorText(error));
    return kHostFailed;
  }
  const std::string name = NativeForm(job.edited);
  const std::string diff = UnifiedDiff(
      before, after, name, name + " (after " + job.plugin->name + ")");
  Print(diff.empty() ? "The " + std::string(job.plugin->editedWhat) +
                           " would not change.\n"
                     : diff);
  return kCompleted;
}

// Runs the plug-in in a private scratch directory on a copy of the file it
// edits, and shows the difference the run made to the copy.
int PreviewOnACopy(const Job& job) {
  if (job.edited.empty()) {
    Complain(std::string("orvrun: --dry-run needs the ") +
             job.plugin->editedWhat + " (" + job.plugin->editedOption + ")");
    return kUsage;
  }
  std::string scratch;
  if (int error = platform::MakeTemporaryDirectory(&scratch)) {
    Complain("orvrun: cannot make a scratch directory: " +
             platform::ErrorText(error));
    return kHostFailed;
  }
  const std::string dir = PluginForm(scratch);
  const std::string copy =
      line_path::JoinPath(dir, line_path::FileName(job.edited));
  if (int error = CopyTheNodeIn(job, dir, copy)) {
    Complain("orvrun: cannot copy " + NativeForm(job.edited) +
             " for the preview: " + platform::ErrorText(error));
    RemoveScratch(scratch);
    return kHostFailed;
  }
  const Outcome outcome = RunOnTheCopy(job, dir);
  // The difference is read before the scratch directory goes.
  const int status = outcome.status == kCompleted ? ShowTheDifference(job, copy)
                                                  : outcome.status;
  RemoveScratch(scratch);
  return status;
}

}  // namespace

int PreviewJob(const Job& job) {
  if (TraitsOf(*job.plugin).movesBases) return PreviewRenames(job);
  return PreviewOnACopy(job);
}

}  // namespace orvrun
