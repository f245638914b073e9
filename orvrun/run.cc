// Handing a run over as the host does, and saying how it ended.
#include <cstdio>

#include "kernel/host_platform.h"
#include "kernel/line_path.h"
#include "kernel/platform.h"
#include "kernel/plugins.h"
#include "kernel/safe_edit.h"
#include "orvrun/backups.h"
#include "orvrun/job.h"
#include "orvrun/node_files.h"
#include "orvrun/outcome.h"
#include "orvrun/run_record.h"
#include "orvrun/summary.h"
#include "orvrun/traits.h"
#include "orvrun/undo_record.h"
#include "pmovion/journal.h"
#include "pmovion/rename_pass.h"
#include "sweepo/include_pass.h"

namespace orvrun {
namespace {

// What the run must clean up after itself.
struct HandOff {
  std::string parameters;  // the parameter file, locked while the run goes
  std::string marker;
  std::string listCopy;  // the list copied in, when orvrun copied it
  platform::Handle lock = platform::kNoHandle;
};

void CleanUp(const HandOff& handOff, bool keep) {
  if (!keep) {
    platform::Delete(handOff.parameters);
    platform::Delete(handOff.marker);
    if (!handOff.listCopy.empty()) platform::Delete(handOff.listCopy);
  }
  if (handOff.lock != platform::kNoHandle) platform::Unlock(handOff.lock);
}

// Copies the description list in as the plug-in expects it, unless the
// working directory's own list is that very file. A list of the sysop's
// own standing there is never overwritten.
bool CopyListIn(const Job& job, HandOff* handOff) {
  if (job.list.empty()) return true;
  const std::string dest = line_path::JoinPath(job.workdir, "blurbor.dsc");
  platform::FileInfo standing;
  platform::FileInfo given;
  if (platform::InspectPath(dest, &standing) == 0) {
    if (platform::InspectPath(job.list, &given) == 0 &&
        platform::SameFile(standing, given))
      return true;
    Complain("orvrun: " + NativeForm(dest) +
             " stands already; orvrun does not overwrite it with " +
             NativeForm(job.list) + ": use --workdir, or leave out --list");
    return false;
  }
  std::string bytes;
  if (int error = ReadWholeFile(job.list, &bytes)) {
    Complain("orvrun: cannot read the description list " +
             NativeForm(job.list) + ": " + platform::ErrorText(error));
    return false;
  }
  handOff->listCopy = dest;
  if (int error = WriteWholeFile(dest, bytes)) {
    Complain("orvrun: cannot copy the description list to " + NativeForm(dest) +
             ": " + platform::ErrorText(error));
    return false;
  }
  return true;
}

// Keeps the backups of the run's kind within the number asked for: the
// oldest go, so that the run can make one and the number then stand.
// Under the lock of the plug-ins, which the run itself takes only after
// orvrun has let go of it. False when the lock cannot be had.
bool KeepBackupsWithin(const Job& job) {
  if (job.keepBackups <= 0 || job.edited.empty()) return true;
  platform::Handle lock;
  if (int error = platform::LockDirectoryOf(
          job.edited, safe_edit::kLockWaitSeconds, &lock)) {
    Complain("orvrun: cannot lock the directory of " + NativeForm(job.edited) +
             " to remove old backups: " + platform::ErrorText(error));
    return false;
  }
  std::vector<std::string> failures;
  PruneBackups(*job.plugin, job.edited, job.keepBackups - 1, &failures);
  platform::Unlock(lock);
  for (const std::string& failure : failures)
    Complain("orvrun: cannot remove the old backup " + failure);
  return true;
}

// Why pmovion's areas that were not renamed kept their bases: its plan made
// again over the configuration now in place, under the plug-ins' lock, with
// nothing touched.
std::vector<pmovion::Kept> WhyNotRenamed(const Job& job) {
  platform::Handle lock;
  if (platform::LockDirectoryOf(job.edited, safe_edit::kLockWaitSeconds,
                                &lock) != 0)
    return {};
  TakeOverParams(job);
  pmovion::Preview preview;
  const int error = pmovion::PreviewRenamePass(&preview);
  platform::Unlock(lock);
  return error == 0 ? preview.kept : std::vector<pmovion::Kept>();
}

// The first file that pmovion's kept journal names and that cannot move
// now, which keeps every later run from mending the bases; the journal's
// base paths mean what they mean in the working directory, orvrun's own.
void FindStuckFile(const Job& job, RunEnd* run) {
  for (const std::string& file : pmovion::journal::ListedFiles(job.edited)) {
    const int error = platform::CheckMovable(file);
    if (error == 0 || platform::IsMissing(error)) continue;
    run->stuckFile = file;
    run->stuckError = error;
    return;
  }
}

// sweepo's configuration line that takes areas from another file, with its
// number, as a message shows it; empty when there is none.
std::string OtherFileLine(const Job& job) {
  std::string config;
  for (const auto& [key, value] : job.params)
    if (key == "SquishPath") config = value;
  std::vector<std::string> lines;
  if (config.empty() || ReadLines(config, &lines) != 0) return "";
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (sweepo::NamesAnotherFile(lines[i]))
      return "line " + std::to_string(i + 1) + ": " + lines[i];
  return "";
}

// Where a quiet run's console goes until orvrun knows whether to show it.
struct Captured {
  std::string dir;   // a private scratch directory; empty: not captured
  std::string file;  // the console in it
};

bool Capture(const Job& job, Captured* captured) {
  if (!job.quiet) return true;
  if (int error = platform::MakeTemporaryDirectory(&captured->dir)) {
    Complain("orvrun: cannot make a scratch directory for the console: " +
             platform::ErrorText(error));
    captured->dir.clear();
    return false;
  }
  captured->file = line_path::JoinPath(PluginForm(captured->dir), "console");
  return true;
}

void ShowAndForget(const Captured& captured, bool show) {
  if (captured.dir.empty()) return;
  std::string said;
  if (show && ReadWholeFile(captured.file, &said) == 0) {
    std::fwrite(said.data(), 1, said.size(), stdout);
    std::fflush(stdout);
  }
  RemoveScratch(captured.dir);
}

// Locks the working directory's hand-off files and writes what the plug-in
// reads there; false, with everything put back, when that cannot be done.
bool PrepareHandOff(const Job& job, HandOff* handOff) {
  handOff->parameters =
      line_path::JoinPath(job.workdir, std::string(job.plugin->stem) + ".dat");
  handOff->marker =
      line_path::JoinPath(job.workdir, std::string(job.plugin->stem) + ".End");
  // Two runs in one working directory, from cron and a shell, would share
  // the parameter file and the marker.
  if (int error = platform::LockNamedFile(
          handOff->parameters, kParameterLockSeconds, &handOff->lock)) {
    Complain("orvrun: " +
             (error == platform::LockBusyError()
                  ? "another run holds " + NativeForm(handOff->parameters) +
                        "; try again once it is done"
                  : "cannot lock " + NativeForm(handOff->parameters) + ": " +
                        platform::ErrorText(error)));
    return false;
  }
  if (!CopyListIn(job, handOff)) {
    CleanUp(*handOff, false);
    return false;
  }
  if (int error = WriteParameterFile(handOff->parameters, job, job.edited)) {
    Complain("orvrun: cannot write " + NativeForm(handOff->parameters) + ": " +
             platform::ErrorText(error));
    CleanUp(*handOff, false);
    return false;
  }
  return true;
}

// What the node shows once the plug-in has ended, beyond its marker and
// exit code: whether every backup name is taken, and what the plug-in's
// own failure points at.
void LookAtTheEnd(const Job& job, const HandOff& handOff, RunEnd* run) {
  run->markerStands = ReadWholeFile(handOff.marker, &run->marker) == 0;
  run->after = StateOf(job.edited);
  if (!job.edited.empty() && run->end.code != 100 && !run->end.signaled)
    run->allBackupNamesTaken =
        BackupsBeside(*job.plugin, job.edited).size() ==
        static_cast<std::size_t>(plugins::kBackupPositions);
  const Traits& traits = TraitsOf(*job.plugin);
  if (traits.editsAreaInclude && run->markerStands && run->marker == "04")
    run->otherFileLine = OtherFileLine(job);
  if (traits.movesBases && !run->end.signaled && run->end.code == 101)
    FindStuckFile(job, run);
}

// Writes the undo record of what the run did and says so on standard
// error: why it cannot be undone, or, for a completed run, what changed.
void RecordAndSummarize(const Job& job, const Snapshot& snapshot,
                        const Outcome& outcome) {
  const RunRecord recorded = RecordTheRun(job, snapshot);
  if (!recorded.notUndoable.empty())
    Complain("orvrun: " + std::string(job.plugin->name) +
             ": this run cannot be undone: " + recorded.notUndoable +
             (recorded.backup.empty() ? std::string()
                                      : "; the old text is kept as " +
                                            NativeForm(recorded.backup)));
  if (outcome.status != kCompleted || job.edited.empty()) return;
  RunChanges changes;
  changes.plugin = job.plugin;
  changes.file = job.edited;
  changes.before = snapshot.lines;
  changes.changed = recorded.changed;
  changes.backup = recorded.backup;
  changes.undoable = recorded.written;
  if (changes.changed) ReadLines(job.edited, &changes.after);
  if (TraitsOf(*job.plugin).movesBases) changes.kept = WhyNotRenamed(job);
  Complain(SummaryLine(changes));
}

}  // namespace

int RunJob(const Job& job) {
  HandOff handOff;
  if (!PrepareHandOff(job, &handOff)) return kHostFailed;
  Captured captured;
  if (!KeepBackupsWithin(job) || !Capture(job, &captured)) {
    CleanUp(handOff, false);
    return kHostFailed;
  }
  const Snapshot snapshot = TakeSnapshot(job);
  RunEnd run;
  run.before = snapshot.text;
  std::fflush(stdout);
  std::fflush(stderr);
  if (int error = platform::RunProgram(job.program, {"Exec"}, job.workdir,
                                       job.input == Input::kUser, captured.file,
                                       &run.end)) {
    Complain("orvrun: cannot start " + job.program + ": " +
             platform::ErrorText(error));
    ShowAndForget(captured, false);
    CleanUp(handOff, job.keep);
    return kHostFailed;
  }
  LookAtTheEnd(job, handOff, &run);
  const Outcome outcome = JudgeOutcome(job, run);
  ShowAndForget(captured, outcome.status != kCompleted);
  if (!outcome.message.empty()) Complain(outcome.message);
  RecordAndSummarize(job, snapshot, outcome);
  CleanUp(handOff, job.keep);
  return outcome.status;
}

}  // namespace orvrun
