// The safe edit of a node's file.
#include "safe_edit.h"

#include <cerrno>
#include <vector>

#include "line_path.h"
#include "orvKernel.h"

namespace safe_edit {
namespace {

using textio::kUnchecked;

constexpr std::size_t kCopyBlock = std::size_t{64} * 1024;

// The names the target has besides its own and the plug-ins' backups.
// blurbo's and pmovion's backups are both second names of the one
// configuration, and a run killed between its backup and its replace
// leaves one behind.
std::uint32_t ForeignNames(const Edit& edit) {
  std::uint32_t names = edit.original.links - 1;
  for (const plugins::Plugin& plugin : plugins::kTable) {
    for (int position = 1; position <= plugins::kBackupPositions && names > 0;
         ++position) {
      platform::FileInfo info;
      if (platform::InspectPath(
              line_path::SiblingPath(edit.target,
                                     plugins::BackupNameAt(plugin, position)),
              &info) == 0 &&
          platform::SameFile(info, edit.original))
        --names;
    }
  }
  return names;
}

Outcome NotOpened(Edit& edit) {
  ReleaseLock(edit);
  return kNotOpened;
}

Outcome LeftAlone(Edit& edit, int error, const char* operation,
                  const std::string& path) {
  textio::Fail(error, operation, path);
  ReleaseLock(edit);
  return kLeftAlone;
}

// The name beside the temporary file under which a copied backup is
// written until it is whole.
constexpr const char kCopyEnding[] = "~";

// Writes the target's bytes under the backup name, for a system that gives
// the file no second name there (FAT, a network share, protected links).
// The copy is written under a name of its own and takes the backup name,
// which it never replaces, only once it is whole and flushed: a run stopped
// half way leaves no part of the old text under a backup name. On failure
// the partial copy goes again.
int CopyToBackup(const Edit& edit, const std::string& backupPath) {
  const std::string copyPath = edit.tempPath + kCopyEnding;
  platform::FileInfo standing;
  // A stopped run's partial copy goes, but never the very file being
  // edited, should it bear that name.
  if (platform::InspectPath(copyPath, &standing) == 0) {
    if (platform::SameFile(standing, edit.original))
      return platform::NameTakenError();
    platform::Delete(copyPath);
  }
  platform::Handle in = platform::kNoHandle;
  platform::Handle out = platform::kNoHandle;
  int error = platform::CreateExclusive(copyPath, &out);
  if (error != 0) return error;
  error = platform::KeepOwnerAndMode(out, edit.original);
  if (error == 0) error = platform::OpenRead(edit.target, &in);
  std::vector<char> block(kCopyBlock);
  while (error == 0) {
    std::size_t got = 0;
    error = platform::Read(in, block.data(), block.size(), &got);
    if (error != 0 || got == 0) break;
    error = platform::Write(out, block.data(), got);
  }
  if (error == 0) error = platform::Sync(out);
  if (in != platform::kNoHandle) platform::Close(in);
  int closed = platform::Close(out);
  if (error == 0) error = closed;
  if (error == 0) error = platform::Move(copyPath, backupPath);
  if (error != 0) platform::Delete(copyPath);
  return error;
}

// The target under the backup name, then the new file in its place.
bool KeepBackupAndReplace(const Edit& edit, const std::string& backupPath) {
  // A program that took hold of the file during the run would keep the
  // backup, a second name of the file it holds, from being removed again.
  int error = platform::CheckReplaceable(edit.target);
  if (error != 0) {
    textio::Fail(error, "replace", edit.target);
    return false;
  }
  error = platform::Link(edit.target, backupPath);
  // A backup of that name is an earlier run's, and stays as it is.
  if (error == platform::NameTakenError()) {
    textio::Fail(error, "keep backup", backupPath);
    return false;
  }
  // Any other refusal of a second name leaves a copy: the original never
  // leaves its name, so no moment finds the node without it.
  if (error != 0 && (error = CopyToBackup(edit, backupPath)) != 0) {
    textio::Fail(error, "keep backup", backupPath);
    return false;
  }
  platform::FileInfo now;
  error = platform::InspectPath(edit.tempPath, &now);
  // Only the file this run wrote may become the node's.
  if (error == 0 && !platform::SameFile(now, edit.temporary))
    error = platform::NameTakenError();
  if (error == 0) error = platform::Replace(edit.tempPath, edit.target);
  if (error != 0) {
    platform::Delete(backupPath);
    textio::Fail(error, "replace", edit.target);
    return false;
  }
  textio::Fail(platform::SyncDirectoryOf(edit.target), "sync directory of",
               edit.target);
  return true;
}

}  // namespace

std::string SettleBackupName(const Edit& edit, const plugins::Plugin& plugin) {
  std::vector<int> untried;
  for (int position = 1; position <= plugins::kBackupPositions; ++position)
    untried.push_back(position);
  // A taken name never fails a run by chance: the draw is among the free
  // ones, so that a run fails only when every name is taken.
  while (!untried.empty()) {
    std::uint32_t draw = 0;
    // Only the draw's own failure ends the run here: a failure that an
    // earlier, unchecked step left pending is the caller's to report.
    if (int error = platform::RandomBelow(
            static_cast<std::uint32_t>(untried.size()), &draw))
      textio::ErrorExit(error, "draw", "the backup suffix");
    std::string name = line_path::SiblingPath(
        edit.target, plugins::BackupNameAt(plugin, untried[draw]));
    platform::FileInfo standing;
    // A name that cannot be looked at may well be taken.
    if (platform::IsMissing(platform::InspectPath(name, &standing)))
      return name;
    untried.erase(untried.begin() + draw);
  }
  textio::ErrorExit(platform::NameTakenError(), "keep backup of", edit.target);
}

Outcome Open(Edit& edit, const std::string& path) {
  edit.target.clear();
  // An empty name names no file, whatever a system makes of it.
  if (path.empty()) {
    textio::Fail(textio::kErrorNotOpen, "open", path);
    return kNotOpened;
  }
  int error = platform::ResolveLinks(path, &edit.target);
  if (error != 0) {
    textio::Fail(error, "open", path);
    return kNotOpened;
  }
  // Taken before the first read, so that a run that waited reads the file
  // as the run before it left it.
  error = platform::LockDirectoryOf(edit.target, kLockWaitSeconds, &edit.lock);
  if (error != 0) return LeftAlone(edit, error, "lock", edit.target);
  // Asked before the file is open here: on Windows the run's own read
  // handle would refuse the test's write access, and would itself be a
  // holder that keeps the file from being replaced.
  error = platform::CheckWritable(edit.target);
  // A file that another program holds could not be replaced at the end,
  // and the backup made of it could not be removed again.
  const int held = error == 0 ? platform::CheckReplaceable(edit.target) : 0;
  textio::OpenForReading(edit.input, edit.target, kUnchecked);
  if (textio::FailurePending()) return NotOpened(edit);
  if (error != 0) return LeftAlone(edit, error, "write", edit.target);
  if (held != 0) return LeftAlone(edit, held, "replace", edit.target);
  error = platform::Inspect(edit.input.handle, &edit.original);
  if (error != 0) {
    textio::Fail(error, "open", edit.target);
    return NotOpened(edit);
  }
  // Replacing a file with other names would part it from them.
  if (edit.original.links > 1 && ForeignNames(edit) > 0)
    return LeftAlone(edit, EMLINK, "replace, as it has other names,",
                     edit.target);
  const bool lf = platform::KeepsLfLineEnds() &&
                  textio::FirstLineEndsInLf(edit.input, kUnchecked);
  if (textio::FailurePending()) return NotOpened(edit);
  edit.output.lineEnd = lf ? "\n" : "\r\n";
  return kReady;
}

Outcome CreateTemporary(Edit& edit, const std::string& name,
                        textio::Check check) {
  edit.tempPath = line_path::SiblingPath(edit.target, name);
  platform::FileInfo standing;
  // The temporary name is the target's own: removing it would remove the
  // very file being edited.
  if (platform::InspectPath(edit.tempPath, &standing) == 0 &&
      platform::SameFile(standing, edit.original))
    return LeftAlone(edit, platform::NameTakenError(), "create", edit.tempPath);
  // Whatever stands there, a crashed run's file or a planted link, goes;
  // the new file is then made afresh and never through a link.
  platform::Delete(edit.tempPath);
  textio::CreateNew(edit.output, edit.tempPath, check);
  if (textio::FailurePending()) return NotOpened(edit);
  int error = platform::KeepOwnerAndMode(edit.output.handle, edit.original);
  if (error == 0)
    error = platform::Inspect(edit.output.handle, &edit.temporary);
  if (error != 0) {
    textio::Close(edit.output, kUnchecked);
    platform::Delete(edit.tempPath);
    return LeftAlone(edit, error, "keep owner and mode of", edit.target);
  }
  // Held against the target as it is written, so that Commit knows a run
  // that changes nothing without reading both files once more.
  textio::CompareWith(edit.output, edit.target, kUnchecked);
  return kReady;
}

void ReleaseLock(Edit& edit) {
  if (edit.lock == platform::kNoHandle) return;
  platform::Unlock(edit.lock);
  edit.lock = platform::kNoHandle;
}

void Abandon(Edit& edit) {
  for (textio::TextFile* file : {&edit.input, &edit.output}) {
    for (platform::Handle* handle : {&file->handle, &file->compared.handle}) {
      if (*handle == platform::kNoHandle) continue;
      platform::Close(*handle);
      *handle = platform::kNoHandle;
    }
  }
  ReleaseLock(edit);
}

bool Commit(Edit& edit, const std::string& backupPath, LockAfterCommit after) {
  textio::CopyRest(edit.input, edit.output, kUnchecked);
  // A run that would write back the bytes the file holds replaces nothing
  // and keeps no backup: a backup of the same text is worth nothing, and
  // every one takes a name of the 36 that all runs of the plug-in share.
  if (!textio::FailurePending() &&
      textio::WroteSameBytes(edit.output, kUnchecked)) {
    textio::Close(edit.output, kUnchecked);
    textio::Close(edit.input, kUnchecked);
    // Only the file this run wrote is its own to remove.
    platform::FileInfo now;
    int error = platform::InspectPath(edit.tempPath, &now);
    if (error == 0 && !platform::SameFile(now, edit.temporary))
      error = platform::NameTakenError();
    if (error == 0) error = platform::Delete(edit.tempPath);
    textio::Fail(error, "remove", edit.tempPath);
    edit.unchanged = true;
    if (after == kReleaseLock) ReleaseLock(edit);
    return true;
  }
  // The new text is on disk before it takes the file's name, so that a
  // machine stopping right after finds a whole file there.
  textio::Sync(edit.output, kUnchecked);
  textio::Close(edit.output, kUnchecked);
  textio::Close(edit.input, kUnchecked);
  // A temporary file whose reading or writing failed never takes the
  // file's place; the failure stays pending for the marker.
  const bool replaced =
      !textio::FailurePending() && KeepBackupAndReplace(edit, backupPath);
  if (after == kReleaseLock) ReleaseLock(edit);
  return replaced;
}

void FinishUnlessReady(Outcome outcome, const char* notOpenedCode) {
  if (outcome == kReady) return;
  textio::ClearFailure();
  orvKernel::FinishPlugin(outcome == kNotOpened ? notOpenedCode
                                                : orvKernel::kFileLeftAlone);
}

}  // namespace safe_edit
