// What a run did.
#include "orvrun/run_record.h"

#include <algorithm>

#include "kernel/line_path.h"
#include "kernel/plugins.h"
#include "kernel/safe_edit.h"
#include "orvrun/backups.h"
#include "orvrun/traits.h"
#include "orvrun/undo_record.h"
#include "pmovion/message_base.h"
#include "pmovion/rename_pass.h"

namespace orvrun {
namespace {

Identity IdentityOf(const std::string& path) {
  Identity identity;
  identity.stands = platform::InspectPath(path, &identity.info) == 0;
  return identity;
}

// A name that holds a file now that it did not hold before, or another
// file, or the same one written since.
bool NewOrChanged(const Identity& was, const Identity& is) {
  if (!is.stands) return false;
  if (!was.stands) return true;
  return !platform::SameFile(was.info, is.info) ||
         was.info.size != is.info.size || was.info.modified != is.info.modified;
}

bool HasBaseExtension(const std::string& name) {
  if (name.size() < 4) return false;
  const std::string extension =
      pmovion::message_base::FoldedName(name.substr(name.size() - 4));
  for (const char* known : pmovion::message_base::kExtensions)
    if (extension == pmovion::message_base::FoldedName(known)) return true;
  return false;
}

// The names with a base's extension in `dir`; false when it could not be
// listed (a directory that is not there holds none).
bool BaseFilesIn(const std::string& dir, std::vector<std::string>* names) {
  const int error = platform::ListDirectory(dir, names);
  std::erase_if(
      *names, [](const std::string& name) { return !HasBaseExtension(name); });
  return error == 0 || platform::IsMissing(error);
}

// The name in `names` of the file `leaf` + `extension`, in any case of
// letters; empty when there is none.
std::string NameOf(const std::vector<std::string>& names,
                   const std::string& leaf, const std::string& extension) {
  const std::string wanted =
      pmovion::message_base::FoldedName(leaf + extension);
  for (const std::string& name : names)
    if (pmovion::message_base::FoldedName(name) == wanted) return name;
  return "";
}

// Every echo area whose base path the run changed, with the files that now
// stand under the new path and the names they had before: from the
// listing made before the run, in whatever case they were written, or
// failing that the old path and the extension as the new file spells it.
// False when a directory could not be listed.
bool MovedBases(const Snapshot& before, const std::vector<std::string>& after,
                std::vector<BaseMoves>* moved) {
  const std::vector<std::string> was = AreaPaths(before.lines);
  const std::vector<std::string> is = AreaPaths(after);
  std::vector<BaseMoves>& bases = *moved;
  std::map<std::string, std::vector<std::string>> listed;
  for (std::size_t i = 0; i < was.size() && i < is.size(); ++i) {
    if (was[i] == is[i]) continue;
    BaseMoves base{was[i], is[i], {}};
    const std::string newDir = line_path::DirectoryPrefix(is[i]);
    const std::string oldDir = line_path::DirectoryPrefix(was[i]);
    auto [it, added] = listed.try_emplace(newDir);
    if (added && !BaseFilesIn(newDir, &it->second)) return false;
    auto old = before.listings.find(oldDir);
    const std::string newLeaf = is[i].substr(newDir.size());
    const std::string oldLeaf = was[i].substr(oldDir.size());
    for (const char* extension : pmovion::message_base::kExtensions) {
      const std::string now = NameOf(it->second, newLeaf, extension);
      if (now.empty()) continue;
      const std::string spelt = now.substr(now.size() - 4);
      std::string then = old == before.listings.end()
                             ? ""
                             : NameOf(old->second, oldLeaf, extension);
      if (then.empty()) then = oldLeaf + spelt;
      base.files.push_back({newDir + now, oldDir + then});
    }
    bases.push_back(std::move(base));
  }
  return true;
}

// The run's backup: the one name of its kind that is new or changed and
// holds the old text, no other backup of any kind having changed (a run
// of another plug-in, or of this one on another file, would have). Empty
// with *why said when there is no such one.
std::string TheRunsBackup(const Job& job, const Snapshot& before,
                          std::string* why) {
  std::vector<std::string> own;
  std::vector<std::string> others;
  for (const auto& [path, was] : before.backups) {
    if (!NewOrChanged(was, IdentityOf(path))) continue;
    const bool ofItsKind =
        plugins::BackupPosition(*job.plugin, line_path::FileName(path)) != 0;
    (ofItsKind ? own : others).push_back(path);
  }
  if (own.empty()) {
    *why = "no backup of the old text was made";
    return "";
  }
  const std::string& backup = own.front();
  const Identity is = IdentityOf(backup);
  const bool holdsOld =
      (before.file.stands && platform::SameFile(is.info, before.file.info)) ||
      StateOf(backup) == before.text;
  if (own.size() > 1 || !others.empty() || !holdsOld) {
    *why = "another run changed the backups beside it meanwhile";
    return holdsOld && own.size() == 1 ? backup : "";
  }
  return backup;
}

// The old record no longer fits the file, and goes.
void DropRecord(const Job& job) {
  platform::Delete(RecordPath(job.plugin->name, job.edited));
}

}  // namespace

std::vector<std::string> AreaPaths(const std::vector<std::string>& lines) {
  std::vector<std::string> paths;
  pmovion::AreaFields area;
  for (std::string line : lines) {
    line_path::CompactBlanks(line);
    if (pmovion::ParseAreaLine(line, &area)) paths.push_back(area.path);
  }
  return paths;
}

Snapshot TakeSnapshot(const Job& job) {
  Snapshot snapshot;
  if (job.edited.empty()) return snapshot;
  snapshot.text = StateOf(job.edited);
  const int inspected = platform::InspectPath(job.edited, &snapshot.file.info);
  snapshot.file.stands = inspected == 0;
  if ((inspected != 0 && !platform::IsMissing(inspected)) ||
      (snapshot.file.stands &&
       (!snapshot.text.stands || ReadLines(job.edited, &snapshot.lines) != 0)))
    snapshot.whole = false;
  for (const plugins::Plugin& plugin : plugins::kTable)
    for (int position = 1; position <= plugins::kBackupPositions; ++position) {
      const std::string path = line_path::SiblingPath(
          job.edited, plugins::BackupNameAt(plugin, position));
      Identity& identity = snapshot.backups[path];
      const int error = platform::InspectPath(path, &identity.info);
      identity.stands = error == 0;
      if (error != 0 && !platform::IsMissing(error)) snapshot.whole = false;
    }
  if (!TraitsOf(*job.plugin).movesBases) return snapshot;
  for (const std::string& path : AreaPaths(snapshot.lines)) {
    const std::string dir = line_path::DirectoryPrefix(path);
    auto [it, added] = snapshot.listings.try_emplace(dir);
    if (added && !BaseFilesIn(dir, &it->second)) snapshot.whole = false;
  }
  return snapshot;
}

RunRecord RecordTheRun(const Job& job, const Snapshot& before) {
  RunRecord result;
  if (job.edited.empty()) return result;
  platform::Handle lock;
  if (int error = platform::LockDirectoryOf(
          job.edited, safe_edit::kLockWaitSeconds, &lock)) {
    result.changed = StateOf(job.edited) != before.text;
    result.notUndoable =
        "its directory could not be locked: " + platform::ErrorText(error);
    return result;
  }
  const FileState after = StateOf(job.edited);
  result.changed = after.stands && after != before.text;
  if (!result.changed) {
    platform::Unlock(lock);
    return result;
  }
  result.backup = TheRunsBackup(job, before, &result.notUndoable);
  if (!before.whole)
    result.notUndoable = "orvrun could not read the node whole before the run";
  if (!result.notUndoable.empty()) {
    DropRecord(job);
    platform::Unlock(lock);
    return result;
  }
  UndoRecord record;
  record.plugin = job.plugin->name;
  record.file = job.edited;
  record.workdir = job.workdir;
  record.backup = result.backup;
  record.before = before.text;
  record.after = after;
  std::vector<std::string> lines;
  if (TraitsOf(*job.plugin).movesBases &&
      (ReadLines(job.edited, &lines) != 0 ||
       !MovedBases(before, lines, &record.bases))) {
    DropRecord(job);
    result.notUndoable = "orvrun could not read the node whole after the run";
    platform::Unlock(lock);
    return result;
  }
  const std::string path = RecordPath(job.plugin->name, job.edited);
  if (int error = WriteRecord(path, record)) {
    DropRecord(job);
    result.notUndoable = "its record " + NativeForm(path) +
                         " could not be written: " + platform::ErrorText(error);
  } else {
    result.written = true;
  }
  platform::Unlock(lock);
  return result;
}

}  // namespace orvrun
