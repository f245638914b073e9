// Putting back what the last run through orvrun on a file changed.
//
// Under the lock the plug-ins take, and all or nothing: every check comes
// first, then each renamed base file gets its old name back as a second
// link, then the backup takes the file's place in one step, and only then
// do the new names go. A failure before the file's replace takes the links
// back; at no moment does the configuration name a base that is not there.
#include "kernel/platform.h"
#include "kernel/safe_edit.h"
#include "orvrun/job.h"
#include "orvrun/node_files.h"
#include "orvrun/undo_record.h"

namespace orvrun {
namespace {

struct Undoing {
  const UndoRecord& record;
  std::vector<const BaseRename*> linked;  // old names given back as links
  std::vector<const BaseRename*> moved;   // files moved back, without links
};

int Refuse(const std::string& why) {
  Complain("orvrun: not undone: " + why);
  return kHostFailed;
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
  for (const BaseRename& move : undoing.record.moves) {
    if (links) {
      *error = platform::Link(move.now, move.was);
      if (*error == 0) {
        undoing.linked.push_back(&move);
        continue;
      }
      // A name taken is a real refusal; anything else means no links here.
      if (*error == platform::NameTakenError() || !undoing.linked.empty())
        break;
      links = false;
    }
    *error = platform::Move(move.now, move.was);
    if (*error != 0) break;
    undoing.moved.push_back(&move);
  }
  if (*error == 0) return true;
  TakeBack(undoing);
  return false;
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
  if (!ParseRecord(text, &record) || record.plugin != job.plugin->name ||
      record.file != job.edited)
    return Refuse(NativeForm(recordPath) + " is not a record of this run");
  platform::Handle lock;
  if (int error = platform::LockDirectoryOf(job.edited,
                                            safe_edit::kLockWaitSeconds, &lock))
    return Refuse("cannot lock the directory of " + file + ": " +
                  platform::ErrorText(error));
  const auto refuse = [&lock](const std::string& why) {
    platform::Unlock(lock);
    return Refuse(why);
  };
  if (StateOf(job.edited) != record.after)
    return refuse(file + " has changed since that run");
  if (StateOf(record.backup) != record.before)
    return refuse("the backup " + NativeForm(record.backup) +
                  " is missing or has changed");
  for (const BaseRename& move : record.moves) {
    if (!Stands(move.now))
      return refuse("the base file " + NativeForm(move.now) + " is missing");
    if (Stands(move.was))
      return refuse(NativeForm(move.was) + " stands already");
  }
  Undoing undoing{record, {}, {}};
  int error = 0;
  if (!GiveOldNamesBack(undoing, &error))
    return refuse("cannot give a base file its old name back: " +
                  platform::ErrorText(error));
  // The old names are durable before the configuration names them again.
  for (const BaseRename& move : record.moves)
    if (error == 0) error = platform::SyncDirectoryOf(move.was);
  if (error == 0) error = platform::Replace(record.backup, job.edited);
  if (error != 0) {
    TakeBack(undoing);
    return refuse("cannot put " + NativeForm(record.backup) + " back as " +
                  file + ": " + platform::ErrorText(error));
  }
  platform::SyncDirectoryOf(job.edited);
  // The old configuration stands: the new names are extra links now.
  int leftover = 0;
  for (const BaseRename* move : undoing.linked)
    if (int failed = platform::Delete(move->now); failed != 0 && leftover == 0)
      leftover = failed;
  for (const BaseRename& move : record.moves) platform::SyncDirectoryOf(move.now);
  platform::Delete(recordPath);
  platform::Unlock(lock);
  std::string said = "orvrun: " + std::string(job.plugin->name) + ": put back " +
                     file + " as it was before the run, from " +
                     NativeForm(record.backup);
  if (!record.moves.empty())
    said += ", and " + std::to_string(record.moves.size()) +
            (record.moves.size() == 1 ? " base file" : " base files") +
            " under the old names";
  Complain(said);
  if (leftover != 0) {
    Complain("orvrun: undone, but a base file keeps its new name as a second "
             "link: " + platform::ErrorText(leftover));
    return kHostFailed;
  }
  return kCompleted;
}

}  // namespace orvrun
