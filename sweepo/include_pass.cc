// The include cleaning pass of Sweeposmith.
#include "sweepo/include_pass.h"

#include <string>
#include <vector>

#include "kernel/folded_index.h"
#include "kernel/line_path.h"
#include "kernel/orvKernel.h"
#include "kernel/platform.h"
#include "kernel/plugins.h"
#include "kernel/safe_edit.h"
#include "kernel/sys_utils.h"
#include "kernel/textio.h"

namespace sweepo {
namespace {

// The keywords of the Squish configuration's area lines, and of
// fidoconfig's netmail and local areas, which GoldED lists as well and a
// Husky node defines nowhere else. NETAREA and BADAREA are the shortest.
constexpr std::string_view kAreaKeywords[] = {
    "ECHOAREA",       "NETAREA",         "BADAREA",     "DUPEAREA",
    "NETMAILINBOUND", "NETMAILOUTBOUND", "NETMAILAREA", "LOCALAREA"};
constexpr std::size_t kShortestKeyword = 7;

// The first words of lines that take areas from another file: fidoconfig's
// include and Squish's echo list in AREAS.BBS form.
constexpr std::string_view kOtherFileKeywords[] = {"INCLUDE", "AREASBBS"};

const std::string_view kAreaDef = "AREADEF";

// How many names ahead of the one going into the index have their slots
// fetched.
constexpr std::size_t kInsertAhead = 8;

// The area name of an area line as it stands, not folded.
std::string_view AreaNameAsWritten(std::string_view line) {
  // The keyword's letters are no blanks, so the first word runs on past
  // them at least.
  const std::size_t start =
      sys_utils::SkipBlanks(line, sys_utils::SkipWord(line, kShortestKeyword));
  return line.substr(start, sys_utils::SkipWord(line, start) - start);
}

// The temporary file is made anew in the include file's directory; were
// the Squish configuration that file, the making would remove it.
bool ConfigurationIsTempFile(const Sweep& sweep) {
  platform::FileInfo config;
  platform::FileInfo temp;
  return platform::Inspect(sweep.config.handle, &config) == 0 &&
         platform::InspectPath(
             line_path::SiblingPath(sweep.include.target,
                                    plugins::kSweepo.tempName),
             &temp) == 0 &&
         platform::SameFile(config, temp);
}

// The first word of an AREADEF tail as it stands.
std::string_view AreaDefWord(std::string_view tail) {
  const std::size_t start = sys_utils::SkipBlanks(tail);
  return tail.substr(start, sys_utils::SkipWord(tail, start) - start);
}

}  // namespace

bool DefinesArea(std::string_view line) {
  for (std::string_view keyword : kAreaKeywords)
    if (sys_utils::StartsWithFolded(line, keyword)) return true;
  return false;
}

std::string AreaName(std::string_view line) {
  return sys_utils::UpperCase(AreaNameAsWritten(line));
}

bool NamesAnotherFile(std::string_view line) {
  const std::size_t end = sys_utils::SkipWord(line);
  for (std::string_view keyword : kOtherFileKeywords)
    if (end == keyword.size() && sys_utils::StartsWithFolded(line, keyword))
      return true;
  return false;
}

bool IsAreaDefLine(std::string_view trimmed) {
  return sys_utils::StartsWithFolded(trimmed, kAreaDef);
}

std::string_view AreaDefTail(std::string_view trimmed) {
  return trimmed.size() > 8 ? trimmed.substr(8) : std::string_view();
}

std::string AreaDefName(std::string_view tail) {
  std::string name;
  AreaDefNameInto(tail, name);
  return name;
}

void AreaDefNameInto(std::string_view tail, std::string& name) {
  name.assign(AreaDefWord(tail));
  for (char& c : name) c = sys_utils::UpperAscii(c);
}

std::string SummaryLine(std::uint16_t total, std::uint16_t kept) {
  int deleted = static_cast<int>(total) - static_cast<int>(kept);
  return "Deleted/Total: " + std::to_string(deleted) + "/" +
         std::to_string(total);
}

void OpenInputs(Sweep& sweep, const orvKernel::Params& params) {
  // An empty path names no file: the run could not reread the
  // configuration by its name.
  if (params.SquishPath.empty())
    orvKernel::FinishPlugin(orvKernel::kConfigurationNotOpened);
  textio::OpenForReading(sweep.config, params.SquishPath, textio::kUnchecked);
  if (textio::ReadAndClearFailure() != 0)
    orvKernel::FinishPlugin(orvKernel::kConfigurationNotOpened);
  safe_edit::FinishUnlessReady(safe_edit::Open(sweep.include, params.Edit1),
                               orvKernel::kFileLeftAlone);
  if (ConfigurationIsTempFile(sweep))
    orvKernel::FinishPlugin(orvKernel::kConfigurationNotOpened);
  sweep.total = 0;
  sweep.kept = 0;
  ReadSquishAreas(sweep);
  sweep.backupPath =
      safe_edit::SettleBackupName(sweep.include, plugins::kSweepo);
}

void ReadSquishAreas(Sweep& sweep) {
  sweep.areas.Clear();
  // The names are gathered first and then go in all at once: the index is
  // sized once for them, and while one goes in the slots of the next few
  // are fetched. Added one by one as the lines came, each took a cache
  // miss of its own in a table larger than the cache, and the table was
  // rebuilt at every doubling.
  std::string names;
  std::vector<std::size_t> ends;
  while (!textio::AtEof(sweep.config)) {
    std::string_view line = textio::ReadLine(sweep.config);
    if (DefinesArea(line)) {
      names.append(AreaNameAsWritten(line));
      ends.push_back(names.size());
    }
    // Areas defined in another file are not seen here, and their AREADEF
    // lines would all go: the include file is left alone instead.
    if (NamesAnotherFile(line))
      orvKernel::FinishPlugin(orvKernel::kFileLeftAlone);
  }
  const auto nameAt = [&](std::size_t i) {
    const std::size_t start = i == 0 ? 0 : ends[i - 1];
    return std::string_view(names).substr(start, ends[i] - start);
  };
  sweep.areas.Reserve(ends.size(), names.size());
  for (std::size_t i = 0; i < ends.size(); ++i) {
    if (i + kInsertAhead < ends.size())
      sweep.areas.Prefetch(nameAt(i + kInsertAhead));
    sweep.areas.Insert(nameAt(i), 0);
  }
}

void CleanIncludeFile(Sweep& sweep) {
  safe_edit::Edit& include = sweep.include;
  safe_edit::FinishUnlessReady(
      safe_edit::CreateTemporary(include, plugins::kSweepo.tempName,
                                 textio::kChecked),
      orvKernel::kFileLeftAlone);
  // The "Processing" lines go out in blocks. The file operations are left
  // unchecked and checked here, after the lines before them are out, so a
  // failure ends the run where it did with a write per line.
  textio::ConsoleBlock console;
  // One buffer for every name: a hub's include file has hundreds of
  // thousands, many too long to be held without an allocation each.
  std::string name;
  // The names come in the include file's order, each to a slot anywhere
  // in a table larger than the cache, and a look-up that waited for its
  // own slot was most of the pass's time: the slots of the names a few
  // lines on are fetched while this one is looked up.
  textio::LookAhead lookAhead;
  const auto fetchSlot = [&sweep](std::string_view ahead) {
    const std::string_view trimmed = sys_utils::TrimView(ahead);
    if (IsAreaDefLine(trimmed))
      sweep.areas.Prefetch(AreaDefWord(AreaDefTail(trimmed)));
  };
  const auto check = [&console] {
    if (!textio::FailurePending()) return;
    console.Flush(textio::kUnchecked);
    textio::CheckIo();
  };
  for (;;) {
    const bool atEnd = textio::AtEof(include.input, textio::kUnchecked);
    check();
    if (atEnd) break;
    std::string_view line = sys_utils::TrimView(
        textio::ReadLine(include.input, textio::kUnchecked));
    check();
    lookAhead.Next(include.input, fetchSlot);
    if (!IsAreaDefLine(line)) {
      textio::WriteLine(include.output, line, textio::kUnchecked);
      check();
      continue;
    }
    std::string_view tail = AreaDefTail(line);
    AreaDefNameInto(tail, name);
    console.Line("Processing ", name);
    ++sweep.total;
    if (!FindSquishArea(sweep, name)) continue;
    textio::Write(include.output, "AREADEF ", textio::kUnchecked);
    textio::WriteLine(include.output, tail, textio::kUnchecked);
    check();
    ++sweep.kept;
  }
  console.Flush();
  safe_edit::Commit(include, sweep.backupPath);
  textio::CheckIo();
}

bool FindSquishArea(const Sweep& sweep, std::string_view name) {
  return sweep.areas.Find(name) != folded_index::FoldedIndex::kNotFound;
}

void RunSweep() {
  const orvKernel::Params& params = orvKernel::PluginParams();
  Sweep sweep;
  OpenInputs(sweep, params);
  CleanIncludeFile(sweep);
  if (params.Check1)
    orvKernel::EndOfRunPause(SummaryLine(sweep.total, sweep.kept));
  // Left unchecked: a failure here reaches FinishPlugin, which then leaves
  // the marker empty and exits with 101.
  textio::Close(sweep.config, textio::kUnchecked);
  orvKernel::FinishPlugin(orvKernel::kCompleted);
}

}  // namespace sweepo
