// The summary line of a completed run.
#include "orvrun/summary.h"

#include <map>

#include "kernel/host_platform.h"
#include "kernel/line_path.h"
#include "kernel/sys_utils.h"
#include "orvrun/node_files.h"
#include "orvrun/run_record.h"
#include "orvrun/traits.h"
#include "sweepo/include_pass.h"

namespace orvrun {
namespace {

// Gives the singular word only when n is exactly one, so zero reads "0 areas" and one reads "1
// area".
std::string Count(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Lines compared one against one, the longer text's extra lines counted
// as changed too.
std::string LinesChanged(const RunChanges& changes) {
  // Compares the two texts line by line at the same index, without aligning them. One line
  // inserted at the top of [a,b,c] to make [x,a,b,c] therefore counts all four indexes as
  // differing: "4 lines changed".
  const std::size_t most =
      std::max(changes.before.size(), changes.after.size());
  std::size_t differ = 0;
  for (std::size_t i = 0; i < most; ++i)
    if (i >= changes.before.size() || i >= changes.after.size() ||
        changes.before[i] != changes.after[i])
      ++differ;
  // Bytes that changed in no line are the line ends.
  if (differ == 0) return "line ends changed";
  return Count(differ, "line", "lines") + " changed";
}

std::size_t AreaDefLines(const std::vector<std::string>& lines) {
  std::size_t count = 0;
  for (const std::string& line : lines)
    if (sweepo::IsAreaDefLine(sys_utils::Trim(line))) ++count;
  return count;
}

std::string AreasDeleted(const RunChanges& changes) {
  const std::size_t total = AreaDefLines(changes.before);
  const std::size_t kept = AreaDefLines(changes.after);
  // Taking the minimum keeps the unsigned subtraction from wrapping when the file gains area
  // lines. 5 before and 3 after gives "2 of 5 areas deleted"; 2 before and 4 after gives "0 of 2
  // areas deleted".
  return std::to_string(total - std::min(total, kept)) + " of " +
         Count(total, "area", "areas") + " deleted";
}

std::string AreasRenamed(const RunChanges& changes) {
  const std::vector<std::string> was = AreaPaths(changes.before);
  const std::vector<std::string> is = AreaPaths(changes.after);
  std::size_t renamed = 0;
  // Paths are paired by position only, so areas past the end of the shorter list are never counted
  // as renamed.
  for (std::size_t i = 0; i < was.size() && i < is.size(); ++i)
    if (was[i] != is[i]) ++renamed;
  std::string said = Count(renamed, "area", "areas") + " renamed";
  if (changes.kept.empty()) return said;
  said += ", " + std::to_string(changes.kept.size()) + " not renamed (";
  // Tallying in a std::map groups equal reasons and orders them by Kept's ordering. Kept values
  // {b, a, b} give "3 not renamed (1 …a, 2 …b)".
  std::map<pmovion::Kept, std::size_t> reasons;
  for (pmovion::Kept why : changes.kept) ++reasons[why];
  bool first = true;
  for (const auto& [why, n] : reasons) {
    said +=
        (first ? "" : ", ") + std::to_string(n) + " " + pmovion::KeptText(why);
    first = false;
  }
  return said + ")";
}

// The count of what the run's plug-in changes.
std::string Count(const RunChanges& changes) {
  switch (TraitsOf(*changes.plugin).counted) {
    case Counted::kLinesChanged:
      return LinesChanged(changes);
    case Counted::kAreasRenamed:
      return AreasRenamed(changes);
    case Counted::kAreasDeleted:
      return AreasDeleted(changes);
  }
  // Reached only for a Counted value outside the three cases above.
  return "changed";
}

}  // namespace

std::string WhatChanged(const RunChanges& changes) {
  if (changes.changed) return Count(changes);
  // pmovion's areas that stayed say why even when nothing changed: a
  // base directory that is not mounted shows here night after night.
  if (!changes.kept.empty()) return "nothing changed; " + Count(changes);
  return "nothing changed";
}

std::string SummaryLine(const RunChanges& changes) {
  std::string line = std::string("orvrun: ") + changes.plugin->name + ": " +
                     NativeForm(changes.file) + ": " + WhatChanged(changes);
  // An unchanged run names no backup and no undo command.
  if (!changes.changed) return line;
  if (!changes.backup.empty())
    line += "; backup " + ShellWord(line_path::FileName(changes.backup));
  if (changes.undoable)
    line += std::string("; undo: orvrun ") + changes.plugin->name + " " +
            changes.plugin->editedOption + " " +
            ShellWord(NativeForm(changes.file)) + " --undo";
  return line;
}

std::string ShellWord(const std::string& word) {
  // With a backslash separator, a word with none of these characters stays bare. Any other word,
  // and an empty one, is wrapped in double quotes, with nothing inside it escaped.
  if (platform::NativeSeparator() == '\\') {
    if (word.find_first_of(" \t&|<>^()%!,;=") == std::string::npos &&
        !word.empty())
      return word;
    return "\"" + word + "\"";
  }
  const std::string plain =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_./"
      ":@%+,=-";
  // On other systems, a non-empty word made only of these characters needs no quoting.
  if (!word.empty() && word.find_first_not_of(plain) == std::string::npos)
    return word;
  std::string quoted = "'";
  for (char c : word)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace orvrun
