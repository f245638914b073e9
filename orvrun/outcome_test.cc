/*
 * Drives JudgeOutcome through a table of endings, building one RunEnd per row and checking both
 * the exit status and the exact message. A second test checks that a pmovion run whose journal
 * stays names the file in its way. Expected statuses: 0 success, 1 configuration, 3 parameter
 * file, 4 left alone, 5 list, 6 failed without a code, 7 ended at once.
 */
#include "orvrun/outcome.h"

#include <gtest/gtest.h>

#include "tests/temp_dir.h"

namespace {

// Every way a run can end, in words and as the exit status.
TEST(JudgeOutcome, EveryEndingHasItsStatusAndWords) {
  orvrun::Job job;
  job.plugin = orvrun::FindPlugin("blurbo");
  job.program = "/opt/blurbo";
  job.workdir = "\\w";
  // Paths are given with backslashes; the expected messages show them with '/', as NativeForm
  // writes them here.
  job.edited = "\\n\\squish.cfg";
  // Clearing both this and edited in `unnamed` leaves "(no --config given)" in the 01 message.
  job.params = {{"SquishPath", "\\n\\squish.cfg"}};
  // sweep keeps job's params, so its 04 row with otherFileLine still names /n/squish.cfg as the
  // configuration.
  orvrun::Job sweep = job;
  sweep.plugin = orvrun::FindPlugin("sweepo");
  sweep.edited = "\\n\\goldarea.inc";
  // Both states stand but differ; since every run starts from `old`, a row with `changed` says the
  // file was replaced and one with `old` says it is unchanged.
  const orvrun::FileState old{true, 1, 10};
  const orvrun::FileState changed{true, 2, 12};
  orvrun::Job unnamed = job;
  unnamed.params.clear();
  unnamed.edited.clear();
  // Gives the pattern /fido/squish.cfg.areas<c>.bak in the every-name-taken row.
  orvrun::Job fido = job;
  fido.edited = "\\fido\\squish.cfg";
  struct Row {
    const orvrun::Job* job;
    platform::ProgramEnd end;
    bool markerStands;
    const char* marker;
    orvrun::FileState after;
    int status;
    const char* message;
    // Defaults let most rows leave out the last two fields.
    bool namesTaken = false;
    const char* otherFileLine = "";
  };
  // Marker rows use exit code 100; 101 fails whatever the marker says. Exit 17 with every backup
  // name taken gets its own message, not the I/O error one, because that case is tested before
  // other codes than 100. The 03 row joins "\w" with the stem to give /w/Blurbor.dat.
  const Row kRows[] = {
      {&job, {false, 100}, true, "00", changed, 0, ""},
      {&job,
       {false, 100},
       true,
       "01",
       old,
       1,
       "blurbo: cannot open the Squish configuration /n/squish.cfg (01)"},
      {&job,
       {false, 100},
       true,
       "03",
       old,
       3,
       "blurbo: cannot open the parameter file /w/Blurbor.dat (03)"},
      {&job,
       {false, 100},
       true,
       "04",
       old,
       4,
       "blurbo: left the configuration /n/squish.cfg alone: its temporary file "
       "cannot be made beside it, it may not be replaced, or another run held "
       "it too long (04)"},
      {&sweep,
       {false, 100},
       true,
       "04",
       old,
       4,
       "sweepo: cannot open the include file /n/goldarea.inc, or must leave it "
       "alone: it may not be replaced, or another run held it too long (04)"},
      {&job,
       {false, 100},
       true,
       "05",
       old,
       5,
       "blurbo: cannot open the description list /w/blurbor.dsc (05)"},
      {&job,
       {false, 101},
       true,
       "",
       old,
       6,
       "blurbo: ended by an I/O error; the configuration is unchanged"},
      {&job,
       {false, 101},
       true,
       "",
       changed,
       6,
       "blurbo: ended by an I/O error; the configuration /n/squish.cfg was "
       "replaced; the old one is kept beside it"},
      {&job,
       {false, 100},
       false,
       "",
       old,
       6,
       "blurbo: left no completion marker; the configuration is unchanged"},
      {&job,
       {false, 100},
       true,
       "7x",
       old,
       6,
       "blurbo: reported the unknown result '7x'; the configuration is "
       "unchanged"},
      {&job,
       {false, 28},
       false,
       "",
       old,
       7,
       "blurbo: ended by an I/O error (exit code 28); the configuration is "
       "unchanged"},
      {&job,
       {false, 0},
       false,
       "",
       old,
       7,
       "blurbo: ended with exit code 0 without running, as a plug-in does "
       "that is not given Exec (is /opt/blurbo this plug-in?); the "
       "configuration is unchanged"},
      {&job,
       {true, 9},
       false,
       "",
       old,
       7,
       "blurbo: killed by signal 9; the configuration is unchanged"},
      {&sweep,
       {false, 101},
       true,
       "",
       old,
       6,
       "sweepo: ended by an I/O error; the include file is unchanged"},
      // Messages name orvrun's options, not the parameter keys.
      {&unnamed,
       {false, 100},
       true,
       "01",
       old,
       1,
       "blurbo: cannot open the Squish configuration (no --config given) (01)"},
      // Every backup name taken is no I/O error, and says the remedy.
      {&fido,
       {false, 17},
       false,
       "",
       old,
       7,
       "blurbo: every backup name is taken: all 36 of "
       "/fido/squish.cfg.areas<c>.bak stand; remove old ones, or run with "
       "--keep-backups N; the configuration is unchanged",
       true},
      {&sweep,
       {false, 100},
       true,
       "04",
       old,
       4,
       "sweepo: left the include file /n/goldarea.inc alone: the Squish "
       "configuration /n/squish.cfg takes areas from another file (line 3: "
       "include areas.cfg), whose areas it cannot see (04)",
       false,
       "line 3: include areas.cfg"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.message);
    orvrun::RunEnd run;
    run.end = row.end;
    run.markerStands = row.markerStands;
    run.marker = row.marker;
    // before is always old, so after alone decides between unchanged and replaced.
    run.before = old;
    run.after = row.after;
    run.allBackupNamesTaken = row.namesTaken;
    run.otherFileLine = row.otherFileLine;
    const orvrun::Outcome outcome = orvrun::JudgeOutcome(*row.job, run);
    EXPECT_EQ(row.status, outcome.status);
    EXPECT_EQ(row.message, outcome.message);
  }
}

// Show that a pmovion run whose journal stays names the file that keeps
// the journal from being mended, and what the sysop can do about it.
TEST(JudgeOutcome, KeptJournalNamesTheFileThatCannotMove) {
  ScopedTempDir dir;
  // Only the journal is written; squish.cfg itself never is, as before and after are set directly,
  // and the journal standing is what adds its part to the message.
  ScopedTempDir::Write("squish.cfg.pmovion.jnl", "Movionsmith journal 2\r\n");
  orvrun::Job job;
  job.plugin = orvrun::FindPlugin("pmovion");
  job.workdir = orvrun::PluginForm(dir.Dir());
  job.edited = orvrun::PluginForm(dir.Dir() + "/squish.cfg");
  const std::string stays =
      "pmovion: ended by an I/O error; the configuration is unchanged; "
      "squish.cfg.pmovion.jnl stays for the next run to mend the bases";
  // The stuck file is given as the journal writes it, with a backslash; the expected text uses the
  // native separator, so the rows hold on either platform.
  const std::string file =
      std::string("mail") + platform::NativeSeparator() + "AUTO0001.sqd";
  struct Row {
    const char* stuckFile;
    int stuckError;
    std::string said;
  };
  // An empty stuckFile adds no cause; read-only and held-open each add their own remedy after a
  // colon.
  const Row kRows[] = {
      {"", 0, stays},  // a run stopped half way: nothing is in the way
      {"mail\\AUTO0001.sqd", platform::ReadOnlyError(),
       stays + ": " + file + " is read-only (clear its read-only attribute)"},
      {"mail\\AUTO0001.sqd", platform::HeldOpenError(),
       stays + ": " + file + " is held open by another program"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.said);
    orvrun::RunEnd run;
    // Exit 101 gives kFailedWithoutCode and the I/O error words.
    run.end = {false, 101};
    run.markerStands = true;
    // Equal states put "unchanged" before the journal part.
    run.before = run.after = {true, 1, 10};
    run.stuckFile = row.stuckFile;
    run.stuckError = row.stuckError;
    const orvrun::Outcome outcome = orvrun::JudgeOutcome(job, run);
    EXPECT_EQ(orvrun::kFailedWithoutCode, outcome.status);
    EXPECT_EQ(row.said, outcome.message);
  }
}

}  // namespace
