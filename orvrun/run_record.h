// What a run through orvrun did, told from the node as it stood before the
// plug-in started and as it stands after, so that the undo record says
// what happened and never what a preview expected.
#ifndef ORVANE_ORVRUN_RUN_RECORD_H
#define ORVANE_ORVRUN_RUN_RECORD_H

#include <map>
#include <string>
#include <vector>

#include "kernel/platform.h"
#include "orvrun/job.h"
#include "orvrun/node_files.h"

namespace orvrun {

// A name's file as it stood: enough to tell a new or changed one.
struct Identity {
  bool stands = false;
  platform::FileInfo info;
};

// What orvrun notes before it starts the plug-in.
struct Snapshot {
  bool whole = true;  // everything below could be read: a record made from
                      // less would leave bases out
  FileState text;     // the edited file's bytes
  Identity file;      // and the file itself
  std::vector<std::string> lines;           // its lines
  std::map<std::string, Identity> backups;  // every backup name of the
                                            // three plug-ins beside it
  // pmovion: the names with a base's extension in each directory the
  // configuration's echo areas name, by directory part.
  std::map<std::string, std::vector<std::string>> listings;
};

Snapshot TakeSnapshot(const Job& job);

// The base paths of a configuration's echo area lines, in file order, as
// pmovion reads them.
std::vector<std::string> AreaPaths(const std::vector<std::string>& lines);

// What the run did, as far as --undo is concerned.
struct RunRecord {
  bool changed = false;     // the file's bytes differ from the snapshot's
  std::string backup;       // the run's backup; empty when none is known
  bool written = false;     // an undo record for the run stands now
  std::string notUndoable;  // why none could be written, for a message
};

// Under the plug-ins' lock, after the plug-in has ended: finds the run's
// backup (the one name of its kind that is new or changed and holds the
// old text, no backup of another kind having changed), and for pmovion the
// base files that now stand under the new paths, and writes the undo
// record. Where the run cannot be undone, the record of an earlier run is
// removed, as it no longer fits the file.
RunRecord RecordTheRun(const Job& job, const Snapshot& before);

}  // namespace orvrun

#endif  // ORVANE_ORVRUN_RUN_RECORD_H
