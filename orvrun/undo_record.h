// The record orvrun keeps beside a file it had a plug-in edit, so that
// --undo can put the node back as it was before that run.
//
// It is a small text file named after the edited file and the plug-in
// ("squish.cfg.pmovion.undo"), one field per line, a TAB between a field's
// name and its values, and an end line, without which it is no record:
//
//   orvrun undo 2
//   plugin<TAB>pmovion
//   file<TAB>\srv\fido\squish.cfg           the file edited, links followed
//   workdir<TAB>\srv\fido                   where the plug-in ran
//   backup<TAB>\srv\fido\squish.cfg.7.bak   where the run kept the old text
//   before<TAB>9f1c...<TAB>12345            the old text's fingerprint, size
//   after<TAB>03ab...<TAB>12401             the new text's
//   base<TAB>mail\AUTO0001<TAB>mail\FIDO_A  an area's base path before and
//                                           after, as the configuration writes
//                                           it
//   move<TAB>mail\FIDO_A.sqd<TAB>mail\AUTO0001.sqd
//                                           a file of that base: its name
//                                           now, and its name before
//   end
//
// File and backup paths are written as the plug-ins take them; base paths
// as the configuration names them, relative ones meaning the same from the
// working directory. orvrun writes the record after the run, from what the
// run did, like every file the project edits: whole or not at all.
#ifndef ORVANE_ORVRUN_UNDO_RECORD_H
#define ORVANE_ORVRUN_UNDO_RECORD_H

#include <cstdint>
#include <string>
#include <vector>

#include "orvrun/node_files.h"

namespace orvrun {

struct BaseRename {
  std::string now;  // the name the run gave the file
  std::string was;  // its name before
};

// One area whose base the run renamed, and its files.
struct BaseMoves {
  std::string oldBase;  // as the configuration wrote it before the run
  std::string newBase;  // and after
  std::vector<BaseRename> files;
};

struct UndoRecord {
  std::string plugin;
  std::string file;
  std::string workdir;
  std::string backup;
  FileState before;
  FileState after;
  std::vector<BaseMoves> bases;
};

// The record's path for `plugin` runs on `file` (links followed).
std::string RecordPath(const std::string& plugin, const std::string& file);

std::string FormatRecord(const UndoRecord& record);

enum class Parsed {
  kRecord,    // a whole record of this version
  kVersion1,  // a record of the first version: its backup and moves are
              // in `record` (bases of one file each, no paths of areas),
              // for a message, but it is not undone
  kNoRecord,  // cut short, or no record of ours at all
};

Parsed ParseRecord(const std::string& text, UndoRecord* record);

// Writes the record like every file the project edits: a temporary file
// beside it, made durable, then put in its place in one step. 0 or the
// error number; the record that stood stays as it was on failure.
int WriteRecord(const std::string& path, const UndoRecord& record);

}  // namespace orvrun

#endif  // ORVANE_ORVRUN_UNDO_RECORD_H
