// The undo record.
#include "orvrun/undo_record.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace orvrun {
namespace {

const char kHeader[] = "orvrun undo 1";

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

std::string StateText(const FileState& state) {
  char text[64];
  std::snprintf(text, sizeof text, "%016" PRIx64 "\t%" PRIu64, state.print,
                state.size);
  return text;
}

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

}  // namespace

std::string RecordPath(const std::string& plugin, const std::string& file) {
  return Beside(file, BaseName(file) + "." + plugin + ".undo");
}

std::string FormatRecord(const UndoRecord& record) {
  std::string text = std::string(kHeader) + "\n";
  text += "plugin\t" + record.plugin + "\n";
  text += "file\t" + record.file + "\n";
  text += "backup\t" + record.backup + "\n";
  text += "before\t" + StateText(record.before) + "\n";
  text += "after\t" + StateText(record.after) + "\n";
  for (const BaseRename& move : record.moves)
    text += "move\t" + move.now + "\t" + move.was + "\n";
  return text;
}

bool ParseRecord(const std::string& text, UndoRecord* record) {
  *record = UndoRecord();
  std::size_t start = 0;
  bool first = true;
  bool haveBefore = false;
  bool haveAfter = false;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (first) {
      if (line != kHeader) return false;
      first = false;
      continue;
    }
    const std::vector<std::string> fields = Fields(line);
    const std::string& name = fields[0];
    if (name == "plugin" && fields.size() == 2) record->plugin = fields[1];
    else if (name == "file" && fields.size() == 2) record->file = fields[1];
    else if (name == "backup" && fields.size() == 2) record->backup = fields[1];
    else if (name == "before") haveBefore = ParseState(fields, &record->before);
    else if (name == "after") haveAfter = ParseState(fields, &record->after);
    else if (name == "move" && fields.size() == 3)
      record->moves.push_back({fields[1], fields[2]});
    else return false;
  }
  return !first && haveBefore && haveAfter && !record->plugin.empty() &&
         !record->file.empty() && !record->backup.empty();
}

}  // namespace orvrun
