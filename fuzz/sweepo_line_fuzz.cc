// Fuzzes sweepo's line classification: the area lines of the Squish
// configuration (DefinesArea, AreaName), the AREADEF
// lines of the include file (IsAreaDefLine, AreaDefTail, AreaDefName), and
// the look-up of AREADEF names among the area names (folded_index), each
// against a plain reference.
//
// Input: lines cut at LF; each is taken both as a line of the
// configuration and as a line of the include file.
//
// What must hold:
// - an area line begins, at its first byte, with ECHOAREA, NETAREA,
//   BADAREA, DUPEAREA, NETMAILINBOUND, NETMAILOUTBOUND, NETMAILAREA or
//   LOCALAREA, a-z folded; its name is the word after its first word,
//   upper-cased;
// - an AREADEF line is one whose trimmed text begins with AREADEF, a-z
//   folded; its tail is the trimmed text from its ninth byte, its name the
//   tail's first word upper-cased;
// - the line sweepo keeps, "AREADEF " and the tail, is an AREADEF line
//   again with the same tail and name, so a second run keeps it as it is;
// - an AREADEF name is found among the area names seen so far exactly when
//   it equals one of them, a-z folded and every other byte as it is.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "fuzz/fuzz_util.h"
#include "kernel/folded_index.h"
#include "sweepo/include_pass.h"

namespace {

using fuzz::Require;
using fuzz::Upper;

bool IsAreaLineRef(const std::string& line) {
  const std::string upper = Upper(line);
  for (const char* keyword :
       {"ECHOAREA", "NETAREA", "BADAREA", "DUPEAREA", "NETMAILINBOUND",
        "NETMAILOUTBOUND", "NETMAILAREA", "LOCALAREA"})
    if (upper.rfind(keyword, 0) == 0) return true;
  return false;
}

// The second word of the line, as written.
std::string SecondWord(const std::string& line) {
  const fuzz::Word first = fuzz::WordAt(line, 0);
  return fuzz::FirstWordRef(std::string_view(line).substr(first.end));
}

struct Run {
  folded_index::FoldedIndex names;   // area names met, as sweepo keeps them
  std::set<std::string> upperNames;  // the same, upper-cased
};

void CheckAreaLine(const std::string& line, Run& run) {
  const bool area = IsAreaLineRef(line);
  Require(sweepo::DefinesArea(line) == area, "the same lines are area lines");
  if (!area) return;
  const std::string name = SecondWord(line);
  Require(sweepo::AreaName(line) == Upper(name), "an area line's name");
  const bool isNew = run.upperNames.insert(Upper(name)).second;
  Require(run.names.Insert(name, 0) == isNew, "a name goes in once, folded");
}

void CheckAreaDefLine(const std::string& line, Run& run) {
  const std::string trimmed = fuzz::TrimRef(line);
  const bool areaDef = Upper(trimmed).rfind("AREADEF", 0) == 0;
  Require(sweepo::IsAreaDefLine(trimmed) == areaDef,
          "the same lines are AREADEF lines");
  if (!areaDef) return;
  const std::string tail = trimmed.size() > 8 ? trimmed.substr(8) : "";
  Require(sweepo::AreaDefTail(trimmed) == tail, "the tail from the ninth byte");
  const std::string name = Upper(fuzz::FirstWordRef(tail));
  Require(sweepo::AreaDefName(tail) == name, "the tail's first word");
  Require((run.names.Find(name) != folded_index::FoldedIndex::kNotFound) ==
              (run.upperNames.count(name) != 0),
          "a name is found exactly when an area has it");

  const std::string kept = fuzz::TrimRef("AREADEF " + tail);
  Require(sweepo::IsAreaDefLine(kept) && sweepo::AreaDefTail(kept) == tail &&
              sweepo::AreaDefName(sweepo::AreaDefTail(kept)) == name,
          "a kept line is kept again as it is");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  Run run;
  for (const std::string& line : fuzz::SplitAtLf(fuzz::Bytes(data, size))) {
    CheckAreaLine(line, run);
    CheckAreaDefLine(line, run);
  }
  return 0;
}
