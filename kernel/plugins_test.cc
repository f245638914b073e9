// The table of the plug-ins: the backup names every run and orvrun agree on.
#include "kernel/plugins.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(BackupSuffix, ThirtySixPositionsOverTheAlphabet) {
  struct Row {
    int position;
    const char* suffix;
  };
  const Row kRows[] = {
      {1, "1"},  {10, "0"}, {11, "_"},
      {12, "a"}, {27, "p"}, {28, "s"},  // no q, no r
      {35, "z"}, {36, ""},              // past the alphabet
      {0, ""},                          // outside the positions
      {37, ""},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.position);
    EXPECT_EQ(row.suffix, plugins::BackupSuffixAt(row.position));
  }
}

TEST(BackupNames, EachPluginHasThirtySixOfItsOwn) {
  struct Row {
    const plugins::Plugin& plugin;
    int position;
    const char* name;
  };
  const Row kRows[] = {
      {plugins::kBlurbo, 7, "squish.cfg.areas7.bak"},
      {plugins::kBlurbo, 36, "squish.cfg.areas.bak"},
      {plugins::kPmovion, 7, "squish.cfg.7.bak"},
      {plugins::kPmovion, 36, "squish.cfg..bak"},
      {plugins::kSweepo, 7, "goldarea.inc. 7.bak"},  // a blank before it
      {plugins::kSweepo, 36, "goldarea.inc. .bak"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.name, plugins::BackupNameAt(row.plugin, row.position));
    EXPECT_EQ(row.position, plugins::BackupPosition(row.plugin, row.name));
  }
  // No name is two plug-ins', so that a run never counts another's backup
  // as its own.
  std::set<std::string> all;
  for (const plugins::Plugin& plugin : plugins::kTable)
    for (int position = 1; position <= plugins::kBackupPositions; ++position)
      all.insert(plugins::BackupNameAt(plugin, position));
  EXPECT_EQ(3u * plugins::kBackupPositions, all.size());
  EXPECT_EQ(
      0, plugins::BackupPosition(plugins::kPmovion, "squish.cfg.areas7.bak"));
  EXPECT_EQ(0, plugins::BackupPosition(plugins::kPmovion, "squish.cfg.q.bak"));
}

TEST(FindPlugin, ByProgramNameOnly) {
  EXPECT_EQ(&plugins::kBlurbo, plugins::Find("blurbo"));
  EXPECT_EQ(&plugins::kPmovion, plugins::Find("pmovion"));
  EXPECT_EQ(&plugins::kSweepo, plugins::Find("sweepo"));
  EXPECT_EQ(nullptr, plugins::Find("Blurbo"));
  EXPECT_EQ(nullptr, plugins::Find("Blurbor"));
  EXPECT_EQ(nullptr, plugins::Find(""));
}

}  // namespace
