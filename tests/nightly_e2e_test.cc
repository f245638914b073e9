// orvrun night after night on the sample node, as a cron job runs it: no
// run fails by chance, the backups stay within the number asked for and
// hold the old texts of the latest runs, a run that changes nothing adds
// none, and each run ends with one line a log can be read by.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>

#include "tests/e2e.h"

namespace {

using Args = std::vector<std::string>;
using Tree = std::map<std::string, std::string>;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Copies the sample node, every file and directory below it, into `into`
// (a name inside the scratch directory, or empty for the directory itself).
void CopySampleNode(const e2e::Scratch& node, const std::string& from,
                    const std::string& into) {
  DIR* dir = ::opendir(from.c_str());
  ASSERT_NE(nullptr, dir) << from;
  while (dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string source = std::string(from).append("/").append(name);
    const std::string target =
        into.empty() ? name : std::string(into).append("/").append(name);
    struct stat st = {};
    ASSERT_EQ(0, ::stat(source.c_str(), &st));
    if (S_ISDIR(st.st_mode)) {
      node.MakeDir(target);
      CopySampleNode(node, source, target);
    } else {
      node.Write(target, ReadFile(source));
    }
  }
  ::closedir(dir);
}

void MakeSampleNode(const e2e::Scratch& node, const std::string& into = "") {
  if (!into.empty()) node.MakeDir(into);
  CopySampleNode(node, ORVANE_EXAMPLES_DIR "/node", into);
}

e2e::Result Orvrun(const e2e::Scratch& node, const Args& args) {
  e2e::RunOptions options;
  options.args = args;
  options.captureErr = true;
  return node.Run("orvrun", options);
}

// orvrun's own lines, which Windows writes with CR LF.
std::string Unix(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

// One plug-in's nightly job over the sample node: the edit the night
// brings before it, and the command.
struct Job {
  const char* plugin;
  const char* edited;   // the file it edits, in the node
  const char* backups;  // a pattern of its backup names
  std::function<void(const e2e::Scratch&, int night)> edit;
  Args args;
};

void Append(const e2e::Scratch& node, const std::string& name,
            const std::string& text) {
  node.Write(name, node.Read(name) + text);
}

std::vector<Job> NightlyJobs() {
  return {
      // Two description lists in turn, each replacing the other's words;
      // the night's note makes every night's text its own.
      {"blurbo",
       "squish.cfg",
       "squish\\.cfg\\.areas[0-9_a-ps-z]?\\.bak",
       [](const e2e::Scratch& node, int night) {
         Append(node, "squish.cfg",
                "; night " + std::to_string(night) + "\r\n");
         node.Write("tonight.na", night % 2 == 0
                                      ? node.Read("fidonet.na")
                                      : "FIDO.SYSOP The sysops' own\r\n"
                                        "NET.TALK Talk of the net\r\n");
       },
       {"blurbo", "--config", "squish.cfg", "--list", "tonight.na",
        "--replace"}},
      // An area the tosser no longer carries shows up in GoldED's list.
      {"sweepo",
       "golded/goldarea.inc",
       "golded/goldarea\\.inc\\. [0-9_a-ps-z]?\\.bak",
       [](const e2e::Scratch& node, int night) {
         Append(node, "golded/goldarea.inc",
                "AREADEF GONE." + std::to_string(night) +
                    " \"Gone\" 0 Echo Squish mail\\gone 2:5020/9999\r\n");
       },
       {"sweepo", "--config", "squish.cfg", "--include",
        "golded/goldarea.inc"}},
      // The tosser creates an area of its own.
      {"pmovion",
       "squish.cfg",
       "squish\\.cfg\\.[0-9_a-ps-z]?\\.bak",
       [](const e2e::Scratch& node, int night) {
         const std::string number = std::to_string(1000 + night);
         Append(node, "squish.cfg",
                "EchoArea NEW.AREA" + number + " mail\\echo\\AUTO" + number +
                    " -$ 2:5020/1\r\n");
         node.Write("mail/echo/AUTO" + number + ".sqd", "night " + number);
       },
       {"pmovion", "--config", "squish.cfg", "--dot", "_"}},
  };
}

// The backups of the job's kind that stand, by name, with their bytes.
Tree Backups(const e2e::Scratch& node, const Job& job) {
  const std::regex pattern(job.backups);
  Tree backups;
  for (const auto& [name, bytes] : node.Tree())
    if (std::regex_match(name, pattern)) backups[name] = bytes;
  return backups;
}

std::multiset<std::string> Texts(const Tree& backups) {
  std::multiset<std::string> texts;
  for (const auto& [name, bytes] : backups) texts.insert(bytes);
  return texts;
}

// Show that with --keep-backups 30 sixty nights in a row all complete, and
// that the 30 backups standing afterwards hold the old texts of the last
// 30 runs.
TEST(Nightly, KeepBackupsHoldsTheLatestOldTexts) {
  for (const Job& job : NightlyJobs()) {
    SCOPED_TRACE(job.plugin);
    e2e::Scratch node;
    MakeSampleNode(node);
    Args args = job.args;
    args.insert(args.end(), {"--keep-backups", "30", "--quiet"});
    std::vector<std::string> oldTexts;
    for (int night = 1; night <= 60; ++night) {
      job.edit(node, night);
      oldTexts.push_back(node.Read(job.edited));
      const e2e::Result run = Orvrun(node, args);
      ASSERT_EQ(0, run.exitCode) << "night " << night << ": " << run.err;
      ASSERT_EQ("", run.out) << "night " << night;  // --quiet
      ASSERT_NE(node.Read(job.edited), oldTexts.back()) << "night " << night;
    }
    const Tree backups = Backups(node, job);
    EXPECT_EQ(30u, backups.size());
    EXPECT_EQ(std::multiset<std::string>(oldTexts.end() - 30, oldTexts.end()),
              Texts(backups));
  }
}

// Show that without --keep-backups every run completes until all 36 names
// are taken, and that the run after that changes nothing and says how to
// go on.
TEST(Nightly, WithoutKeepBackupsTheThirtySeventhRunSaysWhy) {
  for (const Job& job : NightlyJobs()) {
    SCOPED_TRACE(job.plugin);
    e2e::Scratch node;
    MakeSampleNode(node);
    for (int night = 1; night <= 36; ++night) {
      job.edit(node, night);
      const e2e::Result run = Orvrun(node, job.args);
      ASSERT_EQ(0, run.exitCode) << "night " << night << ": " << run.err;
    }
    EXPECT_EQ(36u, Backups(node, job).size());
    job.edit(node, 37);
    const Tree before = node.Tree();
    const e2e::Result run = Orvrun(node, job.args);
    EXPECT_EQ(7, run.exitCode);
    EXPECT_EQ(before, node.Tree());
    EXPECT_TRUE(std::regex_search(
        Unix(run.err),
        std::regex(std::string(job.plugin) +
                   ": every backup name is taken: all 36 of .*<c>\\.bak "
                   "stand; remove old ones, or run with --keep-backups N")))
        << run.err;
  }
}

// Show that runs that change nothing add no backup, whatever their number,
// and say so.
TEST(Nightly, RunsThatChangeNothingAddNoBackup) {
  for (const Job& job : NightlyJobs()) {
    SCOPED_TRACE(job.plugin);
    e2e::Scratch node;
    MakeSampleNode(node);
    // The first run makes the node what the job wants; nothing is left to
    // change after that.
    job.edit(node, 1);
    ASSERT_EQ(0, Orvrun(node, job.args).exitCode);
    ASSERT_EQ(0, Orvrun(node, job.args).exitCode);  // blurbo compacts twice
    const Tree settled = node.Tree();
    for (int night = 0; night < 20; ++night) {
      const e2e::Result run = Orvrun(node, job.args);
      ASSERT_EQ(0, run.exitCode) << run.err;
      ASSERT_EQ(settled, node.Tree()) << "night " << night;
      ASSERT_NE(std::string::npos, Unix(run.err).find(": nothing changed"))
          << run.err;
    }
  }
}

// Show that pmovion points no area at a base it cannot see: run from
// another directory, the sample node's relative base paths lead nowhere;
// a base directory that does not exist (under Wine, on a drive that is not
// mapped) or holds no base is no sign of a base not made yet. Each area
// keeps its line, and the summary says why.
TEST(Nightly, PmovionLeavesAreasWhoseBasesItCannotSee) {
  {
    SCOPED_TRACE("relative base paths from another directory");
    e2e::Scratch dir;
    MakeSampleNode(dir, "node");
    const Tree before = dir.Tree();
    const e2e::Result run =
        Orvrun(dir, {"pmovion", "--config", "node/squish.cfg", "--dot", "_"});
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_NE(
        std::string::npos,
        Unix(run.err).find(": 0 areas renamed, 6 not renamed (6 directory "
                           "missing); backup "))
        << run.err;
    Tree after = dir.Tree();
    for (const auto& [name, bytes] : before) {
      if (name.rfind("node/mail/", 0) == 0) {
        EXPECT_EQ(bytes, after[name]) << name;
      }
    }
    EXPECT_EQ(std::string::npos, dir.Read("node/squish.cfg").find("SU_MAILER"));
  }
  struct Row {
    const char* what;
    const char* base;  // the area's base path, '%' for the scratch directory
    const char* why;
  };
  const Row kRows[] = {
      {"a directory that does not exist", "Q:\\orvane-not-mounted\\AUTO0001",
       "1 directory missing"},
      {"a directory that holds no base", "%\\mnt\\AUTO0001",
       "1 no base in directory"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    e2e::Scratch node;
    node.MakeDir("mnt");
    const std::string line = "EchoArea FIDO.TEST " +
                             e2e::ReplaceAll(row.base, "%", node.WinPath()) +
                             " -$ 2:5020/1\r\n";
    node.Write("squish.cfg", line);
    const e2e::Result run =
        Orvrun(node, {"pmovion", "--config", "squish.cfg", "--dot", "_"});
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ(line, node.Read("squish.cfg"));
    EXPECT_NE(std::string::npos,
              Unix(run.err).find(": nothing changed; 0 areas renamed, 1 not "
                                 "renamed (" +
                                 std::string(row.why) + ")"))
        << run.err;
  }
}

// Show that sweepo keeps the areas of fidoconfig's NetmailArea and
// LocalArea lines, and leaves the include file alone, naming the line,
// when the configuration takes areas from another file.
TEST(Nightly, SweepoOnAHuskyNode) {
  const std::string include =
      "AREADEF NETMAIL \"Netmail\" 0 Net Squish /husky/netmail\r\n"
      "AREADEF PERSONAL \"Mine\" 0 Local Squish /husky/personal\r\n"
      "AREADEF GONE \"Gone\" 0 Echo Squish /husky/gone\r\n";
  const std::string areas =
      "NetmailArea NETMAIL /husky/netmail -g A\r\n"
      "LocalArea\tPERSONAL\t/husky/personal -b Squish\r\n";
  {
    e2e::Scratch node;
    node.Write("config", areas);
    node.Write("golded.inc", include);
    const e2e::Result run = Orvrun(
        node, {"sweepo", "--config", "config", "--include", "golded.inc"});
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ(e2e::ReplaceAll(include,
                              "AREADEF GONE \"Gone\" 0 Echo Squish "
                              "/husky/gone\r\n",
                              ""),
              node.Read("golded.inc"));
    EXPECT_NE(std::string::npos, Unix(run.err).find(": 1 of 3 areas deleted"))
        << run.err;
  }
  {
    e2e::Scratch node;
    node.Write("config", areas + "include /husky/echo.cfg\r\n");
    node.Write("golded.inc", include);
    const Tree before = node.Tree();
    const e2e::Result run = Orvrun(
        node, {"sweepo", "--config", "config", "--include", "golded.inc"});
    EXPECT_EQ(4, run.exitCode);
    EXPECT_EQ(before, node.Tree());
    EXPECT_NE(std::string::npos,
              Unix(run.err).find("takes areas from another file (line 3: "
                                 "include /husky/echo.cfg), whose areas it "
                                 "cannot see (04)"))
        << run.err;
  }
}

// Show that a log gets one line after a completed run and nothing else,
// that --undo says what it put back, and that output that cannot be
// written is no success.
TEST(Nightly, WhatALogGets) {
  e2e::Scratch node;
  MakeSampleNode(node);
  e2e::Result run =
      Orvrun(node, {"sweepo", "--config", "squish.cfg", "--include",
                    "golded/goldarea.inc", "--quiet"});
  EXPECT_EQ(0, run.exitCode);
  EXPECT_EQ("", run.out);
  EXPECT_TRUE(std::regex_match(
      Unix(run.err),
      std::regex("orvrun: sweepo: .*goldarea\\.inc: 3 of 14 areas deleted; "
                 "backup ['\"]goldarea\\.inc\\. .?\\.bak['\"]; undo: orvrun "
                 "sweepo --include .*goldarea\\.inc --undo\n")))
      << run.err;
  run = Orvrun(node, {"sweepo", "--include", "golded/goldarea.inc", "--undo"});
  EXPECT_EQ(0, run.exitCode);
  EXPECT_TRUE(std::regex_match(
      Unix(run.err),
      std::regex("orvrun: sweepo: put back .*goldarea\\.inc as it was before "
                 "the run, from .*goldarea\\.inc\\. .?\\.bak\n")))
      << run.err;
  // A console that fails is shown whole when the run fails, --quiet or not.
  run = Orvrun(node, {"blurbo", "--config", "nosuch.cfg", "--quiet"});
  EXPECT_EQ(1, run.exitCode);
  EXPECT_EQ(e2e::BannerLine("Blurbosmith v1.0 for Orvane") + "\r\n", run.out);
  for (const Args& args :
       {Args{"--help"}, Args{"blurbo", "--config", "squish.cfg", "--list",
                             "fidonet.na", "--dry-run"}}) {
    SCOPED_TRACE(args.back());
    e2e::RunOptions options;
    options.args = args;
    options.captureErr = true;
    options.stdoutPath = "/dev/full";
    run = node.Run("orvrun", options);
    EXPECT_EQ(9, run.exitCode);
    EXPECT_NE(std::string::npos,
              Unix(run.err).find("orvrun: could not write its output\n"));
  }
}

}  // namespace
