// Handing a run over as the host does, and saying how it ended.
#include <cstdio>

#include "kernel/platform.h"
#include "orvrun/job.h"
#include "orvrun/node_files.h"
#include "orvrun/outcome.h"
#include "orvrun/undo_record.h"
#include "pmovion/rename_pass.h"

namespace orvrun {
namespace {

// What the run must clean up after itself.
struct HandOff {
  std::string parameters;  // the parameter file, locked while the run goes
  std::string marker;
  std::string listCopy;    // the list copied in, when orvrun copied it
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
  const std::string dest = Join(job.workdir, "blurbor.dsc");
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
    Complain("orvrun: cannot read the description list " + NativeForm(job.list) +
             ": " + platform::ErrorText(error));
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

// The base files pmovion will rename, as its own plan has them.
std::vector<rename_pass::FileRename> PlannedRenames(const Job& job) {
  TakeOverParams(job);
  rename_pass::Preview preview;
  if (rename_pass::PreviewRenamePass(&preview) != 0) return {};
  return preview.renames;
}

// A base path of the configuration is relative to the working directory
// the plug-in ran in; the record must mean the same from anywhere.
std::string FromWorkdir(const Job& job, const std::string& path) {
  const bool absolute = (!path.empty() && (path[0] == '\\' || path[0] == '/')) ||
                        (path.size() >= 2 && path[1] == ':');
  return absolute ? path : Join(job.workdir, path);
}

// Keeps what --undo needs, when the run changed the file and kept the old
// one as a backup.
void KeepRecord(const Job& job, const FileState& before, const FileState& after,
                const std::vector<std::string>& backupsBefore,
                const std::vector<rename_pass::FileRename>& planned) {
  if (job.edited.empty() || !before.stands || !after.stands || before == after)
    return;
  UndoRecord record;
  record.plugin = job.plugin->name;
  record.file = job.edited;
  for (const std::string& backup : BackupsBeside(*job.plugin, job.edited)) {
    bool old = false;
    for (const std::string& was : backupsBefore) old |= was == backup;
    if (!old && StateOf(backup) == before) record.backup = backup;
  }
  if (record.backup.empty()) return;
  record.before = before;
  record.after = after;
  for (const rename_pass::FileRename& rename : planned) {
    const std::string now = FromWorkdir(job, rename.to);
    const std::string was = FromWorkdir(job, rename.from);
    if (Stands(now) && !Stands(was)) record.moves.push_back({now, was});
  }
  const std::string path = RecordPath(job.plugin->name, job.edited);
  if (int error = WriteWholeFile(path, FormatRecord(record)))
    Complain("orvrun: cannot write " + NativeForm(path) + ": " +
             platform::ErrorText(error) + "; --undo will not know this run");
}

}  // namespace

int RunJob(const Job& job) {
  HandOff handOff;
  handOff.parameters = Join(job.workdir, std::string(job.plugin->stem) + ".dat");
  handOff.marker = Join(job.workdir, std::string(job.plugin->stem) + ".End");
  // Two runs in one working directory, from cron and a shell, would share
  // the parameter file and the marker.
  if (int error = platform::LockNamedFile(handOff.parameters,
                                          kParameterLockSeconds, &handOff.lock)) {
    Complain("orvrun: " +
             (error == platform::LockBusyError()
                  ? "another run holds " + NativeForm(handOff.parameters) +
                        "; try again once it is done"
                  : "cannot lock " + NativeForm(handOff.parameters) + ": " +
                        platform::ErrorText(error)));
    return kHostFailed;
  }
  if (!CopyListIn(job, &handOff)) {
    CleanUp(handOff, false);
    return kHostFailed;
  }
  if (int error = WriteParameterFile(handOff.parameters, job, job.edited)) {
    Complain("orvrun: cannot write " + NativeForm(handOff.parameters) + ": " +
             platform::ErrorText(error));
    CleanUp(handOff, false);
    return kHostFailed;
  }
  const FileState before = StateOf(job.edited);
  const std::vector<std::string> backupsBefore =
      job.edited.empty() ? std::vector<std::string>()
                         : BackupsBeside(*job.plugin, job.edited);
  const std::vector<rename_pass::FileRename> planned =
      std::string(job.plugin->name) == "pmovion" ? PlannedRenames(job)
                                                 : std::vector<rename_pass::FileRename>();
  std::fflush(stdout);
  std::fflush(stderr);
  platform::ProgramEnd end;
  if (int error = platform::RunProgram(job.program, {"Exec"}, job.workdir,
                                       job.input == Input::kUser, "", &end)) {
    Complain("orvrun: cannot start " + job.program + ": " +
             platform::ErrorText(error));
    CleanUp(handOff, job.keep);
    return kHostFailed;
  }
  std::string marker;
  const bool markerStands = ReadWholeFile(handOff.marker, &marker) == 0;
  const FileState after = StateOf(job.edited);
  Outcome outcome = JudgeOutcome(job, end, markerStands, marker, before, after);
  if (!outcome.message.empty()) Complain(outcome.message);
  KeepRecord(job, before, after, backupsBefore, planned);
  CleanUp(handOff, job.keep);
  return outcome.status;
}

}  // namespace orvrun
