// The backups a plug-in keeps beside the file it edits: which stand, and
// how orvrun keeps them within the number a sysop chooses.
#ifndef ORVANE_ORVRUN_BACKUPS_H
#define ORVANE_ORVRUN_BACKUPS_H

#include <string>
#include <vector>

#include "kernel/plugins.h"

namespace orvrun {

// The paths of the plug-in's backup names that stand beside `file`, in the
// order of their suffixes.
std::vector<std::string> BackupsBeside(const plugins::Plugin& plugin,
                                       const std::string& file);

// The pattern of the plug-in's backup names beside `file`, for messages:
// "/srv/fido/squish.cfg.<c>.bak".
std::string BackupPattern(const plugins::Plugin& plugin,
                          const std::string& file);

// Removes the oldest backups of the plug-in beside `file` until at most
// `keep` of them stand. Oldest is the earliest last write, read from the
// file itself, ties going by the suffix's place in the alphabet. Only
// regular files under the exact names take part; a name that is another
// link of `file`, or that cannot be looked at, is never removed. The
// caller holds the directory's lock. Gives the paths removed; a removal
// that fails goes into *failures with its reason, and the rest go on.
std::vector<std::string> PruneBackups(const plugins::Plugin& plugin,
                                      const std::string& file, int keep,
                                      std::vector<std::string>* failures);

}  // namespace orvrun

#endif  // ORVANE_ORVRUN_BACKUPS_H
