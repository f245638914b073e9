// The undo record.
#include "orvrun/undo_record.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "kernel/line_path.h"
#include "kernel/platform.h"

namespace orvrun {
namespace {

// ParseRecord accepts only this header or kVersion1, so any other header, a later version's too,
// reads as no record.
const char kHeader[] = "orvrun undo 2";
// Read only so that a refusal can name the record's backup and moves: such records have no
// workdir, base or end line.
const char kVersion1[] = "orvrun undo 1";
const char kEnd[] = "end";

// Splits at every TAB and keeps empty fields; a line with no TAB gives one field, so fields[0]
// always exists.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

// Drops one trailing CR per line so records saved with CRLF read the same; a final newline adds no
// empty line, so lines.back() is the end line itself.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// Sixteen zero-padded hex digits, a TAB, then the size in decimal: print 0x3ab with size 0 gives
// 00000000000003ab<TAB>0.
std::string StateText(const FileState& state) {
  char text[64];
  std::snprintf(text, sizeof text, "%016" PRIx64 "\t%" PRIu64, state.print,
                state.size);
  return text;
}

// Each value must be used up whole by strtoull; the empty checks matter because strtoull reads an
// empty field as 0 with end already at its terminator.
bool ParseState(const std::vector<std::string>& fields, FileState* state) {
  if (fields.size() != 3) return false;
  char* end = nullptr;
  state->print = std::strtoull(fields[1].c_str(), &end, 16);
  if (fields[1].empty() || *end != '\0') return false;
  state->size = std::strtoull(fields[2].c_str(), &end, 10);
  if (fields[2].empty() || *end != '\0') return false;
  state->stands = true;
  return true;
}

// One line of a record; false for a line no record of ours holds.
bool ParseField(const std::vector<std::string>& fields, bool version1,
                UndoRecord* record, bool* before, bool* after) {
  // The name and the field count together pick a line's meaning; a wrong count fails the record,
  // and a repeated field overwrites the earlier one. Version 1 move lines each make a base with
  // empty base paths; version 2 move lines join the last base line read, so a move before any base
  // fails.
  const std::string& name = fields[0];
  const std::size_t n = fields.size();
  if (name == "plugin" && n == 2)
    record->plugin = fields[1];
  else if (name == "file" && n == 2)
    record->file = fields[1];
  else if (name == "workdir" && n == 2 && !version1)
    record->workdir = fields[1];
  else if (name == "backup" && n == 2)
    record->backup = fields[1];
  else if (name == "before")
    *before = ParseState(fields, &record->before);
  else if (name == "after")
    *after = ParseState(fields, &record->after);
  else if (name == "base" && n == 3 && !version1)
    record->bases.push_back({fields[1], fields[2], {}});
  else if (name == "move" && n == 3 && version1)
    record->bases.push_back({"", "", {{fields[1], fields[2]}}});
  else if (name == "move" && n == 3 && !record->bases.empty())
    record->bases.back().files.push_back({fields[1], fields[2]});
  else
    return false;
  return true;
}

}  // namespace

std::string RecordPath(const std::string& plugin, const std::string& file) {
  return line_path::SiblingPath(
      file, line_path::FileName(file) + "." + plugin + ".undo");
}

// Values are copied as they stand, so they must hold no TAB or line end for ParseRecord to split
// them back.
std::string FormatRecord(const UndoRecord& record) {
  std::string text = std::string(kHeader) + "\n";
  text += "plugin\t" + record.plugin + "\n";
  text += "file\t" + record.file + "\n";
  text += "workdir\t" + record.workdir + "\n";
  text += "backup\t" + record.backup + "\n";
  text += "before\t" + StateText(record.before) + "\n";
  text += "after\t" + StateText(record.after) + "\n";
  for (const BaseMoves& base : record.bases) {
    text += "base\t" + base.oldBase + "\t" + base.newBase + "\n";
    for (const BaseRename& move : base.files)
      text += "move\t" + move.now + "\t" + move.was + "\n";
  }
  return text + kEnd + "\n";
}

Parsed ParseRecord(const std::string& text, UndoRecord* record) {
  *record = UndoRecord();
  const std::vector<std::string> lines = Lines(text);
  if (lines.empty()) return Parsed::kNoRecord;
  const bool version1 = lines.front() == kVersion1;
  if (!version1 && lines.front() != kHeader) return Parsed::kNoRecord;
  // A record cut short names part of the moves: undoing it would split
  // the bases.
  if (!version1 && lines.back() != kEnd) return Parsed::kNoRecord;
  // Version 2's end line is not a field; version 1 has no end line.
  const std::size_t last = version1 ? lines.size() : lines.size() - 1;
  bool before = false;
  bool after = false;
  for (std::size_t i = 1; i < last; ++i)
    if (!ParseField(Fields(lines[i]), version1, record, &before, &after))
      return Parsed::kNoRecord;
  if (!before || !after || record->plugin.empty() || record->file.empty() ||
      record->backup.empty() || (!version1 && record->workdir.empty()))
    return Parsed::kNoRecord;
  return version1 ? Parsed::kVersion1 : Parsed::kRecord;
}

// A stale temp is deleted first so CreateExclusive can succeed; the close error counts only when
// nothing failed before it, and the final directory sync's error is returned even though the new
// record already stands.
int WriteRecord(const std::string& path, const UndoRecord& record) {
  const std::string temp = path + ".tmp";
  platform::Delete(temp);
  platform::Handle handle = platform::kNoHandle;
  if (int error = platform::CreateExclusive(temp, &handle)) return error;
  const std::string text = FormatRecord(record);
  int error = platform::Write(handle, text.data(), text.size());
  if (error == 0) error = platform::Sync(handle);
  const int closed = platform::Close(handle);
  if (error == 0) error = closed;
  if (error == 0) error = platform::Replace(temp, path);
  if (error != 0) {
    platform::Delete(temp);
    return error;
  }
  return platform::SyncDirectoryOf(path);
}

}  // namespace orvrun
