// Showing what a run would change, changing nothing.
//
// The preview is the plug-in's own result, not a second implementation of
// its rules. blurbo and sweepo write no paths into what they write, so
// each runs for real on a private copy of the file it edits. pmovion's
// result names the real bases, so its own pass works out its plan and the
// new configuration here, and stops before it would touch a file.
#include <cstdio>

#include "kernel/platform.h"
#include "kernel/plugins.h"
#include "orvrun/job.h"
#include "orvrun/node_files.h"
#include "orvrun/outcome.h"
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
  const std::string copy = Join(dir, BaseName(job.edited));
  std::string bytes;
  int error = ReadWholeFile(job.edited, &bytes);
  if (error == 0) error = WriteWholeFile(copy, bytes);
  std::string list = job.list;
  const std::string ownList = Join(job.workdir, "blurbor.dsc");
  if (list.empty() && Stands(ownList)) list = ownList;
  if (error == 0 && job.plugin == &plugins::kBlurbo && !list.empty()) {
    error = ReadWholeFile(list, &bytes);
    if (error == 0) error = WriteWholeFile(Join(dir, "blurbor.dsc"), bytes);
  }
  if (error == 0)
    error = WriteParameterFile(
        Join(dir, std::string(job.plugin->stem) + ".dat"), job, copy);
  if (error != 0) {
    Complain("orvrun: cannot copy " + NativeForm(job.edited) +
             " for the preview: " + platform::ErrorText(error));
    RemoveScratch(scratch);
    return kHostFailed;
  }
  const std::string console = Join(dir, "console.txt");
  platform::ProgramEnd end;
  if (int failed = platform::RunProgram(job.program, {"Exec"}, dir, false,
                                        console, &end)) {
    Complain("orvrun: cannot start " + job.program + ": " +
             platform::ErrorText(failed));
    RemoveScratch(scratch);
    return kHostFailed;
  }
  std::string marker;
  const bool markerStands =
      ReadWholeFile(Join(dir, std::string(job.plugin->stem) + ".End"),
                    &marker) == 0;
  RunEnd run;
  run.end = end;
  run.markerStands = markerStands;
  run.marker = marker;
  run.before = run.after = StateOf(job.edited);
  Outcome outcome = JudgeOutcome(job, run);
  if (outcome.status != kCompleted) {
    // What the plug-in said tells why.
    std::string said;
    ReadWholeFile(console, &said);
    Print(said);
    Complain(outcome.message + " (in the preview; nothing was changed)");
    RemoveScratch(scratch);
    return outcome.status;
  }
  std::vector<std::string> before;
  std::vector<std::string> after;
  error = ReadLines(job.edited, &before);
  if (error == 0) error = ReadLines(copy, &after);
  RemoveScratch(scratch);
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

}  // namespace

int PreviewJob(const Job& job) {
  if (job.plugin == &plugins::kPmovion) return PreviewRenames(job);
  return PreviewOnACopy(job);
}

}  // namespace orvrun
