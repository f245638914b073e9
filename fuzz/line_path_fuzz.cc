// Fuzzes the line and path helpers every pass uses (line_path and the trim
// of sys_utils). The whole input is one text, any bytes.
//
// What must hold:
// - CompactBlanks gives what the plain byte rule gives: the text without
//   bytes of code 32 or below at either end, where each run of TABs and
//   spaces inside shrinks to its last byte. So its result has no TAB or
//   space next to another, no blank at either end, and compacting it again
//   changes nothing. (Long texts take the loop that works sixteen bytes
//   at a time; the reference has none.)
// - Trim drops exactly the blanks at both ends.
// - FirstWord is the bytes from the first non-blank to the next blank: a
//   word of no blanks, found at that place in the text.
// - ExtractDir is everything before the last "\" or "/", with a "\" added
//   when that is two bytes, and empty without a separator; SiblingPath puts
//   a name in that directory, so that the directory of the result is the
//   directory of the path, and a path without separator gives the bare
//   name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_util.h"
#include "kernel/line_path.h"
#include "kernel/sys_utils.h"

namespace {

using fuzz::Blank;
using fuzz::Require;

bool SpaceOrTab(char c) { return c == ' ' || c == '\t'; }

std::string CompactRef(std::string_view text) {
  const std::string trimmed = fuzz::TrimRef(text);
  std::string out;
  for (std::size_t i = 0; i < trimmed.size(); ++i) {
    const bool nextJoins = i + 1 < trimmed.size() && SpaceOrTab(trimmed[i + 1]);
    if (SpaceOrTab(trimmed[i]) && nextJoins) continue;
    out += trimmed[i];
  }
  return out;
}

std::string ExtractDirRef(const std::string& path) {
  const std::size_t back = path.rfind('\\');
  const std::size_t slash = path.rfind('/');
  std::size_t last = std::string::npos;
  if (back != std::string::npos) last = back;
  if (slash != std::string::npos && (last == std::string::npos || slash > last))
    last = slash;
  if (last == std::string::npos) return {};
  std::string dir = path.substr(0, last);
  return dir.size() == 2 ? dir + "\\" : dir;
}

void CheckCompact(const std::string& text) {
  const std::string expected = CompactRef(text);
  std::string line = text;
  line_path::CompactBlanks(line);
  Require(line == expected, "CompactBlanks follows the byte rule");
  std::string again = expected;
  line_path::CompactBlanks(again);
  Require(again == expected, "CompactBlanks is idempotent");
  for (std::size_t i = 0; i + 1 < expected.size(); ++i)
    Require(!(SpaceOrTab(expected[i]) && SpaceOrTab(expected[i + 1])),
            "no run of TABs and spaces is left");
  Require(
      expected.empty() || (!Blank(expected.front()) && !Blank(expected.back())),
      "no blank at either end");
}

void CheckWords(const std::string& text) {
  Require(sys_utils::Trim(text) == fuzz::TrimRef(text),
          "Trim drops the end blanks");
  const std::string word = line_path::FirstWord(text);
  std::size_t start = 0;
  while (start < text.size() && Blank(text[start])) ++start;
  Require(text.compare(start, word.size(), word) == 0,
          "the first word stands after the leading blanks");
  for (char c : word) Require(!Blank(c), "a word holds no blank");
  const std::size_t after = start + word.size();
  Require(after == text.size() || Blank(text[after]),
          "the first word runs to a blank or the end");
}

void CheckPaths(const std::string& path) {
  const std::string dir = line_path::ExtractDir(path);
  Require(dir == ExtractDirRef(path), "ExtractDir cuts at the last separator");
  const bool hasSeparator = path.find_first_of("\\/") != std::string::npos;
  const std::string sibling = line_path::SiblingPath(path, "squish_.cfg.tmp");
  if (!hasSeparator) {
    Require(sibling == "squish_.cfg.tmp", "a bare name's sibling is bare");
    return;
  }
  Require(line_path::ExtractDir(sibling) == dir,
          "a sibling lies in the path's directory");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string text(fuzz::Bytes(data, size));
  CheckCompact(text);
  CheckWords(text);
  CheckPaths(text);
  return 0;
}
