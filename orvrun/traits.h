// What orvrun does differently for each plug-in, one row for each row of
// the kernel's table of plug-ins. orvrun never asks which plug-in it runs:
// it asks the row what that plug-in does.
#ifndef ORVANE_ORVRUN_TRAITS_H
#define ORVANE_ORVRUN_TRAITS_H

#include <span>

#include "kernel/plugins.h"

namespace orvrun {

// How an option of a plug-in sets its parameters.
enum class OptionKind {
  kPath,     // a file: its key gets the path
  kFlag,     // its key gets TRUE
  kChar,     // --dot: Check1 TRUE and the character in Edit1
  kList,     // --list: copied in as blurbor.dsc
  kSummary,  // sweepo's summary: the pause, answered at once
  kPause,    // the pause, answered by the user
};

struct Option {
  const char* name;  // "--config"
  const char* key;   // the parameter it sets; empty for none
  OptionKind kind;
  const char* help;
};

// What the summary line of a completed run counts.
enum class Counted { kLinesChanged, kAreasRenamed, kAreasDeleted };

struct Traits {
  const plugins::Plugin* plugin;
  std::span<const Option> options;  // the plug-in's own, in help order
  Counted counted;
  // It reads a description list from the working directory (blurbor.dsc),
  // which a preview copies along with the configuration.
  bool takesList;
  // It renames message bases as well as the lines that name them: a preview
  // shows its plan instead of running on a copy, the undo record holds the
  // moves, its journal may stay behind, and areas left alone say why.
  bool movesBases;
  // It edits a file the Squish configuration only names, so its 04 is about
  // that file, or about areas the configuration takes from another file.
  bool editsAreaInclude;
};

// The row of `plugin`, which is a row of plugins::kTable.
const Traits& TraitsOf(const plugins::Plugin& plugin);

}  // namespace orvrun

#endif  // ORVANE_ORVRUN_TRAITS_H
