// The one way a plug-in changes a file of the node: the file is locked
// against other runs, read, written anew into a temporary file beside it,
// and then either committed (synced, the previous file kept under a backup
// name, the new one put in its place in one step) or abandoned. At every
// moment the file's name holds its complete old or its complete new text.
#ifndef ORVANE_KERNEL_SAFE_EDIT_H
#define ORVANE_KERNEL_SAFE_EDIT_H

#include <string>

#include "platform.h"
#include "plugins.h"
#include "textio.h"

namespace safe_edit {

// How long a run waits for another run that edits in the same directory.
constexpr int kLockWaitSeconds = 30;

enum Outcome {
  kReady,      // the step is done; the edit goes on
  kNotOpened,  // the file could not be opened, or the temporary file created
  kLeftAlone,  // the file is one this run must not replace; nothing changed
};

// One file being edited.
struct Edit {
  std::string target;       // the file edited: the named path, links followed
  std::string tempPath;     // the temporary file beside the target
  textio::TextFile input;   // the target, read
  textio::TextFile output;  // the temporary file, written
  platform::FileInfo original;   // the target as it was opened
  platform::FileInfo temporary;  // the temporary file as it was created
  platform::Handle lock = platform::kNoHandle;  // held from Open to the end
  bool unchanged = false;  // Commit found the new text the same as the old
};

// The backup name of this run beside the target, drawn afresh from the
// system's entropy source among the plug-in's names that are free, each of
// them equally likely; a name that cannot be looked at counts as taken.
// Called under the lock, before anything changes. The error exit (the
// name-taken error) when all 36 are taken, or when there is no entropy
// source; a failure already pending stays pending.
std::string SettleBackupName(const Edit& edit, const plugins::Plugin& plugin);

// Follows the links of `path`, locks the target's directory against other
// runs (waiting up to kLockWaitSeconds) and opens the target for reading at
// its first line. kNotOpened when the file cannot be opened (missing, not
// a regular file, unreadable, an empty path); kLeftAlone when another run
// held the lock too long, or the file may not be replaced: it cannot be
// written, another program holds it open (on Windows, once the wait for a
// holder runs out), or it has names besides the backups of the plug-ins,
// which a replace would split from it. Either way the failure is in the
// slot, unchecked, and the lock released.
// Call it with the failure slot clear: a failure pending already is taken
// for one of its own, and the file counts as not opened.
Outcome Open(Edit& edit, const std::string& path);

// Removes whatever stands under the name `name` beside the target, then
// creates it anew, exclusively, with the target's owner and mode, and
// writes its lines with the target's line end. kNotOpened when it cannot be
// created (the failure stays in the slot, and `check` applies to it);
// kLeftAlone when the name is the target's own, or the target's owner could
// not be given to it (the new file is removed again; the failure is in the
// slot, unchecked). Like Open, it expects the failure slot clear: a failure
// pending already is taken for its own, and ends it with kNotOpened.
Outcome CreateTemporary(Edit& edit, const std::string& name,
                        textio::Check check = textio::kUnchecked);

// Whether Commit lets go of the lock: a run with more to finish under it
// keeps it, and lets go with ReleaseLock.
enum LockAfterCommit { kReleaseLock, kKeepLock };

// Ends the edit: copies what follows an end-of-file Ctrl-Z, makes the
// temporary file durable, keeps the target under `backupPath` (a second
// name, or a copy where the system refuses one) and puts the temporary
// file in the target's place; then releases the lock unless told to keep
// it. When a failure is pending already, or any of these steps fails (a
// program that took hold of the target meanwhile fails the first), the
// target stays as it was, with no backup, and the temporary file stays.
// When the new text is byte for byte the old one, the target is not
// touched at all and no backup is made: the temporary file is removed and
// `unchanged` set. Returns true when the target holds the new text: it took
// the target's place, even when the directory could not be made durable
// afterwards, or it was the same (a failure to remove the temporary file
// is then stored, unchecked).
bool Commit(Edit& edit, const std::string& backupPath,
            LockAfterCommit after = kReleaseLock);

// Ends an edit that will not be committed: closes what is open, without a
// word in the failure slot, and releases the lock. The target is as it was.
void Abandon(Edit& edit);

// Lets go of the lock an edit holds; nothing when it holds none.
void ReleaseLock(Edit& edit);

// Ends the run through FinishPlugin unless the step gave kReady: with
// `notOpenedCode` for kNotOpened and "04" for kLeftAlone. The step's
// failure is cleared first, so that the marker gets its code.
void FinishUnlessReady(Outcome outcome, const char* notOpenedCode);

}  // namespace safe_edit

#endif  // ORVANE_KERNEL_SAFE_EDIT_H
