// Fuzzes pmovion's text rules: the echo area line parse
// (pmovion::ParseAreaLine), the new base path (TagToBaseName,
// NewBasePath), the line rebuilt with it, and the safe base name rule
// (pmovion::message_base::IsSafeBaseName).
//
// Input: a byte of flags (bit 0 Check1, bit 1 Check3, bit 2 an Edit1 of
// two characters), a byte that is Edit1's character (a blank gives an
// empty Edit1, as a trimmed parameter would be), then lines cut at LF.
// Each line is compacted, as the pass reads it.
//
// What must hold for every line:
// - the parse agrees with a reference: the first eight bytes ECHOAREA
//   (a-z folded) and a first word other than EchoAreaDefaults, then a tag
//   and a path, each the first word of the 255 bytes that follow the word
//   before it and not cut by that window; the remainder is all after the
//   path;
// - the new path is, for a path whose four bytes eight from its end read
//   AUTO, the path without its last eight bytes, else with Check3 the path
//   up to its last separator, followed by the tag with each "." made
//   Edit1's character when Check1 is set and Edit1 is one character; empty
//   when the area is not selected;
// - a line the pass would rebuild ("EchoArea " + tag + " " + new path +
//   remainder, for a path MayTakePath allows or the old path itself)
//   parses back, as it stands and compacted by the next run, to the same
//   tag, new path and remainder;
// - a base name IsSafeBaseName accepts is a plain name of the directory:
//   an independent predicate agrees (no separator or drive colon, no
//   control byte or character Windows forbids, not "." or "..", no device
//   name before the first dot, COM and LPT ports with 0 to 9 or the
//   superscripts one to three among them), and the new base lies in the
//   directory the rule gives it. The predicate is also held against every
//   raw line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_util.h"
#include "kernel/line_path.h"
#include "kernel/orvKernel.h"
#include "pmovion/message_base.h"
#include "pmovion/rename_pass.h"

namespace {

using fuzz::Require;
using fuzz::Upper;

constexpr std::size_t kWindow = 255;

// The word of `line` after position `from` when it lies whole within the
// 255 bytes from there; *end is where it ends.
bool FieldAt(const std::string& line, std::size_t from, std::string* word,
             std::size_t* end) {
  const std::string inWindow = fuzz::FirstWordRef(line.substr(from, kWindow));
  const fuzz::Word whole = fuzz::WordAt(line, from);
  if (inWindow.empty() ||
      inWindow != line.substr(whole.start, whole.end - whole.start))
    return false;
  *word = inWindow;
  *end = whole.end;
  return true;
}

bool ParseRef(const std::string& line, pmovion::AreaFields* area) {
  if (Upper(line.substr(0, 8)) != "ECHOAREA") return false;
  const std::size_t keywordEnd = fuzz::WordAt(line, 0).end;
  if (Upper(line.substr(0, keywordEnd)) == "ECHOAREADEFAULTS") return false;
  std::size_t tagEnd = 0;
  std::size_t pathEnd = 0;
  if (!FieldAt(line, keywordEnd, &area->tag, &tagEnd)) return false;
  if (!FieldAt(line, tagEnd, &area->path, &pathEnd)) return false;
  area->remainder = line.substr(pathEnd);
  return true;
}

std::string BaseNameRef(const std::string& tag,
                        const orvKernel::Params& params) {
  std::string name = tag;
  if (!params.Check1 || params.Edit1.size() != 1) return name;
  for (char& c : name)
    if (c == '.') c = params.Edit1[0];
  return name;
}

// The directory part the new name is put after; *selected is false when
// the area gets no new path.
std::string DirectoryRef(const std::string& path,
                         const orvKernel::Params& params, bool* selected) {
  const std::size_t n = path.size();
  const std::string four = n >= 8 ? path.substr(n - 8, 4) : path.substr(0, 4);
  *selected = true;
  if (Upper(four) == "AUTO") return n > 8 ? path.substr(0, n - 8) : "";
  *selected = params.Check3;
  std::size_t cut = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (path[i] == '\\' || path[i] == '/') cut = i + 1;
  return path.substr(0, cut);
}

bool IsDeviceStem(const std::string& stem) {
  for (const char* name : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (stem == name) return true;
  const std::string port = stem.substr(0, 3);
  if (stem.size() != 4 || (port != "COM" && port != "LPT")) return false;
  // A digit, or the superscripts one to three of the Windows code page.
  return std::string_view("0123456789\xB9\xB2\xB3").find(stem[3]) !=
         std::string_view::npos;
}

bool PlainNameRef(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
    if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos)
      return false;
  }
  return !IsDeviceStem(Upper(name.substr(0, name.find('.'))));
}

bool SameFields(const pmovion::AreaFields& a, const pmovion::AreaFields& b) {
  return a.tag == b.tag && a.path == b.path && a.remainder == b.remainder;
}

void CheckLine(std::string line, const orvKernel::Params& params) {
  Require(pmovion::message_base::IsSafeBaseName(line) == PlainNameRef(line),
          "IsSafeBaseName agrees with the plain name rule");
  line_path::CompactBlanks(line);
  pmovion::AreaFields area;
  pmovion::AreaFields expected;
  const bool parsed = pmovion::ParseAreaLine(line, &area);
  Require(parsed == ParseRef(line, &expected), "the same lines are areas");
  if (!parsed) return;
  Require(SameFields(area, expected), "the same tag, path and remainder");

  const std::string base = pmovion::TagToBaseName(area.tag);
  Require(base == BaseNameRef(area.tag, params), "the base name rule");
  bool selected = false;
  const std::string dir = DirectoryRef(area.path, params, &selected);
  const std::string newPath = pmovion::NewBasePath(area);
  Require(newPath == (selected ? dir + base : ""), "the new path rule");
  if (!selected) return;

  const bool safe = pmovion::message_base::IsSafeBaseName(base);
  Require(safe == PlainNameRef(base), "a safe base name is a plain name");
  if (safe)
    Require(line_path::DirectoryPrefix(newPath) ==
                line_path::DirectoryPrefix(dir + "x"),
            "a safe base stays in its directory");
  const bool may = pmovion::MayTakePath(area.tag, newPath);
  Require(may == (safe && newPath.size() <= 254),
          "a base moves to a plain name whose path fits the line");
  if (!may && newPath != area.path) return;

  const std::string rebuilt =
      "EchoArea " + area.tag + " " + newPath + area.remainder;
  pmovion::AreaFields again;
  Require(pmovion::ParseAreaLine(rebuilt, &again) &&
              SameFields(again, {area.tag, newPath, area.remainder}),
          "a rebuilt line parses back");
  std::string compacted = rebuilt;
  line_path::CompactBlanks(compacted);
  Require(pmovion::ParseAreaLine(compacted, &again) &&
              SameFields(again, {area.tag, newPath, area.remainder}),
          "a rebuilt line parses back in the next run");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size < 2) return 0;
  orvKernel::Params params;
  params.Check1 = (data[0] & 1) != 0;
  params.Check3 = (data[0] & 2) != 0;
  const char edit = static_cast<char>(data[1]);
  if (!fuzz::Blank(edit)) params.Edit1.assign((data[0] & 4) != 0 ? 2 : 1, edit);
  orvKernel::SetPluginParams(params);
  for (const std::string& line :
       fuzz::SplitAtLf(fuzz::Bytes(data + 2, size - 2)))
    CheckLine(line, params);
  return 0;
}
