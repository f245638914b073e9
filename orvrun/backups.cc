// The plug-ins' backups.
#include "orvrun/backups.h"

#include <algorithm>

#include "kernel/line_path.h"
#include "kernel/platform.h"
#include "orvrun/node_files.h"

namespace orvrun {
namespace {

// A backup that may be removed, and what orders it among the others.
struct Candidate {
  std::string path;
  // Last write time from the platform's file information; the smaller value sorts first and is
  // removed first.
  std::int64_t modified;
  // The suffix position, 1 to kBackupPositions, used only to break ties between equal times.
  int position;
};

}  // namespace

// Tries every position from 1 to kBackupPositions and keeps the names Stands reports, which
// accepts any entry, a directory too, while PruneBackups counts regular files only.
std::vector<std::string> BackupsBeside(const plugins::Plugin& plugin,
                                       const std::string& file) {
  std::vector<std::string> standing;
  for (int position = 1; position <= plugins::kBackupPositions; ++position) {
    const std::string path =
        line_path::SiblingPath(file, plugins::BackupNameAt(plugin, position));
    if (Stands(path)) standing.push_back(path);
  }
  return standing;
}

std::string BackupPattern(const plugins::Plugin& plugin,
                          const std::string& file) {
  // The literal "<c>" marks the varying suffix in the message; the path is given in this system's
  // separators.
  return NativeForm(
      line_path::SiblingPath(file, std::string(plugin.backupStem) + "<c>.bak"));
}

std::vector<std::string> PruneBackups(const plugins::Plugin& plugin,
                                      const std::string& file, int keep,
                                      std::vector<std::string>* failures) {
  platform::FileInfo edited;
  // Inspected once up front; when the edited file itself cannot be inspected, the same-file test
  // below is skipped and every regular backup name takes part.
  const bool editedStands = platform::InspectPath(file, &edited) == 0;
  std::vector<Candidate> candidates;
  for (int position = 1; position <= plugins::kBackupPositions; ++position) {
    const std::string path =
        line_path::SiblingPath(file, plugins::BackupNameAt(plugin, position));
    platform::FileInfo info;
    if (platform::InspectPath(path, &info) != 0 || !info.regular) continue;
    // The file being edited under a backup's name is no old copy of it.
    if (editedStands && platform::SameFile(info, edited)) continue;
    candidates.push_back({path, info.modified, position});
  }
  std::vector<std::string> removed;
  // When the candidates already fit within keep, nothing is removed and *failures is not touched.
  if (static_cast<int>(candidates.size()) <= keep) return removed;
  // Oldest first: times 100, 100, 200 at positions 3, 1, 2 sort as position 1, position 3,
  // position 2, so with keep 2 only position 1 is removed.
  std::sort(candidates.begin(), candidates.end(),
            [](const Candidate& a, const Candidate& b) {
              if (a.modified != b.modified) return a.modified < b.modified;
              return a.position < b.position;
            });
  const std::size_t surplus =
      candidates.size() - static_cast<std::size_t>(keep);
  for (std::size_t i = 0; i < surplus; ++i) {
    const std::string& path = candidates[i].path;
    // A failed delete is reported and skipped while the loop goes on, so more than keep backups
    // may remain afterwards.
    if (int error = platform::Delete(path)) {
      failures->push_back(NativeForm(path) + ": " + platform::ErrorText(error));
      continue;
    }
    removed.push_back(path);
  }
  // The directory is synced only when an entry actually went away.
  if (!removed.empty()) platform::SyncDirectoryOf(file);
  return removed;
}

}  // namespace orvrun
