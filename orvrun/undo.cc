// Putting back what the last run through orvrun on a file changed.
//
// Under the lock the plug-ins take, and all or nothing: every check comes
// first. For pmovion the undo is itself a rename of bases, and is made as
// pmovion makes one: its plan goes into the configuration's journal, every
// renamed base file gets its old name back as a second link (or by a move
// where the file system has no links), the backup takes the file's place
// in one step, and only then do the new names go, and last the journal.
// A stop anywhere is mended by the next pmovion run or the next --undo,
// which keep each base under the name the standing configuration uses.
#include <algorithm>

#include "kernel/host_platform.h"
#include "kernel/line_path.h"
#include "kernel/platform.h"
#include "kernel/plugins.h"
#include "kernel/safe_edit.h"
#include "orvrun/job.h"
#include "orvrun/node_files.h"
#include "orvrun/run_record.h"
#include "orvrun/traits.h"
#include "orvrun/undo_record.h"
#include "pmovion/journal.h"
#include "pmovion/message_base.h"

namespace orvrun {
namespace {

int Refuse(const std::string& why) {
  Complain("orvrun: not undone: " + why);
  return kHostFailed;
}

// One undo under way.
struct Undoing {
  const Job& job;
  const UndoRecord& record;
  std::string recordPath;
  platform::Handle lock = platform::kNoHandle;
  std::vector<const BaseRename*> linked;  // old names given back as links
  std::vector<const BaseRename*> moved;   // files moved back, without links
  bool journaled = false;
};

int RefuseUnlocking(Undoing& undoing, const std::string& why) {
  platform::Unlock(undoing.lock);
  return Refuse(why);
}

// Every renamed base file of the record.
std::vector<const BaseRename*> FilesOf(const UndoRecord& record) {
  std::vector<const BaseRename*> files;
  for (const BaseMoves& base : record.bases)
    for (const BaseRename& file : base.files) files.push_back(&file);
  return files;
}

// True when `was` stands as a second name of the file under `now`, as an
// undo stopped after giving it leaves it.
bool AlreadyLinked(const BaseRename& file) {
  platform::FileInfo now;
  platform::FileInfo was;
  return platform::InspectPath(file.now, &now) == 0 &&
         platform::InspectPath(file.was, &was) == 0 &&
         platform::SameFile(now, was);
}

// What a version-1 record holds, for the sysop to put back by hand.
std::string VersionOneRefusal(const std::string& recordPath,
                              const UndoRecord& record) {
  std::string said = NativeForm(recordPath) +
                     " was written by an earlier orvrun and is not undone; by "
                     "hand: put " +
                     NativeForm(record.backup) + " back as " +
                     NativeForm(record.file);
  for (const BaseMoves& base : record.bases)
    for (const BaseRename& file : base.files)
      said +=
          ", rename " + NativeForm(file.now) + " to " + NativeForm(file.was);
  return said;
}

// The pmovion journal a stopped run or a stopped undo left is worked
// through first, against the configuration that stands now.
std::string MendFirst(const Undoing& undoing) {
  if (!TraitsOf(*undoing.job.plugin).movesBases) return "";
  std::vector<std::string> lines;
  if (int error = ReadLines(undoing.job.edited, &lines))
    return "cannot read " + NativeForm(undoing.job.edited) + ": " +
           platform::ErrorText(error);
  pmovion::message_base::NamedPaths named;
  for (const std::string& path : AreaPaths(lines)) named.Add(path);
  named.Seal();
  const pmovion::journal::Recovered recovered =
      pmovion::journal::Recover(undoing.job.edited, named);
  if (recovered.error == 0) return "";
  return "the bases a stopped run left cannot be put right (" +
         NativeForm(recovered.stuck) + ": " +
         platform::ErrorText(recovered.error) + ")";
}

// Why the undo may not go ahead, or empty when it may.
std::string Checked(const Undoing& undoing) {
  const UndoRecord& record = undoing.record;
  const std::string file = NativeForm(undoing.job.edited);
  if (StateOf(undoing.job.edited) != record.after)
    return file + " has changed since that run";
  if (StateOf(record.backup) != record.before)
    return "the backup " + NativeForm(record.backup) +
           " is missing or has changed";
  for (const BaseRename* move : FilesOf(record)) {
    if (!Stands(move->now))
      return "the base file " + NativeForm(move->now) + " is missing";
    if (Stands(move->was) && !AlreadyLinked(*move))
      return NativeForm(move->was) + " stands already";
  }
  return "";
}

// The undo's plan in pmovion's journal: the record's new paths are the
// journal's old bases, and its old paths the new ones.
int WriteJournal(Undoing& undoing) {
  std::vector<pmovion::journal::PlannedBase> plan;
  for (const BaseMoves& base : undoing.record.bases) {
    if (base.files.empty()) continue;
    pmovion::journal::PlannedBase planned{base.newBase, base.oldBase, {}};
    for (const BaseRename& file : base.files)
      planned.files.emplace_back(file.now, file.was);
    plan.push_back(std::move(planned));
  }
  if (plan.empty()) return 0;
  const int error = pmovion::journal::Write(undoing.job.edited, plan);
  undoing.journaled = error == 0;
  return error;
}

// Takes back the old names given so far: links go, moved files return.
void TakeBack(const Undoing& undoing) {
  for (const BaseRename* move : undoing.linked) platform::Delete(move->was);
  for (auto it = undoing.moved.rbegin(); it != undoing.moved.rend(); ++it)
    platform::Move((*it)->was, (*it)->now);
}

// Gives every renamed base file its old name back, as a second link where
// the file system has them and by a move where it has none. False, with
// everything taken back, when a name cannot be given.
bool GiveOldNamesBack(Undoing& undoing, int* error) {
  bool links = true;
  *error = 0;
  for (const BaseRename* move : FilesOf(undoing.record)) {
    if (AlreadyLinked(*move)) {
      undoing.linked.push_back(move);
      continue;
    }
    if (links) {
      *error = platform::Link(move->now, move->was);
      if (*error == 0) {
        undoing.linked.push_back(move);
        continue;
      }
      // A name taken is a real refusal; anything else means no links here.
      if (*error == platform::NameTakenError() || !undoing.linked.empty())
        break;
      links = false;
    }
    *error = platform::Move(move->now, move->was);
    if (*error != 0) break;
    undoing.moved.push_back(move);
  }
  if (*error == 0) return true;
  TakeBack(undoing);
  return false;
}

// Makes the directory entries of the names given or taken durable; 0 or
// the first error number.
int SyncDirectories(const Undoing& undoing, bool oldNames) {
  int first = 0;
  std::vector<std::string> done;
  for (const BaseRename* move : FilesOf(undoing.record)) {
    const std::string& path = oldNames ? move->was : move->now;
    const std::string dir = line_path::DirectoryPrefix(path);
    if (std::find(done.begin(), done.end(), dir) != done.end()) continue;
    done.push_back(dir);
    if (int error = platform::SyncDirectoryOf(path); first == 0) first = error;
  }
  return first;
}

// Undoes what a failed step left: the names given back go, and so does the
// journal, the configuration being the run's still.
int Abandon(Undoing& undoing, const std::string& why) {
  TakeBack(undoing);
  if (undoing.journaled)
    pmovion::journal::Remove(pmovion::journal::PathFor(undoing.job.edited));
  return RefuseUnlocking(undoing, why);
}

// The old configuration stands: the new names are extra links now, and
// the journal and the record have done their work. False when a new name
// could not be removed; the journal then stays for the next run.
bool Settle(Undoing& undoing) {
  bool settled = true;
  for (const BaseRename* move : undoing.linked) {
    const int error = platform::Delete(move->now);
    if (error == 0 || platform::IsMissing(error)) continue;
    Complain(
        "orvrun: undone, but " + NativeForm(move->now) +
        " keeps its new name as a second link: " + platform::ErrorText(error));
    settled = false;
  }
  if (SyncDirectories(undoing, false) != 0) settled = false;
  if (settled && undoing.journaled &&
      pmovion::journal::Remove(pmovion::journal::PathFor(undoing.job.edited)) !=
          0)
    settled = false;
  platform::Delete(undoing.recordPath);
  platform::SyncDirectoryOf(undoing.recordPath);
  return settled;
}

std::string WhatWasPutBack(const Undoing& undoing) {
  const std::size_t files = FilesOf(undoing.record).size();
  std::string said = "orvrun: " + std::string(undoing.job.plugin->name) +
                     ": put back " + NativeForm(undoing.job.edited) +
                     " as it was before the run, from " +
                     NativeForm(undoing.record.backup);
  if (files > 0)
    said += ", and " + std::to_string(files) +
            (files == 1 ? " base file" : " base files") +
            " under the old names";
  return said;
}

int Undo(Undoing& undoing) {
  const std::string file = NativeForm(undoing.job.edited);
  if (std::string why = MendFirst(undoing); !why.empty())
    return RefuseUnlocking(undoing, why);
  // A stopped undo that got as far as the replace is done.
  if (StateOf(undoing.job.edited) == undoing.record.before) {
    platform::Delete(undoing.recordPath);
    platform::Unlock(undoing.lock);
    Complain("orvrun: " + std::string(undoing.job.plugin->name) + ": " + file +
             " is as it was before that run already; already undone");
    return kCompleted;
  }
  if (std::string why = Checked(undoing); !why.empty())
    return RefuseUnlocking(undoing, why);
  if (int error = WriteJournal(undoing))
    return RefuseUnlocking(
        undoing, "cannot write " +
                     NativeForm(pmovion::journal::PathFor(undoing.job.edited)) +
                     ": " + platform::ErrorText(error));
  int error = 0;
  if (!GiveOldNamesBack(undoing, &error))
    return Abandon(undoing, "cannot give a base file its old name back: " +
                                platform::ErrorText(error));
  // The old names are durable before the configuration names them again.
  error = SyncDirectories(undoing, true);
  if (error == 0)
    error = platform::Replace(undoing.record.backup, undoing.job.edited);
  if (error != 0)
    return Abandon(undoing, "cannot put " + NativeForm(undoing.record.backup) +
                                " back as " + file + ": " +
                                platform::ErrorText(error));
  platform::SyncDirectoryOf(undoing.job.edited);
  const bool settled = Settle(undoing);
  platform::Unlock(undoing.lock);
  Complain(WhatWasPutBack(undoing));
  return settled ? kCompleted : kHostFailed;
}

}  // namespace

int UndoJob(const Job& job) {
  if (job.edited.empty())
    return Refuse(std::string("name the ") + job.plugin->editedWhat + " (" +
                  job.plugin->editedOption + ")");
  const std::string recordPath = RecordPath(job.plugin->name, job.edited);
  const std::string file = NativeForm(job.edited);
  std::string text;
  UndoRecord record;
  if (ReadWholeFile(recordPath, &text) != 0)
    return Refuse("no run of " + std::string(job.plugin->name) +
                  " through orvrun on " + file + " is recorded (" +
                  NativeForm(recordPath) + ")");
  const Parsed parsed = ParseRecord(text, &record);
  if (parsed == Parsed::kVersion1)
    return Refuse(VersionOneRefusal(recordPath, record));
  if (parsed != Parsed::kRecord || record.plugin != job.plugin->name ||
      record.file != job.edited)
    return Refuse(NativeForm(recordPath) +
                  " is not a whole record of this run");
  Undoing undoing{job, record, recordPath, platform::kNoHandle, {}, {}, false};
  if (int error = platform::LockDirectoryOf(
          job.edited, safe_edit::kLockWaitSeconds, &undoing.lock))
    return Refuse("cannot lock the directory of " + file + ": " +
                  platform::ErrorText(error));
  // Base paths in the record mean what they meant where the plug-in ran.
  if (int error = platform::ChangeDirectory(record.workdir))
    return RefuseUnlocking(
        undoing, "cannot enter " + NativeForm(record.workdir) +
                     ", where that run was: " + platform::ErrorText(error));
  return Undo(undoing);
}

}  // namespace orvrun
