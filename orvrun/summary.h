// The one line orvrun writes on standard error after a completed run, so
// that a log kept by cron tells what each night did: the plug-in, the file,
// what changed, the backup, and the command that takes the run back.
#ifndef ORVANE_ORVRUN_SUMMARY_H
#define ORVANE_ORVRUN_SUMMARY_H

#include <string>
#include <vector>

#include "kernel/plugins.h"
#include "pmovion/rename_pass.h"

namespace orvrun {

// What a completed run did to the file it edited.
struct RunChanges {
  const plugins::Plugin* plugin = nullptr;
  std::string file;                 // the edited file, as the plug-ins take it
  std::vector<std::string> before;  // its lines before the run
  std::vector<std::string> after;   // and after
  bool changed = false;             // its bytes differ
  std::vector<pmovion::Kept> kept;  // pmovion: the areas not renamed
  std::string backup;               // the run's backup; empty: none known
  bool undoable = false;            // an undo record was written
};

// The words for what changed: "12 lines changed", "2 of 5 areas deleted",
// "4 areas renamed, 2 not renamed (1 directory missing, 1 target taken)",
// or "nothing changed" (with pmovion's areas not renamed after it).
std::string WhatChanged(const RunChanges& changes);

// The whole line, without its line end: "orvrun: pmovion: /srv/fido/squish.cfg:
// 4 areas renamed, ...; backup squish.cfg.7.bak; undo: orvrun pmovion
// --config /srv/fido/squish.cfg --undo".
std::string SummaryLine(const RunChanges& changes);

// A word of a command line as this system's shell takes it: as it stands,
// or quoted where it holds a blank or another character the shell reads.
std::string ShellWord(const std::string& word);

}  // namespace orvrun

#endif  // ORVANE_ORVRUN_SUMMARY_H
