// orvrun run for real in a scratch node: it leaves what the host's hand-off
// leaves, its preview touches nothing, its undo puts back every byte and
// every base name, and each failure is said in words with its own status.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <regex>
#include <thread>

#include "tests/e2e.h"

namespace {

using Tree = std::map<std::string, std::string>;
using Args = std::vector<std::string>;

const char kConfig[] =
    "; a node\r\n"
    "NetArea NETMAIL mail\\netmail -$\r\n"
    "EchoArea  FIDO.SYSOP  mail\\AUTO0001 -$ 2:5020/1\r\n"
    "EchoArea\tLOCAL.TALK\tmail\\talk\t-b Squish -a 2:5020/9 2:5020/1\r\n"
    "EchoArea SU.GENERAL mail\\AUTO0002 -$ -$n\"Old text\" 2:5020/2\r\n";
const char kList[] =
    "FIDO.SYSOP  Sysops' talk\r\nLOCAL.TALK Local chat\r\n"
    "SU.GENERAL General talk\r\n";
const char kInclude[] =
    "; GoldED areas\r\n"
    "AREADEF FIDO.SYSOP \"Sysops\" 0 Echo Squish mail\\AUTO0001\r\n"
    "  AREADEF GONE.AREA x 0 Echo Squish mail\\gone\r\n"
    "AREADEF LOCAL.TALK x 0 Echo Squish mail\\talk\r\n";
const char* const kExts[] = {".sqd", ".sqi", ".sql", ".sqp"};

void MakeNode(const e2e::Scratch& node) {
  node.MakeDir("mail");
  node.Write("squish.cfg", kConfig);
  node.Write("echo.na", kList);
  node.Write("goldarea.inc", kInclude);
  for (const char* ext : kExts) {
    node.Write(std::string("mail/AUTO0001") + ext, std::string("one") + ext);
    node.Write(std::string("mail/AUTO0002") + ext, std::string("two") + ext);
  }
}

e2e::Result Orvrun(const e2e::Scratch& node, const Args& args) {
  e2e::RunOptions options;
  options.args = args;
  options.captureErr = true;
  return node.Run("orvrun", options);
}

// The tree without the files named, and with the drawn character of each
// backup name taken out: two runs draw their own.
Tree Comparable(const Tree& tree, const std::vector<std::string>& without) {
  static const std::regex kBackup(
      "(squish\\.cfg\\.areas|squish\\.cfg\\.|goldarea\\.inc\\. )"
      "[1234567890_abcdefghijklmnopstuvwxyz]?\\.bak");
  Tree out;
  for (const auto& [name, bytes] : tree) {
    bool dropped = false;
    for (const std::string& w : without) dropped |= name == w;
    if (!dropped) out[std::regex_replace(name, kBackup, "$1#.bak")] = bytes;
  }
  return out;
}

// Output lines of orvrun's own, which Windows writes with CR LF.
std::string Unix(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

// What orvrun prints for a path of the node: with this system's separator.
std::string Native(const std::string& path) {
  std::string out = path;
  for (char& c : out)
    if (c == '\\' || c == '/') c = e2e::UnderRunner() ? '\\' : '/';
  return out;
}

struct HandOff {
  const char* plugin;
  const char* stem;
  std::vector<std::pair<std::string, std::string>> params;  // paths as names
  Args options;
  const char* record;
  const char* summary;  // a pattern of orvrun's line on standard error
};

const HandOff kHandOffs[] = {
    {"blurbo",
     "Blurbor",
     {{"SquishPath", "squish.cfg"}, {"Check1", "TRUE"}},
     {"--config", "squish.cfg", "--list", "echo.na", "--replace"},
     "squish.cfg.blurbo.undo",
     "orvrun: blurbo: .*squish\\.cfg: 3 lines changed; backup "
     "squish\\.cfg\\.areas.?\\.bak; undo: orvrun blurbo --config "
     ".*squish\\.cfg --undo\n"},
    {"pmovion",
     "Movionr",
     {{"SquishPath", "squish.cfg"}, {"Check1", "TRUE"}, {"Edit1", "_"}},
     {"--config", "squish.cfg", "--dot", "_"},
     "squish.cfg.pmovion.undo",
     "orvrun: pmovion: .*squish\\.cfg: 2 areas renamed; backup "
     "squish\\.cfg\\..?\\.bak; undo: orvrun pmovion --config "
     ".*squish\\.cfg --undo\n"},
    {"sweepo",
     "Sweepor",
     {{"SquishPath", "squish.cfg"}, {"Edit1", "goldarea.inc"}},
     {"--config", "squish.cfg", "--include", "goldarea.inc"},
     "goldarea.inc.sweepo.undo",
     // The backup's name holds a blank, so the line quotes it.
     "orvrun: sweepo: .*goldarea\\.inc: 1 of 3 areas deleted; backup "
     "['\"]goldarea\\.inc\\. .?\\.bak['\"]; undo: orvrun sweepo --include "
     ".*goldarea\\.inc --undo\n"},
};

TEST(Orvrun, LeavesWhatTheHostsHandOffLeaves) {
  for (const HandOff& handOff : kHandOffs) {
    SCOPED_TRACE(handOff.plugin);
    e2e::Scratch host;
    MakeNode(host);
    std::vector<std::pair<std::string, std::string>> params;
    for (const auto& [key, value] : handOff.params)
      params.emplace_back(key, key == "SquishPath" || value == "goldarea.inc"
                                   ? host.WinPath(value)
                                   : value);
    host.Write(std::string(handOff.stem) + ".dat", e2e::Params(params));
    host.Write("blurbor.dsc", kList);
    const e2e::Result hosted = host.Run(handOff.plugin);
    ASSERT_EQ(100, hosted.exitCode);

    e2e::Scratch node;
    MakeNode(node);
    Args args = {handOff.plugin};
    args.insert(args.end(), handOff.options.begin(), handOff.options.end());
    const e2e::Result run = Orvrun(node, args);
    EXPECT_EQ(0, run.exitCode) << run.err;
    // One summary line and no more.
    EXPECT_TRUE(std::regex_match(Unix(run.err), std::regex(handOff.summary)))
        << run.err;
    EXPECT_EQ(hosted.out, run.out);  // the console passed through
    const std::string stem = handOff.stem;
    EXPECT_EQ(
        Comparable(host.Tree(), {stem + ".dat", stem + ".End", "blurbor.dsc"}),
        Comparable(node.Tree(), {handOff.record}));
    EXPECT_TRUE(node.Has(handOff.record));
  }
}

// Show that a dry run prints the whole change, the diff of the file, and
// for pmovion its console lines and every base file it would rename, and
// that it changes nothing.
TEST(Orvrun, DryRunShowsTheChangesAndTouchesNothing) {
  struct Row {
    Args args;
    const char* file;   // as a pattern of the diff's header lines
    std::string shown;  // from the diff's first hunk on
  };
  std::string renames;
  for (const char* base : {"AUTO0001 FIDO_SYSOP", "AUTO0002 SU_GENERAL"})
    for (const char* ext : kExts)
      renames += "  " + Native(std::string("mail/") + std::string(base, 8)) +
                 ext + " -> " + Native(std::string("mail/") + (base + 9)) +
                 ext + "\n";
  const Row kRows[] = {
      {{"blurbo", "--config", "squish.cfg", "--list", "echo.na", "--dry-run"},
       "squish\\.cfg",
       "@@ -1,5 +1,5 @@\n ; a node\n NetArea NETMAIL mail\\netmail -$\n"
       "-EchoArea  FIDO.SYSOP  mail\\AUTO0001 -$ 2:5020/1\n"
       "-EchoArea\tLOCAL.TALK\tmail\\talk\t-b Squish -a 2:5020/9 2:5020/1\n"
       "+EchoArea FIDO.SYSOP mail\\AUTO0001 -$  -$n\"Sysops' talk\" "
       "2:5020/1\n"
       "+EchoArea\tLOCAL.TALK\tmail\\talk\t -d \"Local chat\" -b Squish -a "
       "2:5020/9 2:5020/1\n"
       " EchoArea SU.GENERAL mail\\AUTO0002 -$ -$n\"Old text\" 2:5020/2\n"},
      {{"pmovion", "--config", "squish.cfg", "--dot", "_", "--dry-run"},
       "squish\\.cfg",
       "@@ -1,5 +1,5 @@\n ; a node\n NetArea NETMAIL mail\\netmail -$\n"
       "-EchoArea  FIDO.SYSOP  mail\\AUTO0001 -$ 2:5020/1\n"
       "+EchoArea FIDO.SYSOP mail\\FIDO_SYSOP -$ 2:5020/1\n"
       " EchoArea\tLOCAL.TALK\tmail\\talk\t-b Squish -a 2:5020/9 2:5020/1\n"
       "-EchoArea SU.GENERAL mail\\AUTO0002 -$ -$n\"Old text\" 2:5020/2\n"
       "+EchoArea SU.GENERAL mail\\SU_GENERAL -$ -$n\"Old text\" 2:5020/2\n"
       "\npmovion would print:\n"
       "  mail\\AUTO0001 -> FIDO.SYSOP :Renamed 4 files\n"
       "  mail\\AUTO0002 -> SU.GENERAL :Renamed 4 files\n"
       "\nMessage base files it would rename:\n" +
           renames},
      {{"sweepo", "--config", "squish.cfg", "--include", "goldarea.inc",
        "--dry-run"},
       "goldarea\\.inc",
       "@@ -1,4 +1,3 @@\n ; GoldED areas\n"
       " AREADEF FIDO.SYSOP \"Sysops\" 0 Echo Squish mail\\AUTO0001\n"
       "-  AREADEF GONE.AREA x 0 Echo Squish mail\\gone\n"
       " AREADEF LOCAL.TALK x 0 Echo Squish mail\\talk\n"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.args[0]);
    e2e::Scratch node;
    MakeNode(node);
    const Tree before = node.Tree();
    const e2e::Result run = Orvrun(node, row.args);
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ("", run.err);
    EXPECT_EQ(before, node.Tree());
    const std::string out = Unix(run.out);
    const std::size_t hunk = out.find("\n@@ ");
    ASSERT_NE(std::string::npos, hunk) << out;
    EXPECT_TRUE(std::regex_match(
        out.substr(0, hunk + 1),
        std::regex(std::string("--- .*") + row.file + "\n\\+\\+\\+ .*" +
                   row.file + " \\(after " + row.args[0] + "\\)\n")))
        << out;
    EXPECT_EQ(row.shown, out.substr(hunk + 1));
  }
}

TEST(Orvrun, UndoPutsBackEveryByteAndEveryBaseName) {
  e2e::Scratch node;
  MakeNode(node);
  const Tree original = node.Tree();
  for (const HandOff& handOff : kHandOffs) {
    Args args = {handOff.plugin};
    args.insert(args.end(), handOff.options.begin(), handOff.options.end());
    ASSERT_EQ(0, Orvrun(node, args).exitCode) << handOff.plugin;
  }
  ASSERT_TRUE(node.Has("mail/SU_GENERAL.sqd"));
  // blurbo's run is not the last on squish.cfg: its undo is refused, and
  // nothing moves.
  const Tree edited = node.Tree();
  e2e::Result refused =
      Orvrun(node, {"blurbo", "--config", "squish.cfg", "--undo"});
  EXPECT_EQ(8, refused.exitCode);
  EXPECT_NE(std::string::npos,
            refused.err.find("squish.cfg has changed since that run"))
      << refused.err;
  EXPECT_EQ(edited, node.Tree());
  for (auto it = std::rbegin(kHandOffs); it != std::rend(kHandOffs); ++it) {
    SCOPED_TRACE(it->plugin);
    Args args = {it->plugin, "--undo", it->options[0], it->options[1]};
    if (std::string(it->plugin) == "sweepo")
      args = {it->plugin, "--undo", "--include", "goldarea.inc"};
    const e2e::Result undone = Orvrun(node, args);
    EXPECT_EQ(0, undone.exitCode) << undone.err;
    EXPECT_FALSE(node.Has(it->record));
  }
  EXPECT_EQ(original, node.Tree());
  const e2e::Result again =
      Orvrun(node, {"pmovion", "--config", "squish.cfg", "--undo"});
  EXPECT_EQ(8, again.exitCode);
  EXPECT_NE(std::string::npos,
            again.err.find("no run of pmovion through orvrun"))
      << again.err;
}

TEST(Orvrun, FailuresAreSaidInWordsWithTheirStatus) {
  struct Row {
    const char* what;
    Args args;
    int status;
    std::vector<std::string> said;  // in standard error
    const char* left = "";          // a file the failing plug-in leaves
  };
  // Long enough that its absolute path passes 255 characters, short enough
  // that Windows still names a file by it.
  const std::string longName(257 - e2e::Scratch().Dir().size() - 1, 'x');
  const Row kRows[] = {
      {"no configuration",
       {"blurbo", "--config", "none.cfg", "--list", "echo.na"},
       1,
       {"blurbo: cannot open the Squish configuration ", "none.cfg (01)"}},
      {"no list",
       {"blurbo", "--config", "squish.cfg"},
       5,
       {"blurbo: cannot open the description list ",
        Native("/blurbor.dsc") + " (05)"},
       "squish_.cfg.tmp"},
      {
          "no include file",
          {"sweepo", "--config", "squish.cfg", "--include", "none.inc"},
          4,
          {"sweepo: cannot open the include file ",
           "none.inc, or must leave it alone"},
      },
      {"a wrong option",
       {"blurbo", "--bogus"},
       2,
       {"orvrun: unknown option '--bogus' for blurbo\nusage: orvrun "}},
      {"a wrong plug-in",
       {"blurbx"},
       2,
       {"orvrun: unknown plug-in 'blurbx' (blurbo, pmovion or sweepo)\n"}},
      {"a missing value",
       {"pmovion", "--config"},
       2,
       {"orvrun: --config needs a value\n"}},
      {
          "a path too long for the parameter file",
          {"blurbo", "--config", longName},
          2,
          {"is longer than 255 characters"},
      },
      {"a list that would overwrite the node's own",
       {"blurbo", "--config", "squish.cfg", "--list", "other.na"},
       8,
       {"blurbor.dsc stands already; orvrun does not overwrite it"}},
      {"a list that cannot be read",
       {"blurbo", "--config", "squish.cfg", "--list", "mail"},
       8,
       {"orvrun: cannot read the description list ", "mail: "}},
      {"a plug-in that cannot be started",
       {"blurbo", "--config", "squish.cfg", "--list", "echo.na", "--plugin",
        "echo.na"},
       8,
       {"orvrun: cannot start ", "echo.na: "}},
      {"an undo with no file named",
       {"pmovion", "--undo"},
       8,
       {"orvrun: not undone: name the configuration (--config)\n"}},
      {"an undo of a run never made",
       {"sweepo", "--include", "goldarea.inc", "--undo"},
       8,
       {"orvrun: not undone: no run of sweepo through orvrun on ",
        "goldarea.inc is recorded"}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    e2e::Scratch node;
    MakeNode(node);
    if (std::string(row.what) == "a list that would overwrite the node's own") {
      node.Write("blurbor.dsc", kList);
      node.Write("other.na", kList);
    }
    const Tree before = node.Tree();
    const e2e::Result run = Orvrun(node, row.args);
    EXPECT_EQ(row.status, run.exitCode);
    for (const std::string& said : row.said)
      EXPECT_NE(std::string::npos, Unix(run.err).find(said))
          << said << "\nin: " << run.err;
    Tree after = node.Tree();
    after.erase(row.left);
    EXPECT_EQ(before, after);
  }
}

TEST(Orvrun, FailedRunsSayWhetherTheFileChanged) {
  e2e::Scratch node;
  MakeNode(node);
  node.Write("blurbor.dsc", kList);
  // Every backup name taken: the run changes nothing, and the message
  // names the names and the remedy, not the disk.
  const std::string kSuffixes = "1234567890_abcdefghijklmnopstuvwxyz";
  for (std::size_t i = 0; i <= kSuffixes.size(); ++i)
    node.Write("squish.cfg.areas" + kSuffixes.substr(i, 1) + ".bak", "taken");
  e2e::Result run = Orvrun(node, {"blurbo", "--config", "squish.cfg"});
  EXPECT_EQ(7, run.exitCode);
  // The directory as this system writes it (Z:\tmp\... under Wine).
  EXPECT_TRUE(std::regex_match(
      Unix(run.err),
      std::regex("blurbo: every backup name is taken: all 36 of .*" +
                 std::regex_replace(Native(node.Dir()), std::regex("[\\\\.]"),
                                    "\\$&") +
                 "[\\\\/]squish\\.cfg\\.areas<c>\\.bak stand; remove old "
                 "ones, or run with --keep-backups N; the configuration is "
                 "unchanged\n")))
      << run.err;
  EXPECT_EQ(kConfig, node.Read("squish.cfg"));

  // A full disk under sweepo's temporary file ends it at once.
  e2e::Scratch full;
  MakeNode(full);
  e2e::RunOptions options;
  options.args = {"sweepo", "--config", "squish.cfg", "--include",
                  "goldarea.inc"};
  options.captureErr = true;
  options.failWritesTo = "golded.inc.tmp.x3";
  run = full.Run("orvrun", options);
  EXPECT_EQ(7, run.exitCode);
  EXPECT_NE(std::string::npos,
            run.err.find("sweepo: ended by an I/O error (exit code " +
                         std::to_string(e2e::DiskFullError()) +
                         "); the include file is unchanged"))
      << run.err;
  EXPECT_EQ(kInclude, full.Read("goldarea.inc"));

  // A full disk under pmovion's temporary file: the run ends with no code,
  // every base back under its old name.
  struct Row {
    const char* what;
    Args args;
    const char* failing;  // the file whose writes fail
    int status;
    const char* said;
  };
  const Row kRows[] = {
      {"pmovion",
       {"pmovion", "--config", "squish.cfg", "--dot", "_"},
       "squish_.cfg.tmp",
       6,
       "pmovion: ended by an I/O error; the configuration is unchanged\n"},
      // orvrun's own copy of the list: its part fails, the plug-in never runs.
      {"the list's copy",
       {"blurbo", "--config", "squish.cfg", "--list", "echo.na"},
       "blurbor.dsc",
       8,
       "orvrun: cannot copy the description list to "},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    e2e::Scratch disk;
    MakeNode(disk);
    const Tree before = disk.Tree();
    e2e::RunOptions failing;
    failing.args = row.args;
    failing.captureErr = true;
    failing.failWritesTo = row.failing;
    const e2e::Result failed = disk.Run("orvrun", failing);
    EXPECT_EQ(row.status, failed.exitCode);
    EXPECT_NE(std::string::npos, Unix(failed.err).find(row.said)) << failed.err;
    Tree after = disk.Tree();
    after.erase(row.failing);
    EXPECT_EQ(before, after);
  }
}

TEST(Orvrun, WorkingDirectoryKeepAndHelp) {
  e2e::Scratch node;
  MakeNode(node);
  node.MakeDir("work");
  e2e::Result run = Orvrun(node, {"blurbo", "--config", "squish.cfg", "--list",
                                  "echo.na", "--workdir", "work", "--keep"});
  EXPECT_EQ(0, run.exitCode) << run.err;
  EXPECT_EQ("00", node.Read("work/Blurbor.End"));
  EXPECT_EQ(kList, node.Read("work/blurbor.dsc"));
  EXPECT_NE(std::string::npos,
            node.Read("work/Blurbor.dat").find("SquishPath="));
  // Without --keep the hand-off's files go; the node's own list stays. The
  // first run's backup goes first: the second run draws its backup name
  // afresh, and one draw in 36 would meet it, which blurbo rightly
  // reports as a failure.
  for (const auto& [name, bytes] : node.Tree())
    if (name.rfind("squish.cfg.areas", 0) == 0)
      std::remove(node.Path(name).c_str());
  run = Orvrun(node, {"blurbo", "--config", "squish.cfg", "--workdir", "work",
                      "--replace"});
  EXPECT_EQ(0, run.exitCode) << run.err;
  EXPECT_FALSE(node.Has("work/Blurbor.dat"));
  EXPECT_FALSE(node.Has("work/Blurbor.End"));
  EXPECT_TRUE(node.Has("work/blurbor.dsc"));

  run = Orvrun(node, {"--help"});
  EXPECT_EQ(0, run.exitCode);
  EXPECT_NE(std::string::npos, run.out.find("EXIT STATUS"));
  EXPECT_NE(std::string::npos, run.out.find("--tag-as-description"));
  run = Orvrun(node, {"--version"});
  EXPECT_EQ(0, run.exitCode);
  EXPECT_TRUE(std::regex_match(Unix(run.out),
                               std::regex("orvrun [0-9]+\\.[0-9]+\\.[0-9]+\n")))
      << run.out;
}

// Two runs from two shells, one working directory: each waits for the
// other's parameter file, and each edits the file it was given. The two
// configurations stand in directories of their own, so that only orvrun's
// lock keeps the runs apart.
TEST(Orvrun, RunsInOneWorkingDirectoryNeverShareTheHandOff) {
  const auto name = [](const e2e::Scratch& dir, const std::string& file) {
    return e2e::UnderRunner() ? dir.WinPath(file) : dir.Path(file);
  };
  for (int trial = 0; trial < 5; ++trial) {
    SCOPED_TRACE(trial);
    e2e::Scratch node;
    node.MakeDir("one");
    node.MakeDir("two");
    node.MakeDir("work");
    node.Write("one/squish.cfg", "EchoArea FIDO.SYSOP mail\\a -$\r\n");
    node.Write("two/squish.cfg", "EchoArea LOCAL.TALK mail\\b -$\r\n");
    node.Write("work/blurbor.dsc", kList);
    e2e::Scratch shellA;
    e2e::Scratch shellB;
    e2e::Result a;
    e2e::Result b;
    const auto run = [&](const e2e::Scratch& shell, const char* dir,
                         e2e::Result* result) {
      *result = Orvrun(shell, {"blurbo", "--config",
                               name(node, std::string(dir) + "/squish.cfg"),
                               "--workdir", name(node, "work")});
    };
    std::thread first(run, std::cref(shellA), "one", &a);
    std::thread second(run, std::cref(shellB), "two", &b);
    first.join();
    second.join();
    EXPECT_EQ(0, a.exitCode) << a.err;
    EXPECT_EQ(0, b.exitCode) << b.err;
    EXPECT_EQ("EchoArea FIDO.SYSOP mail\\a -$ -$n\"Sysops' talk\" \r\n",
              node.Read("one/squish.cfg"));
    EXPECT_EQ("EchoArea LOCAL.TALK mail\\b -$ -$n\"Local chat\" \r\n",
              node.Read("two/squish.cfg"));
    EXPECT_FALSE(node.Has("work/Blurbor.dat"));
    EXPECT_FALSE(node.Has("work/Blurbor.End"));
  }
}

// orvrun's standard error with the drive Wine puts before the scratch
// directory taken out, so that one expected line serves both builds.
std::string Said(const e2e::Scratch& node, const std::string& err) {
  return e2e::ReplaceAll(Unix(err), "Z:" + Native(node.Dir()),
                         Native(node.Dir()));
}

// Show that a plug-in killed by a signal is said to be so, ends orvrun
// with status 7 and leaves the file and no undo record behind.
TEST(Orvrun, APlugInKilledBySignalIsSaidSo) {
  if (e2e::UnderRunner())
    GTEST_SKIP() << "Wine starts no shell script as a plug-in, and a Windows "
                    "program ends by no signal";
  e2e::Scratch node;
  MakeNode(node);
  node.Write("dies", "#!/bin/sh\nkill -KILL $$\n");
  ASSERT_EQ(0, ::chmod(node.Path("dies").c_str(), 0755));
  const Tree before = node.Tree();
  const e2e::Result run =
      Orvrun(node, {"blurbo", "--config", "squish.cfg", "--list", "echo.na",
                    "--plugin", node.Path("dies")});
  EXPECT_EQ(7, run.exitCode);
  EXPECT_EQ("blurbo: killed by signal 9; the configuration is unchanged\n",
            Unix(run.err));
  EXPECT_EQ(before, node.Tree());
}

// Show that a run with no file to edit named is the plug-in's own failure
// to open it, said as such, with --keep-backups removing nothing.
TEST(Orvrun, RunsWithoutTheEditedFileSayWhichOptionIsMissing) {
  struct Row {
    Args args;
    int status;
    const char* said;
  };
  const char* const kNoConfig =
      "cannot open the Squish configuration (no --config given) (01)\n";
  const Row kRows[] = {
      {{"blurbo", "--list", "echo.na"}, 1, kNoConfig},
      {{"blurbo", "--list", "echo.na", "--keep-backups", "1"}, 1, kNoConfig},
      {{"pmovion", "--keep-backups", "2"}, 1, kNoConfig},
      // sweepo reads the include file first.
      {{"sweepo", "--config", "squish.cfg", "--keep-backups", "1"},
       4,
       "cannot open the include file (no --include given), or must leave it "
       "alone: it may not be replaced, or another run held it too long "
       "(04)\n"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.args[0] + " " + row.args.back());
    e2e::Scratch node;
    MakeNode(node);
    // Old backups of every kind, which no run named a file for.
    node.Write("squish.cfg.areas1.bak", "old");
    node.Write("squish.cfg.1.bak", "old");
    node.Write("goldarea.inc. 1.bak", "old");
    const Tree before = node.Tree();
    const e2e::Result run = Orvrun(node, row.args);
    EXPECT_EQ(row.status, run.exitCode);
    EXPECT_EQ(row.args[0] + ": " + row.said, Unix(run.err));
    EXPECT_EQ(before, node.Tree());
  }
}

// Show that --list may name the working directory's own blurbor.dsc, which
// the run then reads and leaves, and that a list given while that file
// stands is refused before it is looked for.
TEST(Orvrun, AListBesideTheWorkingDirectorysOwn) {
  e2e::Scratch node;
  MakeNode(node);
  node.Write("blurbor.dsc", kList);
  Tree before = node.Tree();
  e2e::Result run =
      Orvrun(node, {"blurbo", "--config", "squish.cfg", "--list", "none.na"});
  EXPECT_EQ(8, run.exitCode);
  EXPECT_EQ("orvrun: " + Native(node.Path("blurbor.dsc")) +
                " stands already; orvrun does not overwrite it with " +
                Native(node.Path("none.na")) +
                ": use --workdir, or leave out --list\n",
            Said(node, run.err));
  EXPECT_EQ(before, node.Tree());

  run = Orvrun(node, {"blurbo", "--config", "squish.cfg", "--list",
                      "blurbor.dsc", "--replace"});
  EXPECT_EQ(0, run.exitCode) << run.err;
  EXPECT_TRUE(std::regex_match(
      Said(node, run.err),
      std::regex("orvrun: blurbo: .*squish\\.cfg: 3 lines changed; backup "
                 "squish\\.cfg\\.areas.?\\.bak; undo: orvrun blurbo --config "
                 ".*squish\\.cfg --undo\n")))
      << run.err;
  EXPECT_EQ(kList, node.Read("blurbor.dsc"));
  EXPECT_FALSE(node.Has("Blurbor.dat"));
  EXPECT_NE(std::string::npos,
            node.Read("squish.cfg").find("-$n\"Sysops' talk\""));
}

}  // namespace
