// The area rename pass of Movionsmith.
//
// A run reads the configuration twice. The first reading finds every echo
// area line and the base path it names; then every area is planned, with
// nothing touched yet. The plan goes into the journal, and only then do the
// bases take their new names, as second links where the file system has
// them. The second reading writes the new configuration and the console
// lines. Once the new configuration stands, the old names go, and last the
// journal. A run stopped anywhere leaves the journal, and the next run
// mends from it first.
#include "pmovion/rename_pass.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "kernel/line_path.h"
#include "kernel/orvKernel.h"
#include "kernel/platform.h"
#include "kernel/plugins.h"
#include "kernel/safe_edit.h"
#include "kernel/sys_utils.h"
#include "kernel/textio.h"
#include "pmovion/journal.h"
#include "pmovion/message_base.h"

namespace pmovion {
namespace {

using message_base::FoldedName;
using textio::kUnchecked;

constexpr std::size_t kFieldWindow = 255;
constexpr std::size_t kNoMove = static_cast<std::size_t>(-1);

// What the plan says of one echo area line. Its tag and path, as the first
// reading found them, stand in RenamePass::fields: one block for every
// line instead of two strings each, which on a hub's configuration were
// much of the run's memory.
struct AreaPlan {
  enum Outcome : std::uint8_t { kUnselected, kRenamed, kNotRenamed };

  std::size_t at = 0;  // where its tag starts in the block; the path follows
  std::uint16_t tagSize = 0;  // both are at most 255 characters long
  std::uint16_t pathSize = 0;
  Outcome outcome = kUnselected;
  Kept why = Kept::kNameRefused;  // for kNotRenamed: the reason
  std::size_t move = kNoMove;     // its base's files in RenamePass::moves
};

// Everything one run works with.
struct RenamePass {
  safe_edit::Edit edit;                 // the configuration and its new text
  std::string backupName;               // D\squish.cfg.?.bak, settled first
  std::vector<AreaPlan> areas;          // every echo area line, in order
  std::string fields;                   // their tags and paths
  message_base::NamedPaths namedPaths;  // the base paths they name
  std::unordered_set<std::string> givenPaths;  // new paths given, by FoldedName
  message_base::Directories directories;       // base directories listed
  std::vector<message_base::BaseMove> moves;   // the bases that take new names
  std::size_t carried = 0;                     // moves[0, carried) are done
  bool journaled = false;                      // the journal stands
  bool unjournaled = false;  // its name is taken: no base moves
  bool whole = true;         // no base was left split
};

bool IsAutoNamed(const std::string& path) {
  std::size_t start = path.size() > 8 ? path.size() - 8 : 0;
  return sys_utils::UpperCase(path.substr(start, 4)) == "AUTO";
}

std::string_view TagOf(const RenamePass& pass, const AreaPlan& area) {
  return std::string_view(pass.fields).substr(area.at, area.tagSize);
}

std::string_view PathOf(const RenamePass& pass, const AreaPlan& area) {
  return std::string_view(pass.fields)
      .substr(area.at + area.tagSize, area.pathSize);
}

// An area whose base does not exist yet still owns the path its line
// names, so every line's path is known before the first area is planned.
void ReadAreas(RenamePass& pass) {
  std::string text;
  AreaFields named;
  while (!textio::AtEof(pass.edit.input, kUnchecked)) {
    text = textio::ReadLine(pass.edit.input, kUnchecked);
    line_path::CompactBlanks(text);
    if (!ParseAreaLine(text, &named)) continue;
    pass.namedPaths.Add(named.path);
    AreaPlan area;
    area.at = pass.fields.size();
    area.tagSize = static_cast<std::uint16_t>(named.tag.size());
    area.pathSize = static_cast<std::uint16_t>(named.path.size());
    pass.fields.append(named.tag).append(named.path);
    pass.areas.push_back(area);
  }
  pass.namedPaths.Seal();
  textio::ReopenAtStart(pass.edit.input, kUnchecked);
}

// Mends what a stopped run left, before this run looks at any base. False
// when the run must end here: the configuration was not read whole, so
// the names it uses are not known, or the mending failed (the journal
// stays for the next run).
bool RecoverStoppedRun(RenamePass& pass) {
  if (!textio::FailurePending()) {
    const journal::Recovered recovered =
        journal::Recover(pass.edit.target, pass.namedPaths);
    if (recovered.error == 0) return true;
    textio::Fail(recovered.error, "mend the bases listed in",
                 journal::PathFor(pass.edit.target));
  }
  safe_edit::Abandon(pass.edit);
  return false;
}

// True when another line, or an area planned before, has the path.
bool PathInUse(const RenamePass& pass, const std::string& newPath,
               const std::string& newKey, const std::string& oldKey) {
  std::size_t lines = pass.namedPaths.Count(newPath);
  if (newKey == oldKey) --lines;
  return lines > 0 || pass.givenPaths.count(newKey) > 0;
}

// Room for a move of every area that may get a new path, made once: grown
// by doubling, the list of a hub's moves would take twice its memory.
void ReserveMoves(RenamePass& pass) {
  std::size_t selectable = 0;
  for (const AreaPlan& area : pass.areas)
    if (orvKernel::PluginParams().Check3 ||
        IsAutoNamed(std::string(PathOf(pass, area))))
      ++selectable;
  pass.moves.reserve(selectable);
}

// Why a base that PlanBaseMove found unfit keeps its name.
Kept KeptFor(message_base::Found found) {
  switch (found) {
    case message_base::Found::kTargetTaken:
      return Kept::kTargetTaken;
    case message_base::Found::kCaseClash:
      return Kept::kCaseClash;
    case message_base::Found::kNoDirectory:
      return Kept::kNoDirectory;
    case message_base::Found::kNoBases:
      return Kept::kNoBases;
    case message_base::Found::kUnmovable:
      return Kept::kUnmovable;
    default:
      return Kept::kUnreadable;
  }
}

// Why the area may not take `newPath`, or nothing when it may.
std::optional<Kept> Unfit(RenamePass& pass, const std::string& tag,
                          const std::string& path, const std::string& newPath,
                          message_base::BaseMove* move) {
  if (!message_base::IsSafeBaseName(TagToBaseName(tag)))
    return Kept::kUnsafeName;
  if (!MayTakePath(tag, newPath)) return Kept::kTooLong;
  // Two areas sharing one base keep sharing it, as the sysop set them up.
  if (pass.namedPaths.Count(path) > 1) return Kept::kSharedBase;
  if (PathInUse(pass, newPath, FoldedName(newPath), FoldedName(path)))
    return Kept::kTargetTaken;
  const message_base::Found found =
      message_base::PlanBaseMove(pass.directories, path, newPath, move);
  if (found != message_base::Found::kReady) return KeptFor(found);
  return std::nullopt;
}

// Decides whether the area gets its new path, and which files go along.
void PlanArea(RenamePass& pass, AreaPlan& area) {
  const std::string tag(TagOf(pass, area));
  const std::string path(PathOf(pass, area));
  const std::string newPath = NewBasePath({tag, path, {}});
  if (newPath.empty()) return;
  const std::string newKey = FoldedName(newPath);
  if (newPath == path) {
    area.outcome = AreaPlan::kRenamed;
    pass.givenPaths.insert(newKey);
    return;
  }
  message_base::BaseMove move;
  if (std::optional<Kept> why = Unfit(pass, tag, path, newPath, &move)) {
    area.outcome = AreaPlan::kNotRenamed;
    area.why = *why;
    return;
  }
  if (move.files.empty()) {
    area.outcome = AreaPlan::kRenamed;
    pass.givenPaths.insert(newKey);
    return;
  }
  // A move that cannot be journaled is not made: a stop half way could
  // not be mended.
  if (pass.unjournaled) {
    area.outcome = AreaPlan::kNotRenamed;
    area.why = Kept::kJournalTaken;
    return;
  }
  area.outcome = AreaPlan::kRenamed;
  pass.givenPaths.insert(newKey);
  area.move = pass.moves.size();
  pass.moves.push_back(std::move(move));
}

// Gives the planned bases their new names, once the plan is safe in the
// journal. A base whose name is refused stays as it was, and its area
// keeps its line.
void MoveBases(RenamePass& pass) {
  if (pass.moves.empty() || textio::FailurePending()) return;
  if (int error = journal::Write(pass.edit.target, pass.moves)) {
    textio::Fail(error, "write", journal::PathFor(pass.edit.target));
    return;
  }
  pass.journaled = true;
  for (AreaPlan& area : pass.areas) {
    if (area.move == kNoMove) continue;
    message_base::BaseMove& move = pass.moves[area.move];
    const message_base::Renamed renamed = message_base::RenameMessageBase(move);
    if (renamed == message_base::Renamed::kSplit) {
      // The failure is pending: nothing more moves, and the journal stays
      // for the next run to mend the split base.
      area.outcome = AreaPlan::kNotRenamed;
      area.why = Kept::kNameRefused;
      pass.whole = false;
      return;
    }
    if (renamed == message_base::Renamed::kNotRenamed) {
      area.outcome = AreaPlan::kNotRenamed;
      area.why = Kept::kNameRefused;
      move.files.clear();
    }
    pass.carried = area.move + 1;
  }
  // The new names are durable before any configuration names them.
  if (int error = message_base::SyncDirectories(pass.moves))
    textio::Fail(error, "sync directory of", pass.moves.front().newBase);
}

// What the run does with one echo area line.
struct AreaResult {
  std::string console;              // its console line; empty when unselected
  std::optional<std::string> line;  // its new line; none when it stays
};

// The area's line as the new configuration holds it, and its console
// line; nothing when the area was not selected and its line stays.
AreaResult RenameArea(const RenamePass& pass, const AreaPlan& plan,
                      const AreaFields& area) {
  if (plan.outcome == AreaPlan::kUnselected) return {};
  AreaResult result;
  result.console = area.path + " -> " + area.tag + " :";
  if (plan.outcome == AreaPlan::kNotRenamed) {
    result.console += "Not renamed";
    return result;
  }
  const std::size_t files =
      plan.move == kNoMove ? 0 : pass.moves[plan.move].files.size();
  result.console += "Renamed " + std::to_string(files) + " files";
  result.line =
      "EchoArea " + area.tag + " " + NewBasePath(area) + area.remainder;
  return result;
}

// Reads the configuration again and hands every line of the new text to
// `write`, and every area's console line to `say`, in file order.
template <typename Write, typename Say>
void RebuildConfiguration(RenamePass& pass, Write&& write, Say&& say) {
  std::size_t number = 0;
  while (!textio::AtEof(pass.edit.input, kUnchecked)) {
    std::string line(textio::ReadLine(pass.edit.input, kUnchecked));
    line_path::CompactBlanks(line);
    AreaFields area;
    if (ParseAreaLine(line, &area)) {
      // The plan holds only for the file it was made from.
      if (number >= pass.areas.size() ||
          PathOf(pass, pass.areas[number]) != area.path ||
          TagOf(pass, pass.areas[number]) != area.tag) {
        textio::Fail(textio::kErrorDiskRead, "read", pass.edit.target);
      } else {
        AreaResult result = RenameArea(pass, pass.areas[number], area);
        if (!result.console.empty()) say(result.console);
        if (result.line) line = std::move(*result.line);
      }
      ++number;
    }
    write(line);
  }
  if (number != pass.areas.size())
    textio::Fail(textio::kErrorDiskRead, "read", pass.edit.target);
}

void WriteConfiguration(RenamePass& pass) {
  RebuildConfiguration(
      pass,
      [&pass](const std::string& line) {
        textio::WriteLine(pass.edit.output, line, kUnchecked);
      },
      [](const std::string& console) {
        textio::ConsoleLine(console, kUnchecked);
      });
}

// Every area planned, nothing touched yet.
void PlanAreas(RenamePass& pass) {
  pass.unjournaled = journal::NameTaken(pass.edit.target);
  ReserveMoves(pass);
  for (AreaPlan& area : pass.areas) PlanArea(pass, area);
}

// Puts the new configuration in place and settles the bases after it: the
// old names go when it stands, the new ones when it does not.
void ReplaceConfiguration(RenamePass& pass) {
  const bool replaced =
      safe_edit::Commit(pass.edit, pass.backupName, safe_edit::kKeepLock);
  bool settled = pass.whole;
  for (std::size_t i = pass.carried; i > 0; --i) {
    const message_base::BaseMove& move = pass.moves[i - 1];
    const bool done = replaced ? message_base::DropOldNames(move)
                               : message_base::TakeBack(move);
    settled = settled && done;
  }
  if (pass.carried > 0) {
    if (int error = message_base::SyncDirectories(pass.moves)) {
      textio::Fail(error, "sync directory of", pass.moves.front().oldBase);
      settled = false;
    }
  }
  // A journal that is still needed stays for the next run.
  if (pass.journaled && settled) {
    const std::string journalPath = journal::PathFor(pass.edit.target);
    if (int error = journal::Remove(journalPath))
      textio::Fail(error, "remove", journalPath);
  }
  safe_edit::ReleaseLock(pass.edit);
}

}  // namespace

const char* KeptText(Kept why) {
  switch (why) {
    case Kept::kUnsafeName:
      return "unsafe name";
    case Kept::kTooLong:
      return "path too long";
    case Kept::kSharedBase:
      return "base shared";
    case Kept::kTargetTaken:
      return "target taken";
    case Kept::kCaseClash:
      return "case clash";
    case Kept::kUnreadable:
      return "directory unreadable";
    case Kept::kNoDirectory:
      return "directory missing";
    case Kept::kNoBases:
      return "no base in directory";
    case Kept::kNameRefused:
      return "name refused";
    case Kept::kJournalTaken:
      return "journal name taken";
    case Kept::kUnmovable:
      return "file held or read-only";
  }
  return "";
}

bool ParseAreaLine(const std::string& text, AreaFields* fields) {
  if (sys_utils::UpperCase(text.substr(0, 8)) != "ECHOAREA") return false;
  const std::string keyword = line_path::FirstWord(text);
  // fidoconfig's defaults for the areas that follow, not an area.
  if (sys_utils::UpperCase(keyword) == "ECHOAREADEFAULTS") return false;
  const std::size_t tagStart = sys_utils::SkipBlanks(text, keyword.size());
  const std::size_t tagEnd = sys_utils::SkipWord(text, tagStart);
  const std::size_t pathStart = sys_utils::SkipBlanks(text, tagEnd);
  const std::size_t pathEnd = sys_utils::SkipWord(text, pathStart);
  if (tagEnd == tagStart || pathEnd == pathStart) return false;
  // A word longer than its field would be cut, and the line rebuilt from
  // the pieces would name neither the old base nor the new one.
  if (tagEnd - keyword.size() > kFieldWindow || pathEnd - tagEnd > kFieldWindow)
    return false;
  fields->tag = text.substr(tagStart, tagEnd - tagStart);
  fields->path = text.substr(pathStart, pathEnd - pathStart);
  fields->remainder = text.substr(pathEnd);
  return true;
}

std::string TagToBaseName(const std::string& tag) {
  const orvKernel::Params& params = orvKernel::PluginParams();
  if (!params.Check1 || params.Edit1.size() != 1) return tag;
  std::string name = tag;
  for (char& c : name)
    if (c == '.') c = params.Edit1[0];
  return name;
}

std::string NewBasePath(const AreaFields& fields) {
  const std::string& path = fields.path;
  if (IsAutoNamed(path)) {
    std::string dir = path.size() > 8 ? path.substr(0, path.size() - 8) : "";
    return dir + TagToBaseName(fields.tag);
  }
  if (!orvKernel::PluginParams().Check3) return {};
  // Both separators end a directory, as both do on Windows.
  const std::size_t slash = path.find_last_of("\\/");
  const std::size_t dir = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(0, dir) + TagToBaseName(fields.tag);
}

bool MayTakePath(const std::string& tag, const std::string& newPath) {
  // Tags come with the mail from other systems: none may lead the base out
  // of its directory, or onto a device.
  if (!message_base::IsSafeBaseName(TagToBaseName(tag))) return false;
  // The rebuilt line gives the path one blank and the path in its field of
  // 255 characters. A longer path would make the next run take the line
  // for no area at all: it would neither know the base is taken nor find
  // it when mending a stopped run.
  return newPath.size() < kFieldWindow;
}

void RunRenamePass() {
  RenamePass pass;
  safe_edit::FinishUnlessReady(
      safe_edit::Open(pass.edit, orvKernel::PluginParams().SquishPath),
      orvKernel::kConfigurationNotOpened);
  ReadAreas(pass);
  if (!RecoverStoppedRun(pass)) return;
  // Settled before anything changes: a taken backup name found only at
  // the end would leave the bases moved and the configuration unreplaced.
  pass.backupName = safe_edit::SettleBackupName(pass.edit, plugins::kPmovion);
  safe_edit::FinishUnlessReady(
      safe_edit::CreateTemporary(pass.edit, plugins::kPmovion.tempName),
      orvKernel::kFileLeftAlone);
  PlanAreas(pass);
  MoveBases(pass);
  WriteConfiguration(pass);
  ReplaceConfiguration(pass);
}

int PreviewRenamePass(Preview* preview) {
  *preview = Preview();
  const std::string& path = orvKernel::PluginParams().SquishPath;
  if (path.empty()) return textio::kErrorNotOpen;
  RenamePass pass;
  if (int error = platform::ResolveLinks(path, &pass.edit.target)) return error;
  textio::OpenForReading(pass.edit.input, pass.edit.target, kUnchecked);
  if (int error = textio::ReadAndClearFailure()) return error;
  preview->mendsFirst = journal::Pending(pass.edit.target);
  ReadAreas(pass);
  PlanAreas(pass);
  RebuildConfiguration(
      pass,
      [preview](const std::string& line) { preview->lines.push_back(line); },
      [preview](const std::string& console) {
        preview->console.push_back(console);
      });
  for (const AreaPlan& area : pass.areas)
    if (area.outcome == AreaPlan::kNotRenamed)
      preview->kept.push_back(area.why);
  for (const message_base::BaseMove& move : pass.moves)
    for (const message_base::FileMove& file : move.files)
      preview->renames.push_back({message_base::OldPath(move, file),
                                  message_base::NewPath(move, file)});
  textio::Close(pass.edit.input, kUnchecked);
  return textio::ReadAndClearFailure();
}

}  // namespace pmovion
