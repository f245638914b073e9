// The record orvrun keeps beside a file it had a plug-in edit, so that
// --undo can put the node back as it was before that run.
//
// It is a small text file named after the edited file and the plug-in
// ("squish.cfg.pmovion.undo"), one field per line, tab between a field's
// name and its values:
//
//   orvrun undo 1
//   plugin<TAB>pmovion
//   file<TAB>\srv\fido\squish.cfg           the file edited, links followed
//   backup<TAB>\srv\fido\squish.cfg.7.bak   where the run kept the old text
//   before<TAB>9f1c...<TAB>12345            the old text's fingerprint, size
//   after<TAB>03ab...<TAB>12401             the new text's
//   move<TAB>\srv\mail\FIDO_A.sqd<TAB>\srv\mail\AUTO0001.sqd
//                                           a base file's new name, old name
//
// Paths are written as the plug-ins take them. Each run through orvrun
// that changes the file writes the record anew; --undo removes it.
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

struct UndoRecord {
  std::string plugin;
  std::string file;
  std::string backup;
  FileState before;
  FileState after;
  std::vector<BaseRename> moves;
};

// The record's path for `plugin` runs on `file` (links followed).
std::string RecordPath(const std::string& plugin, const std::string& file);

std::string FormatRecord(const UndoRecord& record);

// False for a text that is no record of this format.
bool ParseRecord(const std::string& text, UndoRecord* record);

}  // namespace orvrun

#endif  // ORVANE_ORVRUN_UNDO_RECORD_H
