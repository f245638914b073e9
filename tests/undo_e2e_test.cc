// Undo and the mending of stopped runs, end to end: whatever stopped where,
// and whichever configuration a run is on, every base file ends up under
// the name the configuration standing uses; an undo record says what the
// run did, and one that is not whole, or of the first version, is refused
// with nothing changed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
#include <regex>
#include <sstream>

#include "tests/e2e.h"

namespace {

using Args = std::vector<std::string>;
using Tree = std::map<std::string, std::string>;

const char* const kExts[] = {".sqd", ".sqi", ".sql", ".sqp"};

// The areas of a node, each with its base at the start.
struct Area {
  const char* tag;
  const char* base;  // relative to the node, '\' separated
};

const Area kSquishAreas[] = {
    {"SU.MAILER", "mail\\auto0001"},
    {"RU.LINUX", "mail\\AUTO0003"},
    {"FIDO.SYSOP", "mail\\auto0002"},
};
const Area kPointAreas[] = {{"POINT.TALK", "mail\\AUTO0009"}};

std::string Slashed(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

// A configuration naming the areas, with relative base paths, and their
// base files, each holding its tag and extension so that its bytes tell
// where it came from. RU.LINUX's files were copied from DOS: upper case.
std::string MakeConfig(const e2e::Scratch& node, const std::string& name,
                       const std::vector<Area>& areas) {
  std::string config = "; " + name + "\r\n";
  for (const Area& area : areas) {
    config += std::string("EchoArea ") + area.tag + " " + area.base +
              " -$ 2:5020/1\r\n";
    for (const char* ext : kExts) {
      std::string file = Slashed(area.base) + ext;
      if (std::string(area.base).find("AUTO") != std::string::npos)
        for (std::size_t i = file.size() - 3; i < file.size(); ++i)
          file[i] = static_cast<char>(
              std::toupper(static_cast<unsigned char>(file[i])));
      node.Write(file, std::string(area.tag) + ext);
    }
  }
  node.Write(name, config);
  return config;
}

void MakeNode(const e2e::Scratch& node) {
  node.MakeDir("mail");
  MakeConfig(node, "squish.cfg",
             {std::begin(kSquishAreas), std::end(kSquishAreas)});
}

// The base path each tag has in the configuration.
std::map<std::string, std::string> Bases(const std::string& config) {
  std::map<std::string, std::string> bases;
  std::istringstream in(config);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string keyword, tag, path;
    words >> keyword >> tag >> path;
    std::string upper = keyword;
    for (char& c : upper)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "ECHOAREA" && !path.empty()) bases[tag] = path;
  }
  return bases;
}

std::string Folded(std::string s) {
  for (char& c : s)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Every base file of the areas stands under the path the configuration
// gives its area, in any case of letters, and nowhere else.
void ExpectNoneStranded(const e2e::Scratch& node, const std::string& configName,
                        const std::vector<Area>& areas) {
  const auto bases = Bases(node.Read(configName));
  const Tree tree = node.Tree();
  for (const Area& area : areas) {
    SCOPED_TRACE(area.tag);
    ASSERT_EQ(1u, bases.count(area.tag));
    const std::string base = Folded(Slashed(bases.at(area.tag)));
    for (const char* ext : kExts) {
      const std::string bytes = std::string(area.tag) + ext;
      std::vector<std::string> holders;
      for (const auto& [name, held] : tree)
        if (held == bytes) holders.push_back(name);
      ASSERT_EQ(1u, holders.size())
          << bytes << " stands under " << holders.size() << " names";
      EXPECT_EQ(base + Folded(ext), Folded(holders[0]))
          << configName << " names " << bases.at(area.tag);
    }
  }
}

e2e::Result Orvrun(const e2e::Scratch& node, const Args& args) {
  return node.Run("orvrun", {.args = args, .captureErr = true});
}

std::string Unix(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

// A host's run of pmovion on `config`, killed as it gives the fifth base
// file its new name: the first area's files have two names, the journal
// stands, the configuration is the old one.
void StoppedHostRun(const e2e::Scratch& node, const std::string& config) {
  node.Write("Movionr.dat", e2e::Params({{"SquishPath", node.WinPath(config)},
                                         {"Check1", "TRUE"},
                                         {"Edit1", "_"}}));
  const e2e::Result run = node.Run(
      "pmovion",
      {.strace = {"-e", "trace=link", "-e", "inject=link:signal=KILL:when=5"}});
  ASSERT_EQ(-1, run.exitCode);
  ASSERT_TRUE(node.Has(config + ".pmovion.jnl") || node.Has("pmovion.jnl"));
  node.Write("Movionr.dat", "");
}

class Undo : public ::testing::Test {
 protected:
  void SetUp() override {
    if (e2e::UnderRunner())
      GTEST_SKIP()
          << "a run is stopped by strace, which cannot reach Wine's calls";
  }
};

// Show that orvrun's record says what its run did, the mending of a host
// run that was stopped included, so that --undo puts every base back.
TEST_F(Undo, AfterAStoppedHostRunEveryBaseComesBack) {
  e2e::Scratch node;
  MakeNode(node);
  const Tree original = node.Tree();
  StoppedHostRun(node, "squish.cfg");
  e2e::Result run =
      Orvrun(node, {"pmovion", "--config", "squish.cfg", "--dot", "_"});
  ASSERT_EQ(0, run.exitCode) << run.err;
  EXPECT_NE(std::string::npos, Unix(run.err).find(": 3 areas renamed;"))
      << run.err;
  ExpectNoneStranded(node, "squish.cfg",
                     {std::begin(kSquishAreas), std::end(kSquishAreas)});
  run = Orvrun(node, {"pmovion", "--config", "squish.cfg", "--undo"});
  EXPECT_EQ(0, run.exitCode) << run.err;
  EXPECT_NE(std::string::npos,
            Unix(run.err).find("and 12 base files under the old names"))
      << run.err;
  ExpectNoneStranded(node, "squish.cfg",
                     {std::begin(kSquishAreas), std::end(kSquishAreas)});
  Tree now = node.Tree();
  EXPECT_EQ(original.at("squish.cfg"), now.at("squish.cfg"));
  for (const auto& [name, bytes] : original)
    EXPECT_EQ(bytes, now[name]) << name;
}

// Show that a stopped run on squish.cfg is mended only by a run on
// squish.cfg: a run on point.cfg in the same directory leaves it alone.
TEST_F(Undo, EachConfigurationMendsItsOwnStoppedRun) {
  e2e::Scratch node;
  MakeNode(node);
  MakeConfig(node, "point.cfg",
             {std::begin(kPointAreas), std::end(kPointAreas)});
  StoppedHostRun(node, "squish.cfg");
  e2e::Result run =
      Orvrun(node, {"pmovion", "--config", "point.cfg", "--dot", "_"});
  ASSERT_EQ(0, run.exitCode) << run.err;
  EXPECT_TRUE(node.Has("squish.cfg.pmovion.jnl"));
  ExpectNoneStranded(node, "point.cfg",
                     {std::begin(kPointAreas), std::end(kPointAreas)});
  run = Orvrun(node, {"pmovion", "--config", "squish.cfg", "--dot", "_"});
  ASSERT_EQ(0, run.exitCode) << run.err;
  EXPECT_FALSE(node.Has("squish.cfg.pmovion.jnl"));
  ExpectNoneStranded(node, "squish.cfg",
                     {std::begin(kSquishAreas), std::end(kSquishAreas)});
  ExpectNoneStranded(node, "point.cfg",
                     {std::begin(kPointAreas), std::end(kPointAreas)});
}

// Show which files under a journal's names a run mends from, and which
// it leaves, running to the end either way.
TEST(Journals, TheSharedNameOfEarlierVersionsAndASysopsNotes) {
  struct Row {
    const char* what;
    const char* name;
    std::string text;
    bool mended;  // gone, its bases under the names the configuration uses
  };
  const std::string linked =
      "Movionsmith journal 1\r\n"
      "base\tmail\\auto0001\tmail\\SU_MAILER\r\n"
      "file\tmail\\auto0001.sqd\tmail\\SU_MAILER.sqd\r\n"
      "end\r\n";
  const Row kRows[] = {
      {"the shared journal of earlier versions", "pmovion.jnl", linked, true},
      {"a sysop's pmovion.jnl", "pmovion.jnl", "my notes on the renames\r\n",
       false},
      {"a sysop's file under the configuration's own name",
       "squish.cfg.pmovion.jnl", "more notes\r\n", false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    e2e::Scratch node;
    MakeNode(node);
    node.Write(row.name, row.text);
    // A stopped run of an earlier version left a second name.
    if (row.mended) {
      ASSERT_EQ(0, ::link(node.Path("mail/auto0001.sqd").c_str(),
                          node.Path("mail/SU_MAILER.sqd").c_str()));
    }
    const e2e::Result run =
        Orvrun(node, {"pmovion", "--config", "squish.cfg", "--dot", "_"});
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ(!row.mended, node.Has(row.name));
    if (!row.mended) {
      EXPECT_EQ(row.text, node.Read(row.name));
    }
    const bool renamed = std::string(row.name) == "pmovion.jnl";
    EXPECT_EQ(renamed,
              node.Read("squish.cfg").find("SU_MAILER") != std::string::npos)
        << run.err;
  }
}

// Show that --undo refuses a record that is not whole, and one of the
// first version with what it holds named, and changes nothing.
TEST(UndoRecords, OnlyAWholeRecordIsUndone) {
  e2e::Scratch node;
  MakeNode(node);
  e2e::Result run =
      Orvrun(node, {"pmovion", "--config", "squish.cfg", "--dot", "_"});
  ASSERT_EQ(0, run.exitCode) << run.err;
  const std::string whole = node.Read("squish.cfg.pmovion.undo");
  struct Row {
    const char* what;
    std::string text;
    const char* said;
  };
  const Row kRows[] = {
      {"cut at a line end", whole.substr(0, whole.find("move\t")),
       "is not a whole record of this run"},
      {"cut inside its end line", whole.substr(0, whole.size() - 2),
       "is not a whole record of this run"},
      {"of the first version",
       "orvrun undo 1\nplugin\tpmovion\nfile\t" + node.WinPath("squish.cfg") +
           "\nbackup\t" + node.WinPath("squish.cfg.7.bak") +
           "\nbefore\t1\t1\nafter\t2\t2\nmove\t" +
           node.WinPath("mail\\SU_MAILER.sqd") + "\t" +
           node.WinPath("mail\\auto0001.sqd") + "\n",
       "was written by an earlier orvrun and is not undone; by hand: put "},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    node.Write("squish.cfg.pmovion.undo", row.text);
    const Tree before = node.Tree();
    run = Orvrun(node, {"pmovion", "--config", "squish.cfg", "--undo"});
    EXPECT_EQ(8, run.exitCode);
    EXPECT_NE(std::string::npos, Unix(run.err).find(row.said)) << run.err;
    EXPECT_EQ(before, node.Tree());
  }
  // What no longer fits the record is refused, and nothing changes.
  const auto workdirOf = [](const std::string& text) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("workdir\t", 0) == 0) return line.substr(8);
    return std::string();
  };
  struct Refusal {
    const char* what;
    std::function<void(const e2e::Scratch&, const std::string& record)> spoil;
    const char* said;
  };
  const Refusal kRefusals[] = {
      {"a record of another file",
       [](const e2e::Scratch& s, const std::string& r) {
         s.Write("squish.cfg.pmovion.undo",
                 e2e::ReplaceAll(r, "squish.cfg\n", "point.cfg\n"));
       },
       "is not a whole record of this run"},
      // Whole and well formed, but blurbo's: pmovion's undo must not take
      // another plug-in's run back.
      {"a record of another plug-in",
       [](const e2e::Scratch& s, const std::string& r) {
         s.Write("squish.cfg.pmovion.undo",
                 e2e::ReplaceAll(r, "plugin\tpmovion\n", "plugin\tblurbo\n"));
       },
       "squish.cfg.pmovion.undo is not a whole record of this run\n"},
      {"a working directory that is gone",
       [&workdirOf](const e2e::Scratch& s, const std::string& r) {
         const std::string dir = workdirOf(r);
         s.Write("squish.cfg.pmovion.undo",
                 e2e::ReplaceAll(r, "workdir\t" + dir,
                                 "workdir\t" + dir + "\\gone"));
       },
       "where that run was: "},
      {"an old name someone took",
       [](const e2e::Scratch& s, const std::string&) {
         s.Write("mail/auto0001.sqd", "a new base");
       },
       "auto0001.sqd stands already"},
      {"a backup that changed",
       [](const e2e::Scratch& s, const std::string&) {
         for (const auto& [name, bytes] : s.Tree())
           if (std::regex_match(name, std::regex("squish\\.cfg\\..?\\.bak")))
             s.Write(name, bytes + "; edited\r\n");
       },
       "is missing or has changed"},
  };
  for (const Refusal& refusal : kRefusals) {
    SCOPED_TRACE(refusal.what);
    e2e::Scratch again;
    MakeNode(again);
    ASSERT_EQ(0,
              Orvrun(again, {"pmovion", "--config", "squish.cfg", "--dot", "_"})
                  .exitCode);
    refusal.spoil(again, again.Read("squish.cfg.pmovion.undo"));
    const Tree before = again.Tree();
    const e2e::Result refused =
        Orvrun(again, {"pmovion", "--config", "squish.cfg", "--undo"});
    EXPECT_EQ(8, refused.exitCode);
    EXPECT_NE(std::string::npos, Unix(refused.err).find(refusal.said))
        << refused.err;
    EXPECT_EQ(before, again.Tree());
  }
  // The whole record is undone, once; then there is nothing to undo.
  node.Write("squish.cfg.pmovion.undo", whole);
  run = Orvrun(node, {"pmovion", "--config", "squish.cfg", "--undo"});
  EXPECT_EQ(0, run.exitCode) << run.err;
  ExpectNoneStranded(node, "squish.cfg",
                     {std::begin(kSquishAreas), std::end(kSquishAreas)});
  EXPECT_NE(std::string::npos, node.Read("squish.cfg").find("mail\\auto0001"));
  run = Orvrun(node, {"pmovion", "--config", "squish.cfg", "--undo"});
  EXPECT_EQ(8, run.exitCode);
}

// Show that an undo of a run that renamed no bases, whose backup cannot
// be put back in the file's place, says so and leaves the file, the backup
// and the record as they stood. The directory is closed to the user the
// undo runs as; the tests' own user where that is not root, who writes
// every directory.
TEST(UndoRecords, ABackupThatCannotBePutBackChangesNothing) {
  if (e2e::UnderRunner())
    GTEST_SKIP() << "Wine keeps no POSIX modes, and a root-owned Wine prefix "
                    "refuses the other user the case would run as";
  struct Row {
    Args run;
    Args undo;
    const char* backup;  // a pattern of its name
  };
  const Row kRows[] = {
      {{"blurbo", "--config", "squish.cfg", "--list", "echo.na"},
       {"blurbo", "--config", "squish.cfg", "--undo"},
       "squish\\.cfg\\.areas.?\\.bak back as .*/squish\\.cfg"},
      {{"sweepo", "--config", "squish.cfg", "--include", "goldarea.inc"},
       {"sweepo", "--include", "goldarea.inc", "--undo"},
       "goldarea\\.inc\\. .?\\.bak back as .*/goldarea\\.inc"},
  };
  constexpr int kNobody = 65534;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.run[0]);
    e2e::Scratch node;
    MakeNode(node);
    node.Write("echo.na", "SU.MAILER Mailers\r\n");
    node.Write("goldarea.inc",
               "AREADEF SU.MAILER x 0 Echo Squish mail\\auto0001\r\n"
               "AREADEF GONE x 0 Echo Squish mail\\gone\r\n");
    ASSERT_EQ(0, Orvrun(node, row.run).exitCode);
    e2e::RunOptions options = {.args = row.undo, .captureErr = true};
    if (::geteuid() == 0) {
      for (const auto& [name, bytes] : node.Tree())
        ASSERT_EQ(0, ::lchown(node.Path(name).c_str(), kNobody, kNobody));
      ASSERT_EQ(0, ::lchown(node.Dir().c_str(), kNobody, kNobody));
      options.uid = kNobody;
      options.gid = kNobody;
    }
    ASSERT_EQ(0, ::chmod(node.Dir().c_str(), 0555));
    const Tree before = node.Tree();
    const e2e::Result run = node.Run("orvrun", options);
    ::chmod(node.Dir().c_str(), 0755);
    EXPECT_EQ(8, run.exitCode);
    EXPECT_TRUE(std::regex_match(
        Unix(run.err),
        std::regex(std::string("orvrun: not undone: cannot put .*/") +
                   row.backup + ": " + std::strerror(EACCES) + "\n")))
        << run.err;
    EXPECT_EQ(before, node.Tree());
  }
}

}  // namespace
