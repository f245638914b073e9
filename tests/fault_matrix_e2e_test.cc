// Show that a run of any plug-in that fails at any file or console call,
// with a full disk, an I/O error or a refusal, or that is killed there,
// never costs the node its file: the edited file holds its whole old or
// whole new text, a new one has the old beside it, and the marker and the
// exit code tell which. For Movionsmith also that every message base stays
// where the standing configuration names it, and that the next run mends
// what a stopped one left and completes the edit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>

#include "kernel/line_path.h"
#include "tests/e2e.h"
#include "tests/fault_matrix.h"

namespace {

using fault_matrix::Problems;
using fault_matrix::Subject;
using fault_matrix::Tree;
using Params = std::vector<std::pair<std::string, std::string>>;

// A small node with what a run of each plug-in meets on a real one: the
// special areas, auto-created and hand-named areas in both line styles,
// old descriptions, comments, blanks and TABs, a Ctrl-Z tail. The node
// stands in "fido", the working directory above it.

void MakeBlurboNode(const e2e::Scratch& s) {
  s.MakeDir("fido");
  s.Write("Blurbor.dat",
          e2e::Params({{"SquishPath", s.WinPath("fido/squish.cfg")},
                       {"Check1", "TRUE"},
                       {"Check2", "TRUE"}}));
  s.Write("blurbor.dsc",
          "; descriptions\r\nFIDO.SUPPORT Questions and answers\r\n"
          "LOCAL.TALK  Talk of the town\r\nRU.LINUX\tLinux\r\n");
  s.Write("fido/squish.cfg",
          "; Squish configuration of 2:5020/1  \r\n"
          "NetArea  NETMAIL  D:\\Mail\\netmail\r\n"
          "EchoArea  FIDO.SUPPORT\tD:\\Mail\\AUTO0001 -$ 2:5020/2\r\n"
          "EchoArea LOCAL.TALK D:\\Mail\\talk -$n\"Old words\" -$m200 "
          "2:5020/3\r\n"
          "EchoArea RU.LINUX D:\\Mail\\linux -b Squish -a 2:5020/1 "
          "2:5020/4\r\n"
          "EchoArea NO.LIST D:\\Mail\\nolist -$\r\n"
          "\x1a"
          "EchoArea HIDDEN D:\\Mail\\hidden\r\n");
}

void MakeSweepoNode(const e2e::Scratch& s) {
  s.MakeDir("fido");
  s.MakeDir("fido/golded");
  s.Write("Sweepor.dat",
          e2e::Params({{"SquishPath", s.WinPath("fido/squish.cfg")},
                       {"Edit1", s.WinPath("fido/golded/goldarea.inc")},
                       {"Check1", "TRUE"}}));
  s.Write("fido/squish.cfg",
          "; areas of 2:5020/1\r\nNetArea NETMAIL D:\\Mail\\netmail\r\n"
          "EchoArea FIDO.SUPPORT D:\\Mail\\support -$\r\n"
          "EchoArea Local.Talk D:\\Mail\\talk -$\r\n"
          ";EchoArea OLD.AREA D:\\Mail\\old -$\r\n");
  s.Write("fido/golded/goldarea.inc",
          "; GoldED areas\r\n"
          "AREADEF NETMAIL \"Netmail\" 0 Net Squish D:\\Mail\\netmail\r\n"
          "  AreaDef  fido.support  \"Support\" 0 Echo Squish "
          "D:\\Mail\\support  \r\n"
          "AREADEF OLD.AREA \"Old\" 0 Echo Squish D:\\Mail\\old\r\n"
          "AREASEP ! \"Echomail\" 0 Echo\r\n"
          "AREADEF\tLOCAL.TALK \"Talk\" 0 Echo Squish D:\\Mail\\talk\r\n");
}

// Movionsmith's part: the message bases.

const char* const kExts[] = {".sqd", ".sqi", ".sql", ".sqp"};

// An area line of the node and where a completed run leaves its base.
struct Area {
  std::string keyword;
  std::string tag;
  std::string base;     // its files at the start
  std::string renamed;  // its base after a completed run; empty: kept
  std::string files;    // which files it has, by their last letters
};

// Auto-created areas, one with half a base and one with none yet, a
// NetArea, and hand-named areas, which are renamed only with Check3.
std::vector<Area> NodeAreas(bool check3) {
  std::vector<Area> areas;
  const char* const kFiles[] = {"dilp", "dilp", "dilp", "di", ""};
  for (int n = 1; n <= 5; ++n) {
    const std::string i = std::to_string(n);
    areas.push_back({"EchoArea", "FIDO.A" + i, "fido/Mail/AUTO000" + i,
                     "fido/Mail/FIDO_A" + i, kFiles[n - 1]});
  }
  areas.push_back({"NetArea", "NETMAIL", "fido/Mail/netmail", "", "dilp"});
  areas.push_back({"EchoArea", "LOCAL.HAND", "fido/Mail/handname",
                   check3 ? "fido/Mail/LOCAL_HAND" : "", "dilp"});
  areas.push_back({"EchoArea", "LOCAL.TALK", "fido/Mail/talk",
                   check3 ? "fido/Mail/LOCAL_TALK" : "", "dilp"});
  return areas;
}

std::vector<std::string> FilesOf(const Area& area, const std::string& base) {
  std::vector<std::string> files;
  for (const char* ext : kExts)
    if (area.files.find(ext[3]) != std::string::npos)
      files.push_back(base + ext);
  return files;
}

// The configuration and base files at the start; each file holds its own
// name, so that its bytes tell where it came from.
void MakePmovionNode(const e2e::Scratch& s, bool check3) {
  Params params = {{"SquishPath", s.WinPath("fido/squish.cfg")},
                   {"Check1", "TRUE"},
                   {"Edit1", "_"}};
  if (check3)
    params.insert(params.end(), {{"Check3", "TRUE"}, {"Check2", "TRUE"}});
  s.Write("Movionr.dat", e2e::Params(params));
  s.MakeDir("fido");
  s.MakeDir("fido/Mail");
  std::string config = "  ; areas of the node  \r\n";
  for (const Area& area : NodeAreas(check3)) {
    config += area.keyword + "  " + area.tag + "\t" + s.WinPath(area.base) +
              " -$ 1:2/3\r\n";
    for (const std::string& file : FilesOf(area, area.base))
      s.Write(file, file);
  }
  s.Write("fido/squish.cfg", config);
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  return {std::istream_iterator<std::string>(in),
          std::istream_iterator<std::string>()};
}

bool SameKeyword(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The base the configuration names for the area, relative to the scratch
// directory; empty when no line or more than one names the area.
std::string ConfiguredBase(const e2e::Scratch& s, const std::string& config,
                           const Area& area) {
  std::string base;
  int lines = 0;
  std::istringstream in(config);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> words = Words(line);
    if (words.size() < 3 || !SameKeyword(words[0], area.keyword) ||
        words[1] != area.tag)
      continue;
    ++lines;
    const std::string root = s.WinPath() + "\\";
    base = words[2];
    if (base.compare(0, root.size(), root) == 0) base.erase(0, root.size());
    for (char& c : base)
      if (c == '\\') c = '/';
  }
  return lines == 1 ? base : std::string();
}

// Where the bytes of a base file stand in `tree`, for the report.
std::string WhereIs(const Tree& tree, const std::string& bytes) {
  std::string names;
  for (const auto& [name, held] : tree)
    if (held == bytes) names += (names.empty() ? "" : ", ") + name;
  return names.empty() ? "nowhere" : "at " + names;
}

// Every area's files, with their own bytes, at the base the standing
// configuration names: the tosser finds every message of the node.
void CheckReachable(const e2e::Scratch& s, bool check3, const Tree& tree,
                    Problems& problems) {
  const std::string config = s.Read("fido/squish.cfg");
  for (const Area& area : NodeAreas(check3)) {
    const std::string base = ConfiguredBase(s, config, area);
    if (base.empty()) {
      problems.push_back("lost: no single line names " + area.tag);
      continue;
    }
    const std::vector<std::string> had = FilesOf(area, area.base);
    const std::vector<std::string> has = FilesOf(area, base);
    for (std::size_t i = 0; i < had.size(); ++i) {
      auto it = tree.find(has[i]);
      if (it != tree.end() && it->second == had[i]) continue;
      problems.push_back("lost: squish.cfg names " + base + " for " + area.tag +
                         ", but " + had[i] + " is " + WhereIs(tree, had[i]));
      break;
    }
  }
}

// Everything a completed run leaves: each base reachable once, under its
// new name, with no second name beside it, and the configuration
// `expected` that an undisturbed run writes.
void CheckComplete(const e2e::Scratch& s, bool check3,
                   const std::string& expected, const e2e::Result& run,
                   Problems& problems) {
  const Tree tree = s.Tree();
  CheckReachable(s, check3, tree, problems);
  const std::string config = s.Read("fido/squish.cfg");
  std::set<std::string> bases;
  for (const Area& area : NodeAreas(check3)) {
    const std::string configured = ConfiguredBase(s, config, area);
    for (const std::string& file : FilesOf(area, configured))
      bases.insert(file);
    if (!area.renamed.empty() && configured == area.base)
      problems.push_back("not renamed: " + area.tag + " kept " + area.base);
  }
  for (const auto& [name, bytes] : tree)
    if (name.rfind("fido/Mail/", 0) == 0 && bases.count(name) == 0)
      problems.push_back("second name: " + name + " holds " += bytes);
  if (config != expected)
    problems.push_back("squish.cfg differs from an undisturbed run's");
  for (const char* name : {"fido/pmovion.jnl", "fido/squish_.cfg.tmp"})
    if (tree.count(name) != 0)
      problems.push_back(std::string("left over: ") + name);
  if (run.exitCode != 100 || s.Read("Movionr.End") != "00")
    problems.push_back("the next run exited " + std::to_string(run.exitCode) +
                       " with marker \"" + s.Read("Movionr.End") + "\"");
}

std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t end; (end = text.find("\r\n", from)) != std::string::npos;
       from = end + 2)
    lines.push_back(text.substr(from, end - from));
  lines.push_back(text.substr(from));
  return lines;
}

// A new configuration the moves allow: each line as an undisturbed run
// writes it, or compacted only, for an area whose base could not take its
// new name and so keeps its old one.
bool AllowedByTheMoves(const std::string& old, const std::string& clean,
                       const std::string& got) {
  const std::vector<std::string> was = CrLfLines(old);
  const std::vector<std::string> full = CrLfLines(clean);
  const std::vector<std::string> is = CrLfLines(got);
  if (is.size() != full.size() || was.size() != full.size()) return false;
  for (std::size_t i = 0; i < is.size(); ++i) {
    std::string kept = was[i];
    line_path::CompactBlanks(kept);
    if (is[i] != full[i] && is[i] != kept) return false;
  }
  return true;
}

// After a failure every base is where the standing configuration names
// it; after a kill, once the next run has mended from the journal. Either
// way that next run completes the edit.
void CheckPmovionCase(bool check3, const fault_matrix::Case& c,
                      Problems& problems) {
  if (!c.fault.Kill()) {
    Problems failed;
    CheckReachable(c.scratch, check3, c.scratch.Tree(), failed);
    for (const std::string& problem : failed)
      problems.push_back("after the failed run, " + problem);
  }
  const e2e::Result next = c.scratch.Run("pmovion", c.undisturbed);
  CheckComplete(c.scratch, check3, c.clean, next, problems);
}

Subject Blurbo(const std::string& name, bool refuseLinks) {
  return {.name = name,
          .program = "blurbo",
          .stem = "Blurbor",
          .edited = "fido/squish.cfg",
          .temp = "fido/squish_.cfg.tmp",
          .backups = "fido/squish\\.cfg\\.areas[0-9_a-ps-z]?\\.bak",
          .refuseLinks = refuseLinks,
          .makeNode = MakeBlurboNode};
}

Subject Sweepo(const std::string& name, bool refuseLinks) {
  return {.name = name,
          .program = "sweepo",
          .stem = "Sweepor",
          .edited = "fido/golded/goldarea.inc",
          .temp = "fido/golded/golded.inc.tmp.x3",
          .backups = "fido/golded/goldarea\\.inc\\. [0-9_a-ps-z]?\\.bak",
          .refuseLinks = refuseLinks,
          .makeNode = MakeSweepoNode};
}

// With Check3 every area with a base moves, hand-named ones too; without
// it those stay, and the run must leave them as they are.
Subject Pmovion(const std::string& name, bool check3, bool refuseLinks) {
  return {
      .name = name,
      .program = "pmovion",
      .stem = "Movionr",
      .edited = "fido/squish.cfg",
      .temp = "fido/squish_.cfg.tmp",
      .backups = "fido/squish\\.cfg\\.[0-9_a-ps-z]?\\.bak",
      .refuseLinks = refuseLinks,
      .makeNode =
          [check3](const e2e::Scratch& s) { MakePmovionNode(s, check3); },
      .isNewText = AllowedByTheMoves,
      .checkCase = [check3](const fault_matrix::Case& c,
                            Problems& p) { CheckPmovionCase(check3, c, p); }};
}

// Nodes that an undisturbed run writes back as they stand: compacted, CR
// LF, the descriptions in place, the areas defined, the one auto-created
// area on a base directory that is not there.

void MakeSettledBlurboNode(const e2e::Scratch& s) {
  s.MakeDir("fido");
  s.Write("Blurbor.dat",
          e2e::Params({{"SquishPath", s.WinPath("fido/squish.cfg")}}));
  s.Write("blurbor.dsc", "FIDO.SUPPORT New words\r\nRU.LINUX Linux\r\n");
  s.Write(
      "fido/squish.cfg",
      "; Squish configuration of 2:5020/1\r\n"
      "NetArea NETMAIL D:\\Mail\\netmail\r\n"
      "EchoArea FIDO.SUPPORT D:\\Mail\\support -$ -$n\"Answers\" 2:5020/2\r\n"
      "EchoArea RU.LINUX D:\\Mail\\linux -d \"Linux\" -b Squish -a 2:5020/1\r\n"
      "EchoArea NO.LIST D:\\Mail\\nolist -$\r\n"
      "\x1a"
      "EchoArea HIDDEN  D:\\Mail\\hidden\r\n");
}

void MakeSettledSweepoNode(const e2e::Scratch& s) {
  s.MakeDir("fido");
  s.MakeDir("fido/golded");
  s.Write("Sweepor.dat",
          e2e::Params({{"SquishPath", s.WinPath("fido/squish.cfg")},
                       {"Edit1", s.WinPath("fido/golded/goldarea.inc")},
                       {"Check1", "TRUE"}}));
  s.Write("fido/squish.cfg",
          "NetArea NETMAIL D:\\Mail\\netmail\r\n"
          "EchoArea FIDO.SUPPORT D:\\Mail\\support -$\r\n");
  s.Write(
      "fido/golded/goldarea.inc",
      "; GoldED areas\r\n"
      "AREADEF NETMAIL \"Netmail\" 0 Net Squish D:\\Mail\\netmail\r\n"
      "AREADEF fido.support \"Support\" 0 Echo Squish D:\\Mail\\support\r\n");
}

void MakeSettledPmovionNode(const e2e::Scratch& s) {
  s.Write("Movionr.dat",
          e2e::Params({{"SquishPath", s.WinPath("fido/squish.cfg")},
                       {"Check1", "TRUE"},
                       {"Edit1", "_"}}));
  s.MakeDir("fido");
  s.MakeDir("fido/Mail");
  s.Write("fido/Mail/handname.sqd", "hand");
  s.Write("fido/squish.cfg", "NetArea NETMAIL " +
                                 s.WinPath("fido/Mail/netmail") +
                                 " -$\r\n"
                                 "EchoArea LOCAL.HAND " +
                                 s.WinPath("fido/Mail/handname") +
                                 " -$\r\n"
                                 "EchoArea FIDO.A1 " +
                                 s.WinPath("fido/Gone/AUTO0001") + " -$\r\n");
}

// Each plug-in is a test of its own, so that ctest runs them side by side.
class FaultMatrix : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = fault_matrix::WhyNotHere();
    if (!why.empty()) GTEST_SKIP() << why;
  }
};

// Each over a system with hard links, and over one without, where the
// backup is a copy.
TEST_F(FaultMatrix, Blurbo) {
  fault_matrix::ExpectNothingLost(
      "blurbo",
      {Blurbo("blurbo", false), Blurbo("blurbo (no hard links)", true)});
}

TEST_F(FaultMatrix, Sweepo) {
  fault_matrix::ExpectNothingLost(
      "sweepo",
      {Sweepo("sweepo", false), Sweepo("sweepo (no hard links)", true)});
}

// Renaming the hand-named areas too, renaming only the auto-created ones,
// and on a system that gives a file no second name, so that both the
// faulty run and the next one move the bases instead of linking them.
TEST_F(FaultMatrix, Pmovion) {
  fault_matrix::ExpectNothingLost(
      "pmovion", {Pmovion("pmovion", true, false),
                  Pmovion("pmovion (auto-named areas only)", false, false),
                  Pmovion("pmovion (no hard links)", true, true)});
}

// Show that a run that would write back the text it read keeps the node
// as it stands under every fault: no backup, the file not touched, the
// temporary file gone after a completed run.
TEST_F(FaultMatrix, RunsThatChangeNothing) {
  fault_matrix::ExpectNothingLost(
      "no change",
      {{.name = "blurbo (no change)",
        .program = "blurbo",
        .stem = "Blurbor",
        .edited = "fido/squish.cfg",
        .temp = "fido/squish_.cfg.tmp",
        .backups = "fido/squish\\.cfg\\.areas[0-9_a-ps-z]?\\.bak",
        .changesNothing = true,
        .makeNode = MakeSettledBlurboNode},
       {.name = "sweepo (no change)",
        .program = "sweepo",
        .stem = "Sweepor",
        .edited = "fido/golded/goldarea.inc",
        .temp = "fido/golded/golded.inc.tmp.x3",
        .backups = "fido/golded/goldarea\\.inc\\. [0-9_a-ps-z]?\\.bak",
        .changesNothing = true,
        .makeNode = MakeSettledSweepoNode},
       {.name = "pmovion (no change)",
        .program = "pmovion",
        .stem = "Movionr",
        .edited = "fido/squish.cfg",
        .temp = "fido/squish_.cfg.tmp",
        .backups = "fido/squish\\.cfg\\.[0-9_a-ps-z]?\\.bak",
        .changesNothing = true,
        .makeNode = MakeSettledPmovionNode}});
}

// orvrun's --keep-backups over sweepo's node with five old backups, the
// oldest written first.
const char* const kOldBackups[] = {"3", "a", "", "z", "7"};

void MakePruningNode(const e2e::Scratch& s) {
  MakeSweepoNode(s);
  int age = 0;
  for (const char* suffix : kOldBackups) {
    const std::string name =
        std::string("fido/golded/goldarea.inc. ") + suffix + ".bak";
    s.Write(name, std::string("old ") + suffix);
    const timespec times[2] = {{1000000 + age, 0}, {1000000 + age, 0}};
    ::utimensat(AT_FDCWD, s.Path(name).c_str(), times, 0);
    ++age;
  }
}

const std::vector<std::string> kPruningRun = {"sweepo",
                                              "--config",
                                              "fido/squish.cfg",
                                              "--include",
                                              "fido/golded/goldarea.inc",
                                              "--keep-backups",
                                              "3",
                                              "--quiet"};

std::map<std::string, std::string> SweepoBackups(const e2e::Scratch& s) {
  std::map<std::string, std::string> backups;
  const std::regex pattern("fido/golded/goldarea\\.inc\\. .?\\.bak");
  for (const auto& [name, bytes] : s.Tree())
    if (std::regex_match(name, pattern)) backups[name] = bytes;
  return backups;
}

// One pruning run on a fresh node with the fault, and the next run after
// it: what does not hold.
Problems PruneWithFault(const fault_matrix::Fault& fault) {
  e2e::Scratch s(fault_matrix::NodeParent());
  MakePruningNode(s);
  const std::string include = s.Read("fido/golded/goldarea.inc");
  fault_matrix::RunWithFault(s, "orvrun",
                             {.args = kPruningRun, .captureErr = true}, fault);
  Problems problems;
  // What stands is whole: an old backup as it was, or the run's own.
  const auto backups = SweepoBackups(s);
  std::set<std::string> oldTexts;
  for (const char* suffix : kOldBackups)
    oldTexts.insert(std::string("old ") + suffix);
  for (const auto& [name, bytes] : backups)
    if (oldTexts.count(bytes) == 0 && bytes != include)
      problems.push_back(name +
                         " holds neither an old backup nor the old text");
  // The two newest old backups are never the ones to go.
  for (const char* newest : {"z", "7"})
    if (backups.count(std::string("fido/golded/goldarea.inc. ") + newest +
                      ".bak") == 0)
      problems.push_back(std::string("the newer backup ") + newest + " went");
  // The next run keeps three: its own and the two newest before it.
  s.Write("fido/golded/goldarea.inc",
          s.Read("fido/golded/goldarea.inc") + "AREADEF GONE x\r\n");
  const std::string beforeNext = s.Read("fido/golded/goldarea.inc");
  const e2e::Result next =
      s.Run("orvrun", {.args = kPruningRun, .captureErr = true});
  const auto kept = SweepoBackups(s);
  if (next.exitCode != 0)
    problems.push_back("the next run failed: " + next.err);
  if (kept.size() != 3)
    problems.push_back("the next run left " + std::to_string(kept.size()) +
                       " backups");
  bool hasNewest = false;
  for (const auto& [name, bytes] : kept) hasNewest |= bytes == beforeNext;
  if (!hasNewest) problems.push_back("the next run's backup is missing");
  return problems;
}

// Show that orvrun, failed or killed at any call it makes before it starts
// the plug-in, removes only whole old backups, the oldest first, and that
// the next run then keeps the number asked for.
TEST_F(FaultMatrix, OrvrunPrunesOnlyTheOldestBackups) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<fault_matrix::Occurrence> calls;
  {
    e2e::Scratch clean(fault_matrix::NodeParent());
    MakePruningNode(clean);
    calls = fault_matrix::OwnCalls(clean, "orvrun", {.args = kPruningRun},
                                   {"clone", "clone3", "vfork", "fork"});
  }
  ASSERT_FALSE(calls.empty());
  std::vector<fault_matrix::Fault> faults;
  for (const fault_matrix::Occurrence& at : calls) {
    std::vector<std::string> errors = fault_matrix::ErrorsAt(at);
    errors.push_back("");
    for (const std::string& error : errors) faults.push_back({at, error});
  }
  const std::vector<Problems> found = fault_matrix::RunOnPool(
      faults.size(), [&](std::size_t i) { return PruneWithFault(faults[i]); });
  const int injected = static_cast<int>(faults.size());
  int held = 0;
  for (std::size_t i = 0; i < faults.size(); ++i) {
    if (found[i].empty()) {
      ++held;
      continue;
    }
    ADD_FAILURE() << faults[i].Name() << ", " << faults[i].at.line << ": "
                  << found[i].front();
  }
  std::printf(
      "faults: orvrun pruning %d injected, %d held, %d lost (%lld s)\n",
      injected, held, injected - held,
      static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count()));
}

// --- orvrun's own calls, in pmovion's run and in its undo. ---

// The node orvrun runs pmovion on, and how.
struct OrvrunNode {
  const char* name;
  bool refuseLinks;     // every link fails, for orvrun and the plug-in
  bool stoppedHostRun;  // a host run on squish.cfg was killed half way
                        // before, and point.cfg stands beside it
};

const OrvrunNode kOrvrunNodes[] = {
    {"orvrun pmovion", false, false},
    {"orvrun pmovion (no hard links)", true, false},
    {"orvrun pmovion (after a stopped host run, beside point.cfg)", false,
     true},
};

const std::vector<std::string> kRefuseLinks = {
    "-e", "trace=link,linkat", "-e", "inject=link,linkat:error=EPERM"};

// The pmovion that orvrun starts: where links are refused, a script that
// runs it under strace with every link failing.
std::vector<std::string> RunArgs(const e2e::Scratch& s,
                                 const OrvrunNode& node) {
  std::vector<std::string> args = {"pmovion", "--config", "fido/squish.cfg",
                                   "--dot", "_"};
  if (!node.refuseLinks) return args;
  std::string strace = "exec /usr/bin/strace -f -qq -o /dev/null";
  for (const std::string& option : kRefuseLinks) strace += " '" + option + "'";
  s.Write("nolinks", "#!/bin/sh\n" + strace + " '" +
                         e2e::Command("pmovion").back() + "' \"$@\"\n");
  ::chmod(s.Path("nolinks").c_str(), 0755);
  args.insert(args.end(), {"--plugin", s.Path("nolinks")});
  return args;
}

const std::vector<std::string> kUndoArgs = {"pmovion", "--config",
                                            "fido/squish.cfg", "--undo"};

// How orvrun starts: the undo, which links on its own, with its links
// refused where the node has none; the run leaves that to the plug-in's
// script.
e2e::RunOptions Options(const OrvrunNode& node, std::vector<std::string> args) {
  const bool undo = args.back() == "--undo";
  e2e::RunOptions options = {.args = std::move(args), .captureErr = true};
  if (node.refuseLinks && undo) options.strace = kRefuseLinks;
  return options;
}

void MakeOrvrunNode(const e2e::Scratch& s, const OrvrunNode& node) {
  MakePmovionNode(s, false);
  if (!node.stoppedHostRun) return;
  s.Write("fido/point.cfg", "EchoArea POINT.A " +
                                s.WinPath("fido/Mail/AUTO0009") +
                                " -$ 2:5020/1\r\n");
  s.Write("fido/Mail/AUTO0009.sqd", "point");
  const e2e::Result stopped = s.Run(
      "pmovion",
      {.strace = {"-e", "trace=link", "-e", "inject=link:signal=KILL:when=5"}});
  ASSERT_EQ(-1, stopped.exitCode);
}

// The checks after a faulty run and the runs after it: every base where
// the standing configuration names it, point.cfg's untouched.
void CheckOrvrunNode(const e2e::Scratch& s, const OrvrunNode& node,
                     const std::string& when, Problems& problems) {
  Problems found;
  CheckReachable(s, false, s.Tree(), found);
  if (node.stoppedHostRun && s.Read("fido/Mail/AUTO0009.sqd") != "point")
    found.push_back("point.cfg's base moved");
  for (const std::string& problem : found) problems.push_back(when + problem);
}

// After the faulty step: the next run completes and renames every area,
// and the undo then either puts back the old paths or refuses with nothing
// stranded.
void CheckRunAndUndo(const e2e::Scratch& s, const OrvrunNode& node,
                     Problems& problems) {
  e2e::Result next = s.Run("orvrun", Options(node, RunArgs(s, node)));
  if (next.exitCode != 0)
    problems.push_back("the next run failed: " + next.err);
  CheckOrvrunNode(s, node, "after the next run, ", problems);
  if (s.Read("fido/squish.cfg").find("AUTO000") != std::string::npos)
    problems.push_back("after the next run, an area keeps its AUTO base");
  next = s.Run("orvrun", Options(node, kUndoArgs));
  if (next.exitCode != 0 && next.exitCode != 8)
    problems.push_back("the undo ended with " + std::to_string(next.exitCode));
  CheckOrvrunNode(s, node, "after the undo, ", problems);
}

// Sweeps orvrun's own calls in `args` over fresh nodes made by `prepare`,
// each with the fault, and hands every case to `check`.
void SweepOrvrun(
    const char* what, const OrvrunNode& node,
    const std::function<void(const e2e::Scratch&)>& prepare,
    const std::function<std::vector<std::string>(const e2e::Scratch&)>& args,
    const std::function<void(const e2e::Scratch&, const fault_matrix::Fault&,
                             Problems&)>& check) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<fault_matrix::Occurrence> calls;
  {
    e2e::Scratch clean(fault_matrix::NodeParent());
    prepare(clean);
    calls =
        fault_matrix::OwnCalls(clean, "orvrun", Options(node, args(clean)), {});
    fault_matrix::AwaitOrphans(clean);
  }
  ASSERT_FALSE(calls.empty());
  std::vector<fault_matrix::Fault> faults;
  for (const fault_matrix::Occurrence& at : calls) {
    if (node.refuseLinks && (at.call == "link" || at.call == "linkat"))
      continue;
    std::vector<std::string> errors = {"EIO", ""};
    for (const std::string& error : fault_matrix::ErrorsAt(at))
      if (error == "EPERM") errors.push_back(error);
    for (const std::string& error : errors) faults.push_back({at, error});
  }
  const std::vector<Problems> found =
      fault_matrix::RunOnPool(faults.size(), [&](std::size_t i) {
        e2e::Scratch s(fault_matrix::NodeParent());
        prepare(s);
        fault_matrix::RunWithFault(s, "orvrun", Options(node, args(s)),
                                   faults[i]);
        fault_matrix::AwaitOrphans(s);
        Problems problems;
        check(s, faults[i], problems);
        return problems;
      });
  const int injected = static_cast<int>(faults.size());
  int held = 0;
  for (std::size_t i = 0; i < faults.size(); ++i) {
    if (found[i].empty()) {
      ++held;
      continue;
    }
    ADD_FAILURE() << node.name << ", " << what << ": " << faults[i].Name()
                  << ", " << faults[i].at.line << ": " << found[i].front();
  }
  std::printf(
      "faults: %s, %s: %d injected, %d held, %d lost (%lld s)\n", node.name,
      what, injected, held, injected - held,
      static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count()));
}

// Show that orvrun, failed or killed at any call of its own while it runs
// pmovion, strands no base: the plug-in it started runs on to its end,
// the next run completes, and the undo either puts everything back or
// refuses.
TEST_F(FaultMatrix, OrvrunRunsPmovion) {
  for (const OrvrunNode& node : kOrvrunNodes) {
    SweepOrvrun(
        "the run", node,
        [&node](const e2e::Scratch& s) { MakeOrvrunNode(s, node); },
        [&node](const e2e::Scratch& s) { return RunArgs(s, node); },
        [&node](const e2e::Scratch& s, const fault_matrix::Fault&,
                Problems& problems) {
          CheckOrvrunNode(s, node, "after the faulty run, ", problems);
          CheckRunAndUndo(s, node, problems);
        });
  }
}

// Show that --undo, failed at any call, strands no base, and that killed
// at any call it is mended by the next undo, or by the next run; and that
// an undisturbed undo makes its changes durable in the order that survives
// a crash.
TEST_F(FaultMatrix, OrvrunUndoesPmovion) {
  for (const OrvrunNode& node : kOrvrunNodes) {
    const auto prepare = [&node](const e2e::Scratch& s) {
      MakeOrvrunNode(s, node);
      const e2e::Result run = s.Run("orvrun", Options(node, RunArgs(s, node)));
      ASSERT_EQ(0, run.exitCode) << run.err;
    };
    {
      e2e::Scratch s(fault_matrix::NodeParent());
      prepare(s);
      for (const std::string& problem :
           fault_matrix::DurabilityOrder(s, "orvrun", Options(node, kUndoArgs)))
        ADD_FAILURE() << node.name << ", its undo: " << problem;
      EXPECT_EQ(std::string::npos, s.Read("fido/squish.cfg").find("FIDO_A"));
    }
    SweepOrvrun(
        "its undo", node, prepare,
        [](const e2e::Scratch&) { return kUndoArgs; },
        [&node](const e2e::Scratch& s, const fault_matrix::Fault& fault,
                Problems& problems) {
          if (!fault.Kill())
            CheckOrvrunNode(s, node, "after the faulty undo, ", problems);
          const e2e::Result next = s.Run("orvrun", Options(node, kUndoArgs));
          if (next.exitCode != 0 && next.exitCode != 8)
            problems.push_back("the next undo ended with " +
                               std::to_string(next.exitCode) + ": " + next.err);
          CheckOrvrunNode(s, node, "after the next undo, ", problems);
          if (next.exitCode == 0 &&
              s.Read("fido/squish.cfg").find("FIDO_A") != std::string::npos)
            problems.push_back("undone, but an area keeps its new base");
          const e2e::Result run =
              s.Run("orvrun", Options(node, RunArgs(s, node)));
          if (run.exitCode != 0)
            problems.push_back("the next run failed: " + run.err);
          CheckOrvrunNode(s, node, "after the next run, ", problems);
        });
  }
}

// Show that the order check catches what it is there for, on traces made
// up for it.
TEST(DurabilityOrder, CatchesANameBeforeItsSync) {
  const std::string kWrite = "write(5</n/t>, \"x\", 1) = 1\n";
  const std::string kSyncFile = "fsync(5</n/t>) = 0\n";
  const std::string kRename = "rename(\"/n/t\", \"/n/c\") = 0\n";
  const std::string kSyncDir = "fsync(3</n>) = 0\n";
  const std::string kUnlink = "unlink(\"/n/old\") = 0\n";
  struct Row {
    const char* what;
    std::string trace;
    bool sound;
  };
  const Row kRows[] = {
      {"synced, named, synced, removed",
       kWrite + kSyncFile + kRename + kSyncDir + kUnlink, true},
      {"named before its sync", kWrite + kRename + kSyncFile + kSyncDir, false},
      {"removed before the directory's sync",
       kWrite + kSyncFile + kRename + kUnlink + kSyncDir, false},
      {"a failed rename names nothing",
       kWrite + "rename(\"/n/t\", \"/n/c\") = -1 EEXIST (File exists)\n" +
           kUnlink,
       true},
      {"a relative name from the root", kWrite + "rename(\"t\", \"c\") = 0\n",
       false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    Problems problems;
    fault_matrix::CheckDurabilityOrder(row.trace, "/n", problems);
    EXPECT_EQ(row.sound, problems.empty());
  }
}

}  // namespace
