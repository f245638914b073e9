// Files that another program of a Windows node holds open, or that carry
// the read-only attribute: a run leaves alone a file it could not replace
// and makes no backup of it, pmovion keeps the base it could not move, and
// orvrun names the file that keeps a journal from being mended. The other
// program is the Windows build's holder (tests/holder.cc). Only Windows
// keeps a held or read-only file from being replaced, moved or deleted, so
// natively every case skips.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <regex>
#include <thread>

#include "tests/e2e.h"

namespace {

using Tree = std::map<std::string, std::string>;

const char kWindowsOnly[] =
    "only Windows keeps a file that another program holds, or that is "
    "read-only, from being replaced, moved or deleted";

const char kConfig[] =
    "EchoArea FIDO.SYSOP mail\\AUTO0001 -$\r\n"
    "EchoArea LOCAL.TALK mail\\AUTO0002\r\n";
const char kList[] = "FIDO.SYSOP Sysops' talk\r\n";
const char kInclude[] =
    "AREADEF FIDO.SYSOP x 0 Echo Squish mail\\AUTO0001\r\n"
    "AREADEF GONE.AREA x 0 Echo Squish mail\\gone\r\n";
const char* const kExts[] = {".sqd", ".sqi", ".sql", ".sqp"};
const std::string kJournal = "squish.cfg.pmovion.jnl";

void MakeNode(const e2e::Scratch& node) {
  node.MakeDir("mail");
  node.Write("squish.cfg", kConfig);
  node.Write("blurbor.dsc", kList);
  node.Write("goldarea.inc", kInclude);
  for (const char* ext : kExts)
    node.Write(std::string("mail/AUTO0001") + ext, ext);
  node.Write("mail/AUTO0002.sqd", "local");
}

struct Plugin {
  const char* program;
  const char* stem;
  const char* edited;  // the file it replaces
};
const Plugin kBlurbo = {"blurbo", "Blurbor", "squish.cfg"};
const Plugin kPmovion = {"pmovion", "Movionr", "squish.cfg"};
const Plugin kSweepo = {"sweepo", "Sweepor", "goldarea.inc"};

void WriteParams(const e2e::Scratch& node, const Plugin& plugin) {
  std::vector<std::pair<std::string, std::string>> params = {
      {"SquishPath", node.WinPath("squish.cfg")}};
  if (&plugin == &kSweepo)
    params.push_back({"Edit1", node.WinPath("goldarea.inc")});
  node.Write(std::string(plugin.stem) + ".dat", e2e::Params(params));
}

// Runs the holder's command to its end, for a file's attribute.
void Attribute(const e2e::Scratch& node, const char* command,
               const std::string& file) {
  ASSERT_EQ(0, node.Run("holder", {.args = {command, file}}).exitCode);
}

e2e::Result Orvrun(const e2e::Scratch& node,
                   const std::vector<std::string>& args) {
  return node.Run("orvrun", {.args = args, .captureErr = true});
}

std::string Unix(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

// Show that a file another program holds open is left alone (04) with no
// backup made, whatever sharing the holder allows, since Windows replaces
// no open file; that a file the run only reads may be held; and that a
// holder letting go within the wait of 3 seconds lets the run complete.
TEST(HeldFiles, HeldFileIsLeftAloneWithNoBackup) {
  if (!e2e::UnderRunner()) GTEST_SKIP() << kWindowsOnly;
  struct Row {
    const char* what;
    const Plugin* plugin;
    const char* held;
    const char* sharing;  // the holder's, as holder.exe takes it
    int releaseMs;        // when the holder lets go; -1: after the run
    const char* marker;
  };
  const Row kRows[] = {
      {"blurbo, held for reading", &kBlurbo, "squish.cfg", "r", -1, "04"},
      {"pmovion, held for reading and writing", &kPmovion, "squish.cfg", "rw",
       -1, "04"},
      {"sweepo, its include file held", &kSweepo, "goldarea.inc", "r", -1,
       "04"},
      {"blurbo, held with every sharing", &kBlurbo, "squish.cfg", "rwd", -1,
       "04"},
      // sweepo only reads the configuration.
      {"sweepo, its configuration held", &kSweepo, "squish.cfg", "r", -1, "00"},
      {"pmovion, let go during the run", &kPmovion, "squish.cfg", "r", 1500,
       "00"},
      {"sweepo, let go during the run", &kSweepo, "goldarea.inc", "rw", 1500,
       "00"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    e2e::Scratch node;
    MakeNode(node);
    WriteParams(node, *row.plugin);
    const Tree before = node.Tree();
    e2e::Background holder(node, "holder", {"hold", row.sharing, row.held});
    ASSERT_EQ("holding", holder.ReadLine());
    std::thread release;
    if (row.releaseMs >= 0) {
      release = std::thread([&holder, &row] {
        std::this_thread::sleep_for(std::chrono::milliseconds(row.releaseMs));
        holder.Send("");
      });
    }
    const e2e::Result r = node.Run(row.plugin->program);
    if (release.joinable()) release.join();
    EXPECT_EQ(0, holder.Finish());
    EXPECT_EQ(100, r.exitCode);
    const std::string marker = std::string(row.plugin->stem) + ".End";
    EXPECT_EQ(row.marker, node.Read(marker));
    Tree after = node.Tree();
    after.erase(marker);
    if (std::string(row.marker) == "04") {
      EXPECT_EQ(before, after);  // no backup, no temporary file
      continue;
    }
    // The new text, and one file more: the backup, holding the old text.
    const std::string edited = row.plugin->edited;
    EXPECT_NE(before.at(edited), after.at(edited));
    EXPECT_EQ(before.size() + 1, after.size());
    std::size_t backups = 0;
    for (const auto& [name, bytes] : after)
      backups += name != edited && bytes == before.at(edited);
    EXPECT_EQ(1u, backups);
  }
}

// Show that a base file that is read-only, or held without delete sharing,
// is found before pmovion changes anything: its area is not renamed, the
// others are, no journal stays, and the next run completes and gives the
// reason in orvrun's summary.
TEST(HeldFiles, BaseThatCannotMoveIsNotRenamed) {
  if (!e2e::UnderRunner()) GTEST_SKIP() << kWindowsOnly;
  for (const bool readOnly : {true, false}) {
    SCOPED_TRACE(readOnly ? "read-only" : "held");
    e2e::Scratch node;
    MakeNode(node);
    WriteParams(node, kPmovion);
    std::unique_ptr<e2e::Background> holder;
    if (readOnly) {
      Attribute(node, "read-only", "mail\\AUTO0002.sqd");
    } else {
      holder = std::make_unique<e2e::Background>(
          node, "holder",
          std::vector<std::string>{"hold", "rw", "mail\\AUTO0002.sqd"});
      ASSERT_EQ("holding", holder->ReadLine());
    }
    const e2e::Result r = node.Run("pmovion");
    EXPECT_EQ(100, r.exitCode);
    EXPECT_EQ("00", node.Read("Movionr.End"));
    EXPECT_EQ(e2e::BannerLine("Movionsmith v1.1 for Orvane") + "\r\n" +
                  "mail\\AUTO0001 -> FIDO.SYSOP :Renamed 4 files\r\n"
                  "mail\\AUTO0002 -> LOCAL.TALK :Not renamed\r\n",
              r.out);
    EXPECT_EQ(
        "EchoArea FIDO.SYSOP mail\\FIDO.SYSOP -$\r\n"
        "EchoArea LOCAL.TALK mail\\AUTO0002\r\n",
        node.Read("squish.cfg"));
    for (const char* ext : kExts) {
      EXPECT_EQ(ext, node.Read(std::string("mail/FIDO.SYSOP") + ext));
      EXPECT_FALSE(node.Has(std::string("mail/AUTO0001") + ext));
    }
    EXPECT_EQ("local", node.Read("mail/AUTO0002.sqd"));
    EXPECT_FALSE(node.Has("mail/LOCAL.TALK.sqd"));
    EXPECT_FALSE(node.Has(kJournal));

    const e2e::Result next =
        Orvrun(node, {"pmovion", "--config", "squish.cfg"});
    EXPECT_EQ(0, next.exitCode) << next.err;
    EXPECT_TRUE(std::regex_search(
        next.err, std::regex("nothing changed; .*1 not renamed \\(1 file held "
                             "or read-only\\)")))
        << next.err;
    EXPECT_FALSE(node.Has(kJournal));
    if (holder) {
      EXPECT_EQ(0, holder->Finish());
    }
  }
}

// Show that when a journal is stuck on a base file that cannot lose its
// old name, orvrun's message names that file and what keeps it, and that
// the run after the sysop saw to it mends the bases.
TEST(HeldFiles, StuckJournalNamesTheFile) {
  if (!e2e::UnderRunner()) GTEST_SKIP() << kWindowsOnly;
  struct Row {
    bool readOnly;
    const char* why;
  };
  const Row kRows[] = {
      {true, "is read-only (clear its read-only attribute)"},
      {false, "is held open by another program"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.why);
    e2e::Scratch node;
    node.MakeDir("mail");
    // A run stopped after the new configuration stood, before the old name
    // of the base's file went: two names of one file.
    node.Write("squish.cfg", "EchoArea FIDO.SYSOP mail\\FIDO_SYSOP -$\r\n");
    node.Write("mail/FIDO_SYSOP.sqd", "mail");
    ASSERT_EQ(0, ::link(node.Path("mail/FIDO_SYSOP.sqd").c_str(),
                        node.Path("mail/AUTO0001.sqd").c_str()));
    node.Write(kJournal,
               "Movionsmith journal 2\r\nconfig\tsquish.cfg\r\n"
               "base\tmail\\AUTO0001\tmail\\FIDO_SYSOP\r\n"
               "file\tmail\\AUTO0001.sqd\tmail\\FIDO_SYSOP.sqd\r\nend\r\n");
    std::unique_ptr<e2e::Background> holder;
    if (row.readOnly) {
      Attribute(node, "read-only", "mail\\AUTO0001.sqd");
    } else {
      holder = std::make_unique<e2e::Background>(
          node, "holder",
          std::vector<std::string>{"hold", "r", "mail\\AUTO0001.sqd"});
      ASSERT_EQ("holding", holder->ReadLine());
    }
    const std::vector<std::string> run = {"pmovion", "--config", "squish.cfg"};
    const e2e::Result stuck = Orvrun(node, run);
    EXPECT_EQ(6, stuck.exitCode);
    EXPECT_NE(std::string::npos,
              Unix(stuck.err).find(
                  "pmovion: ended by an I/O error; the configuration is "
                  "unchanged; squish.cfg.pmovion.jnl stays for the next run "
                  "to mend the bases: mail\\AUTO0001.sqd " +
                  std::string(row.why) + "\n"))
        << stuck.err;
    EXPECT_TRUE(node.Has(kJournal));
    EXPECT_TRUE(node.Has("mail/AUTO0001.sqd"));

    if (row.readOnly) Attribute(node, "writable", "mail\\AUTO0001.sqd");
    if (holder) {
      EXPECT_EQ(0, holder->Finish());
    }
    const e2e::Result mended = Orvrun(node, run);
    EXPECT_EQ(0, mended.exitCode) << mended.err;
    EXPECT_FALSE(node.Has(kJournal));
    EXPECT_FALSE(node.Has("mail/AUTO0001.sqd"));
    EXPECT_EQ("mail", node.Read("mail/FIDO_SYSOP.sqd"));
  }
}

}  // namespace
