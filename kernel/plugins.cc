// The table of the plug-ins.
#include "plugins.h"

namespace plugins {
namespace {

constexpr std::string_view kBackupEnding = ".bak";

}  // namespace

const Plugin* Find(std::string_view name) {
  for (const Plugin& plugin : kTable)
    if (name == plugin.name) return &plugin;
  return nullptr;
}

std::string BackupSuffixAt(int position) {
  // Position 36, and any position outside 1 to 35, gives no suffix; otherwise the alphabet is
  // indexed from zero, so position 12 takes kBackupAlphabet[11], 'a'.
  if (position < 1 || position >= kBackupPositions) return {};
  return std::string(1, kBackupAlphabet[position - 1]);
}

std::string BackupNameAt(const Plugin& plugin, int position) {
  return std::string(plugin.backupStem) + BackupSuffixAt(position) +
         std::string(kBackupEnding);
}

int BackupPosition(const Plugin& plugin, std::string_view name) {
  // Rebuilds each of the 36 names in turn, the last being the one without a suffix, so pmovion's
  // "squish.cfg..bak" gives 36.
  for (int position = 1; position <= kBackupPositions; ++position)
    if (name == BackupNameAt(plugin, position)) return position;
  return 0;
}

}  // namespace plugins
