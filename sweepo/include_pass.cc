// The include cleaning pass of Sweeposmith.
#include "sweepo/include_pass.h"

#include <cstdint>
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

// How many lines of the include file are taken from its buffer at a time:
// enough for the index slots of all their names to be fetched side by
// side, few enough that the slots are still in the cache when the lines
// are worked on.
constexpr std::size_t kBatch = 16;

using HashedKey = folded_index::FoldedIndex::HashedKey;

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

// The lines of the include file that a pass works on together, trimmed,
// with their AREADEF names hashed and what the look-ups of those found.
struct IncludeBatch {
  std::string_view lines[kBatch];
  HashedKey keys[kBatch];
  bool areaDef[kBatch];
  bool found[kBatch];
};

// Looks up the AREADEF names of the batch's first `n` lines. The names come
// in the include file's order, each to a slot anywhere in a table larger
// than the cache, and from there to its entry, anywhere in a text larger
// than the cache. A look-up that waited for both in turn was most of the
// pass's time: the slots of all the batch's names are fetched, then their
// entries, and only then is the first looked up.
void LookUp(const folded_index::FoldedIndex& areas, IncludeBatch& batch,
            std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    batch.lines[i] = sys_utils::TrimView(batch.lines[i]);
    batch.areaDef[i] = IsAreaDefLine(batch.lines[i]);
    if (!batch.areaDef[i]) continue;
    batch.keys[i] = folded_index::FoldedIndex::Hash(
        AreaDefWord(AreaDefTail(batch.lines[i])));
    areas.Prefetch(batch.keys[i]);
  }
  for (std::size_t i = 0; i < n; ++i)
    if (batch.areaDef[i]) areas.PrefetchEntry(batch.keys[i]);
  // The look-ups in a loop of their own, whose steps the processor
  // overlaps where an entry is still on its way.
  for (std::size_t i = 0; i < n; ++i)
    batch.found[i] =
        batch.areaDef[i] &&
        areas.Find(batch.keys[i]) != folded_index::FoldedIndex::kNotFound;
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
  // The names are gathered first, each hashed once, and then go in all at
  // once: the index is sized once for them, and while one goes in the
  // slots of the next few are fetched. Added one by one as the lines came,
  // each took a cache miss of its own in a table larger than the cache,
  // and the table was rebuilt at every doubling.
  std::string names;
  std::vector<std::size_t> ends;
  std::vector<std::uint32_t> hashes;
  const auto take = [&](std::string_view line) {
    if (DefinesArea(line)) {
      const std::string_view name = AreaNameAsWritten(line);
      names.append(name);
      ends.push_back(names.size());
      hashes.push_back(folded_index::FoldedIndex::Hash(name).hash);
    }
    // Areas defined in another file are not seen here, and their AREADEF
    // lines would all go: the include file is left alone instead.
    if (NamesAnotherFile(line))
      orvKernel::FinishPlugin(orvKernel::kFileLeftAlone);
  };
  std::string_view lines[kBatch];
  while (const std::size_t n = textio::ReadLines(sweep.config, lines, kBatch))
    for (std::size_t i = 0; i < n; ++i) take(lines[i]);
  const auto keyAt = [&](std::size_t i) {
    const std::size_t start = i == 0 ? 0 : ends[i - 1];
    return HashedKey{std::string_view(names).substr(start, ends[i] - start),
                     hashes[i]};
  };
  sweep.areas.Reserve(ends.size(), names.size());
  for (std::size_t i = 0; i < ends.size(); ++i) {
    if (i + kInsertAhead < ends.size())
      sweep.areas.Prefetch(keyAt(i + kInsertAhead));
    sweep.areas.Insert(keyAt(i), 0);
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
  const auto check = [&console] {
    if (!textio::FailurePending()) return;
    console.Flush(textio::kUnchecked);
    textio::CheckIo();
  };
  IncludeBatch batch;
  auto& [lines, keys, areaDef, found] = batch;
  for (;;) {
    const std::size_t n =
        textio::ReadLines(include.input, lines, kBatch, textio::kUnchecked);
    check();
    if (n == 0) break;
    LookUp(sweep.areas, batch, n);
    for (std::size_t i = 0; i < n; ++i) {
      if (!areaDef[i]) {
        textio::WriteLine(include.output, lines[i], textio::kUnchecked);
        check();
        continue;
      }
      // The name is the word hashed for the look-up, upper-cased.
      name.assign(keys[i].key);
      for (char& c : name) c = sys_utils::UpperAscii(c);
      console.Line("Processing ", name);
      ++sweep.total;
      if (!found[i]) continue;
      textio::Write(include.output, "AREADEF ", textio::kUnchecked);
      textio::WriteLine(include.output, AreaDefTail(lines[i]),
                        textio::kUnchecked);
      check();
      ++sweep.kept;
    }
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
