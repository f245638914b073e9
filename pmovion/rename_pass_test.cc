// The text rules of the rename pass: which lines are echo areas, what they
// hold, and which new base path a selected area gets.
#include "pmovion/rename_pass.h"

#include <gtest/gtest.h>

#include <functional>

#include "kernel/orvKernel.h"
#include "kernel/safe_edit.h"
#include "kernel/textio.h"
#include "tests/commit_faults.h"
#include "tests/fake_platform.h"

namespace {

using fakefs::Op;
using pmovion::AreaFields;

TEST(ParseAreaLine, FieldsOfACompactedLine) {
  const std::string longLinks = " -$" + std::string(1100, '1');
  struct Row {
    std::string line;
    bool area;
    std::string tag;
    std::string path;
    std::string remainder;
  };
  const Row kRows[] = {
      {"EchoArea FIDO.SUPPORT\tD:\\Mail\\AUTO0007 -$ 1:100/1", true,
       "FIDO.SUPPORT", "D:\\Mail\\AUTO0007", " -$ 1:100/1"},
      {"echoarea t p\t-0", true, "t", "p", "\t-0"},  // any case, tab kept
      {"EchoArea t p", true, "t", "p", ""},          // ends with its path
      // A longer keyword: the remainder still starts right after the path.
      {"EchoAreaX t p -x", true, "t", "p", " -x"},
      {"ECHOAREAS tag base -y", true, "tag", "base", " -y"},
      {"EchoArea t p" + longLinks, true, "t", "p", longLinks},  // kept whole
      // The 255-character field starts with the blank before the word.
      {"EchoArea " + std::string(254, 'T') + " p", true, std::string(254, 'T'),
       "p", ""},
      {"EchoAreaDefaults -dupeCheck move -b Jam", false, "", "", ""},
      {"ECHOAREADEFAULTS a b", false, "", "", ""},
      {";EchoArea t p", false, "", "", ""},  // a comment
      {"NetArea NETMAIL d:\\mail\\net", false, "", "", ""},
      {"EchoArea tag", false, "", "", ""},  // no path
      {"EchoArea", false, "", "", ""},      // no tag either
      {"EchoAre t p", false, "", "", ""},
      // Words the 255-character fields would cut are not taken apart.
      {"EchoArea " + std::string(255, 'T') + " p", false, "", "", ""},
      {"EchoArea t " + std::string(255, 'P') + " -0", false, "", "", ""},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.line.substr(0, 60));
    AreaFields area;
    ASSERT_EQ(row.area, pmovion::ParseAreaLine(row.line, &area));
    if (!row.area) continue;
    EXPECT_EQ(row.tag, area.tag);
    EXPECT_EQ(row.path, area.path);
    EXPECT_EQ(row.remainder, area.remainder);
  }
}

TEST(TagToBaseName, DotsReplacedOnlyByOneCharacter) {
  struct Row {
    bool check1;
    const char* edit1;
    const char* name;
  };
  const Row kRows[] = {
      {true, "_", "FIDO_SUPPORT_RU"},  {true, "-", "FIDO-SUPPORT-RU"},
      {true, "", "FIDO.SUPPORT.RU"},    // no character to put in
      {true, "__", "FIDO.SUPPORT.RU"},  // longer than one character
      {false, "_", "FIDO.SUPPORT.RU"},  // Check1 clear
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::string(row.check1 ? "set " : "clear ") + row.edit1);
    orvKernel::SetPluginParams({.Edit1 = row.edit1, .Check1 = row.check1});
    EXPECT_EQ(row.name, pmovion::TagToBaseName("FIDO.SUPPORT.RU"));
  }
}

TEST(NewBasePath, SelectionAndDirectoryPart) {
  struct Row {
    bool check3;
    const char* path;
    const char* newPath;  // empty: not selected
  };
  const Row kRows[] = {
      {false, "D:\\Mail\\AUTO0007", "D:\\Mail\\local.test"},
      {false, "D:\\Mail\\auto001c", "D:\\Mail\\local.test"},  // any case
      {false, "D:\\Mail\\AuTo0001", "D:\\Mail\\local.test"},
      // Four to eight characters: the whole path is the name.
      {false, "AUTO0001", "local.test"},
      {false, "AUTO", "local.test"},
      {false, "auto1", "local.test"},
      {false, "xAUTO001", ""},  // AUTO not where it must stand
      {false, "AUT", ""},
      {false, "D:\\AUTO\\mail0001", ""},
      {false, "c:\\msgbase\\ltest", ""},  // not auto-named, Check3 clear
      {true, "c:\\msgbase\\ltest", "c:\\msgbase\\local.test"},
      {true, "ltest", "local.test"},  // no backslash: the bare name
      {true, "\\ltest", "\\local.test"},
      {true, "mail/ltest", "mail/local.test"},  // '/' ends a directory too
      {true, "c:\\a/b\\ltest", "c:\\a/b\\local.test"},
      {true, "D:\\Mail\\AUTO0007", "D:\\Mail\\local.test"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.path);
    orvKernel::SetPluginParams({.Check3 = row.check3});
    EXPECT_EQ(row.newPath,
              pmovion::NewBasePath({.tag = "local.test", .path = row.path}));
  }
}

TEST(MayTakePath, PlainNamesThatFitTheLine) {
  const std::string dir = "D:\\Mail\\";  // 8 characters
  struct Row {
    std::string tag;
    bool may;
  };
  const Row kRows[] = {
      {"FIDO.SUPPORT", true},
      // The rebuilt line holds at most 254 characters of path after its
      // blank; one more and the next run would not read the line back.
      {std::string(246, 'T'), true},
      {std::string(247, 'T'), false},
      {"..", false},        // would leave its directory
      {"NUL.AREA", false},  // a device
  };
  orvKernel::SetPluginParams();
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.tag.substr(0, 20));
    EXPECT_EQ(row.may, pmovion::MayTakePath(row.tag, dir + row.tag));
  }
}

// The whole pass over the in-memory platform: the backup name, and every
// way the end of a run can fail after bases have moved.
const std::string kCfg = "C:\\NODE\\squish.cfg";
const std::string kTemp = "C:\\NODE\\squish_.cfg.tmp";
const std::string kBackup = "C:\\NODE\\squish.cfg.7.bak";
const std::string kJournal = "C:\\NODE\\squish.cfg.pmovion.jnl";
const std::string kConfig =
    "EchoArea  FIDO.SUPPORT C:\\MAIL\\AUTO0001 -$\r\n"
    "EchoArea LOCAL.TEST   C:\\MAIL\\AUTO0002\r\n";
const char* const kExts[] = {".sqd", ".sqi", ".sql", ".sqp"};

class RunRenamePassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakefs::Reset();
    textio::ClearFailure();
    orvKernel::SetPluginParams({.SquishPath = kCfg}, "Movionr");
    fakefs::SetDraws({6});  // position 7: suffix "7"
    fakefs::SetFile(kCfg, kConfig);
    for (const char* ext : kExts)
      fakefs::SetFile(std::string("C:\\MAIL\\AUTO0001") + ext, ext);
    fakefs::SetFile("C:\\MAIL\\AUTO0002.sqd", "local");
  }
  // Every message file stands at its old name, the configuration is the
  // old one and nothing else is left but the temporary file, and the
  // journal where the run could not be sure its undoing was durable.
  void ExpectNothingChanged(bool journalStays = false, bool tempStays = true) {
    EXPECT_EQ(kConfig, fakefs::FileContents(kCfg));
    for (const char* ext : kExts)
      EXPECT_EQ(ext,
                fakefs::FileContents(std::string("C:\\MAIL\\AUTO0001") + ext));
    EXPECT_EQ("local", fakefs::FileContents("C:\\MAIL\\AUTO0002.sqd"));
    EXPECT_FALSE(fakefs::HasFile(kBackup));
    EXPECT_EQ(journalStays, fakefs::HasFile(kJournal));
    EXPECT_EQ(tempStays, fakefs::HasFile(kTemp));
    // 5 base files and the configuration
    EXPECT_EQ(6u + journalStays + tempStays, fakefs::Files().size());
  }
};

TEST_F(RunRenamePassTest, RenamesAndKeepsTheBackup) {
  pmovion::RunRenamePass();
  EXPECT_EQ(0, textio::ReadAndClearFailure());
  EXPECT_EQ(
      "EchoArea FIDO.SUPPORT C:\\MAIL\\FIDO.SUPPORT -$\r\n"
      "EchoArea LOCAL.TEST C:\\MAIL\\LOCAL.TEST\r\n",
      fakefs::FileContents(kCfg));
  EXPECT_EQ(kConfig, fakefs::FileContents(kBackup));
  EXPECT_FALSE(fakefs::HasFile(kTemp));
  EXPECT_EQ("local", fakefs::FileContents("C:\\MAIL\\LOCAL.TEST.sqd"));
  EXPECT_EQ(
      "C:\\MAIL\\AUTO0001 -> FIDO.SUPPORT :Renamed 4 files\r\n"
      "C:\\MAIL\\AUTO0002 -> LOCAL.TEST :Renamed 1 files\r\n",
      fakefs::ConsoleOutput());
}

TEST_F(RunRenamePassTest, TakenBackupNamesAreDrawnAgainAmongTheRest) {
  for (const commit_faults::BackupDraw& draw : commit_faults::BackupDraws()) {
    SCOPED_TRACE("suffix '" + draw.suffix + "'");
    SetUp();
    for (const std::string& taken : draw.taken)
      fakefs::SetFile("C:\\NODE\\squish.cfg." + taken + ".bak", "older");
    fakefs::SetDraws(draw.draws);
    pmovion::RunRenamePass();
    EXPECT_EQ(0, textio::ReadAndClearFailure());
    EXPECT_EQ(kConfig, fakefs::FileContents("C:\\NODE\\squish.cfg." +
                                            draw.suffix + ".bak"));
    for (const std::string& taken : draw.taken)
      EXPECT_EQ("older",
                fakefs::FileContents("C:\\NODE\\squish.cfg." + taken + ".bak"));
  }
}

// Show that the backup name is settled before the first base moves: with
// every name taken the run ends with the error exit, no base file has a
// new name and no journal was written.
TEST_F(RunRenamePassTest, EveryBackupNameTakenIsTheErrorExit) {
  for (int position = 1; position <= plugins::kBackupPositions; ++position)
    fakefs::SetFile(
        "C:\\NODE\\squish.cfg." + plugins::BackupSuffixAt(position) + ".bak",
        "");
  EXPECT_EXIT(
      {
        fakefs::ReportAtExit([] {
          std::string changes;
          for (const std::string& change : fakefs::Journal())
            changes += change + ";";
          return "console [" + fakefs::ConsoleOutput() + "], changes: [" +
                 changes + "]";
        });
        pmovion::RunRenamePass();
      },
      ::testing::ExitedWithCode(fakefs::kExists),
      "console \\[Runtime error 17: keep backup of C:\\\\NODE\\\\squish\\.cfg: "
      "error 17\r\n\\], changes: \\[\\]$");
}

// Show that a failed step of the commit, after the bases have moved, puts
// every base back and leaves the old configuration with the failure
// pending.
TEST_F(RunRenamePassTest, FailedCommitPutsEveryBaseBack) {
  for (const commit_faults::CommitFault& fault :
       commit_faults::CommitFaults(kCfg, kTemp)) {
    SCOPED_TRACE(fault.name);
    SetUp();
    // The configuration's first close is the one before it is read again
    // from its start, no step of the commit.
    if (fault.op == Op::kClose && fault.path == kCfg) continue;
    commit_faults::Inject(fault, kTemp);
    pmovion::RunRenamePass();
    EXPECT_EQ(commit_faults::kError, textio::ReadAndClearFailure());
    // The configuration's first read is the plan's, made before the
    // temporary file: a failure there stops the run before it makes any.
    ExpectNothingChanged(false, !(fault.op == Op::kRead && fault.path == kCfg));
    EXPECT_FALSE(fakefs::LockHeld());
  }
}

// Show the failures at the end that are the pass's own: the console, the
// directory of a moved base, the journal, a backup name taken meanwhile.
TEST_F(RunRenamePassTest, FailureAtTheEndPutsEveryBaseBack) {
  struct Row {
    const char* what;
    std::function<void()> inject;
    int error;
    bool journalStays = false;
  };
  const Row kRows[] = {
      {"the console", [] { fakefs::FailOn(Op::kConsoleWrite, "", 28, 1); }, 28},
      // The undoing may not be durable either: the journal stays for the
      // next run to check.
      {"syncing a moved base's directory",
       [] { fakefs::FailOn(Op::kSyncDirectory, "C:\\MAIL\\AUTO0001.sqd", 5); },
       5, true},
      {"writing the journal", [] { fakefs::FailOn(Op::kWrite, kJournal, 28); },
       28},
      {"backup name taken at the end",
       [] { fakefs::FailOn(Op::kLink, kCfg, fakefs::kExists); },
       fakefs::kExists},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    SetUp();
    row.inject();
    pmovion::RunRenamePass();
    EXPECT_EQ(row.error, textio::ReadAndClearFailure());
    ExpectNothingChanged(row.journalStays);
    EXPECT_FALSE(fakefs::LockHeld());
  }
}

// The journal holds the plan before the first base file takes a new name,
// the new names are second links until the configuration stands, and the
// old names go only after it; at the end the journal goes.
TEST_F(RunRenamePassTest, StepsComeInTheirSafeOrder) {
  pmovion::RunRenamePass();
  EXPECT_EQ(0, textio::ReadAndClearFailure());
  std::vector<std::string> steps;
  for (const std::string& entry : fakefs::Journal())
    if (entry.find("AUTO0001.sqd") != std::string::npos ||
        entry.find("pmovion.jnl") != std::string::npos ||
        entry.rfind("replace", 0) == 0)
      steps.push_back(entry);
  EXPECT_EQ((std::vector<std::string>{
                "create " + kJournal,
                "link C:\\MAIL\\AUTO0001.sqd -> C:\\MAIL\\FIDO.SUPPORT.sqd",
                "replace " + kTemp + " -> " + kCfg,
                "delete C:\\MAIL\\AUTO0001.sqd", "delete " + kJournal}),
            steps);
  EXPECT_FALSE(fakefs::HasFile(kJournal));
  EXPECT_FALSE(fakefs::LockHeld());
}

TEST_F(RunRenamePassTest, UndoGoesNewestFirst) {
  fakefs::FailOn(Op::kReplace, kTemp, 5);
  pmovion::RunRenamePass();
  std::vector<std::string> undo;
  for (const std::string& entry : fakefs::Journal())
    if (entry.rfind("delete C:\\MAIL\\", 0) == 0) undo.push_back(entry);
  EXPECT_EQ((std::vector<std::string>{"delete C:\\MAIL\\LOCAL.TEST.sqd",
                                      "delete C:\\MAIL\\FIDO.SUPPORT.sqp",
                                      "delete C:\\MAIL\\FIDO.SUPPORT.sql",
                                      "delete C:\\MAIL\\FIDO.SUPPORT.sqi",
                                      "delete C:\\MAIL\\FIDO.SUPPORT.sqd"}),
            undo);
}

// A run stopped after its links but before the replace left the journal:
// the next run removes the new names first, then renames as if afresh.
TEST_F(RunRenamePassTest, JournalOfAStoppedRunIsMendedFirst) {
  for (const char* ext : kExts)
    fakefs::AddLink(std::string("C:\\MAIL\\AUTO0001") + ext,
                    std::string("C:\\MAIL\\FIDO.SUPPORT") + ext);
  std::string journal =
      "Movionsmith journal "
      "1\r\nbase\tC:\\MAIL\\AUTO0001\tC:\\MAIL\\FIDO.SUPPORT\r\n";
  for (const char* ext : kExts)
    journal += std::string("file\tC:\\MAIL\\AUTO0001") + ext +
               "\tC:\\MAIL\\FIDO.SUPPORT" + ext + "\r\n";
  fakefs::SetFile(kJournal, journal + "end\r\n");
  pmovion::RunRenamePass();
  EXPECT_EQ(0, textio::ReadAndClearFailure());
  EXPECT_EQ(
      "C:\\MAIL\\AUTO0001 -> FIDO.SUPPORT :Renamed 4 files\r\n"
      "C:\\MAIL\\AUTO0002 -> LOCAL.TEST :Renamed 1 files\r\n",
      fakefs::ConsoleOutput());
  EXPECT_FALSE(fakefs::HasFile(kJournal));
  EXPECT_FALSE(fakefs::HasFile("C:\\MAIL\\AUTO0001.sqd"));
  EXPECT_EQ(".sqd", fakefs::FileContents("C:\\MAIL\\FIDO.SUPPORT.sqd"));
}

// Mending that fails ends the run before anything else, journal kept.
TEST_F(RunRenamePassTest, FailedMendingChangesNothingMore) {
  fakefs::SetFile(kJournal,
                  "Movionsmith journal 1\r\nbase\tC:\\MAIL\\AUTO0001\t"
                  "C:\\MAIL\\X\r\nfile\tC:\\MAIL\\AUTO0001.sqd\t"
                  "C:\\MAIL\\X.sqd\r\nend\r\n");
  fakefs::SetFile("C:\\MAIL\\X.sqd", "moved");
  fakefs::FailOn(Op::kDelete, "C:\\MAIL\\X.sqd", 5);
  fakefs::AddLink("C:\\MAIL\\AUTO0001.sqd", "C:\\MAIL\\X.sqd");
  pmovion::RunRenamePass();
  EXPECT_EQ(5, textio::ReadAndClearFailure());
  EXPECT_TRUE(fakefs::HasFile(kJournal));
  EXPECT_EQ(kConfig, fakefs::FileContents(kCfg));
  EXPECT_FALSE(fakefs::HasFile(kTemp));
  EXPECT_EQ("", fakefs::ConsoleOutput());
  EXPECT_FALSE(fakefs::LockHeld());
}

// The configuration took its new place; a directory that could not be made
// durable afterwards is reported, but undoing the moves now would leave the
// new configuration naming bases that are gone.
TEST_F(RunRenamePassTest, DurabilityFailureAfterTheReplaceKeepsTheMoves) {
  fakefs::FailOn(Op::kSyncDirectory, kCfg, 5);
  pmovion::RunRenamePass();
  EXPECT_NE(0, textio::ReadAndClearFailure());
  EXPECT_EQ(kConfig, fakefs::FileContents(kBackup));
  EXPECT_TRUE(fakefs::HasFile("C:\\MAIL\\FIDO.SUPPORT.sqd"));
  EXPECT_TRUE(fakefs::HasFile("C:\\MAIL\\LOCAL.TEST.sqd"));
}

// A base file that could take its new name but never lose its old one
// (read-only, or held by another program on Windows) is found before
// anything moves: its area keeps its base, the others are renamed, and no
// journal is left for every later run to fail on.
TEST_F(RunRenamePassTest, BaseThatCannotMoveIsFoundBeforeAnythingMoves) {
  fakefs::FailOn(Op::kCheckMovable, "C:\\MAIL\\AUTO0001.sqi",
                 fakefs::kReadOnly);
  pmovion::Preview preview;
  ASSERT_EQ(0, pmovion::PreviewRenamePass(&preview));
  EXPECT_EQ(std::vector<pmovion::Kept>{pmovion::Kept::kUnmovable},
            preview.kept);
  EXPECT_STREQ("file held or read-only",
               pmovion::KeptText(pmovion::Kept::kUnmovable));
  pmovion::RunRenamePass();
  EXPECT_EQ(0, textio::ReadAndClearFailure());
  EXPECT_EQ(
      "EchoArea FIDO.SUPPORT C:\\MAIL\\AUTO0001 -$\r\n"
      "EchoArea LOCAL.TEST C:\\MAIL\\LOCAL.TEST\r\n",
      fakefs::FileContents(kCfg));
  for (const char* ext : kExts)
    EXPECT_EQ(ext,
              fakefs::FileContents(std::string("C:\\MAIL\\AUTO0001") + ext));
  EXPECT_EQ("local", fakefs::FileContents("C:\\MAIL\\LOCAL.TEST.sqd"));
  EXPECT_EQ(
      "C:\\MAIL\\AUTO0001 -> FIDO.SUPPORT :Not renamed\r\n"
      "C:\\MAIL\\AUTO0002 -> LOCAL.TEST :Renamed 1 files\r\n",
      fakefs::ConsoleOutput());
  EXPECT_FALSE(fakefs::HasFile(kJournal));
  for (const std::string& entry : fakefs::Journal())
    EXPECT_EQ(std::string::npos, entry.find("AUTO0001"));
}

TEST_F(RunRenamePassTest, FailedMoveLeavesThatAreaOnItsOldBase) {
  fakefs::FailOn(Op::kLink, "C:\\MAIL\\AUTO0001.sql", 13);
  fakefs::FailOn(Op::kMove, "C:\\MAIL\\AUTO0001.sql", 13);
  pmovion::RunRenamePass();
  EXPECT_EQ(0, textio::ReadAndClearFailure());
  EXPECT_EQ(
      "EchoArea FIDO.SUPPORT C:\\MAIL\\AUTO0001 -$\r\n"
      "EchoArea LOCAL.TEST C:\\MAIL\\LOCAL.TEST\r\n",
      fakefs::FileContents(kCfg));
  for (const char* ext : kExts)
    EXPECT_EQ(ext,
              fakefs::FileContents(std::string("C:\\MAIL\\AUTO0001") + ext));
  EXPECT_EQ(
      "C:\\MAIL\\AUTO0001 -> FIDO.SUPPORT :Not renamed\r\n"
      "C:\\MAIL\\AUTO0002 -> LOCAL.TEST :Renamed 1 files\r\n",
      fakefs::ConsoleOutput());
}

// A path the rebuilt line could not hold whole would turn the area into no
// area for the next run: that area keeps its base and its line.
TEST_F(RunRenamePassTest, NewPathLongerThanTheLineHoldsIsNotTaken) {
  const std::string fits(246, 'F');     // C:\MAIL\ and the tag: 254
  const std::string tooLong(247, 'L');  // and 255 characters
  fakefs::SetFile(kCfg, "EchoArea " + fits +
                            " C:\\MAIL\\AUTO0003 -$\r\n"
                            "EchoArea " +
                            tooLong + " C:\\MAIL\\AUTO0004 -$\r\n");
  fakefs::SetFile("C:\\MAIL\\AUTO0003.sqd", "fits");
  fakefs::SetFile("C:\\MAIL\\AUTO0004.sqd", "too long");
  pmovion::RunRenamePass();
  EXPECT_EQ(0, textio::ReadAndClearFailure());
  EXPECT_EQ("EchoArea " + fits + " C:\\MAIL\\" + fits +
                " -$\r\n"
                "EchoArea " +
                tooLong + " C:\\MAIL\\AUTO0004 -$\r\n",
            fakefs::FileContents(kCfg));
  EXPECT_EQ("fits", fakefs::FileContents("C:\\MAIL\\" + fits + ".sqd"));
  EXPECT_EQ("too long", fakefs::FileContents("C:\\MAIL\\AUTO0004.sqd"));
  EXPECT_EQ("C:\\MAIL\\AUTO0003 -> " + fits +
                " :Renamed 1 files\r\n"
                "C:\\MAIL\\AUTO0004 -> " +
                tooLong + " :Not renamed\r\n",
            fakefs::ConsoleOutput());
}

TEST_F(RunRenamePassTest, OpeningFailuresEndWithTheirCodes) {
  struct Row {
    const char* what;
    std::string squishPath;
    std::function<void()> inject;
    const char* code;
  };
  const Row kRows[] = {
      {"empty SquishPath", "", [] {}, "01"},
      {"configuration missing", "C:\\NODE\\none.cfg", [] {}, "01"},
      {"configuration unreadable", kCfg,
       [] { fakefs::FailOn(Op::kOpenRead, kCfg, 13); }, "01"},
      {"temporary file not creatable", kCfg,
       [] { fakefs::FailOn(Op::kOpenWrite, kTemp, 21); }, "04"},
      // Making it anew would remove the very file being read.
      {"configuration named like the temporary file", kTemp,
       [] { fakefs::SetFile(kTemp, kConfig); }, "04"},
      {"configuration left alone", kCfg,
       [] { fakefs::FailOn(Op::kCheckWritable, kCfg, 13); }, "04"},
      {"configuration held open by another program", kCfg,
       [] { fakefs::FailOn(Op::kCheckReplaceable, kCfg, fakefs::kHeldOpen); },
       "04"},
      {"another run holds the lock too long", kCfg,
       [] { fakefs::FailOn(Op::kLock, "", fakefs::kLockBusy); }, "04"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    SetUp();
    orvKernel::SetPluginParams({.SquishPath = row.squishPath}, "Movionr");
    row.inject();
    EXPECT_EXIT(
        {
          fakefs::ReportAtExit(
              [] { return fakefs::MarkerReport("Movionr.End"); });
          pmovion::RunRenamePass();
        },
        ::testing::ExitedWithCode(100), std::string("marker ") + row.code);
  }
}

}  // namespace

namespace {

// The preview is the run's own plan: the lines, console lines and renames a
// run gives, with not one file touched.
TEST_F(RunRenamePassTest, PreviewIsTheRunWithoutTouchingAFile) {
  fakefs::SetFile("C:\\MAIL\\FIDO.OTHER.sqd", "taken");
  fakefs::SetFile(kCfg, kConfig + "EchoArea FIDO.OTHER C:\\MAIL\\AUTO0003\r\n");
  const auto& before = fakefs::Files();
  pmovion::Preview preview;
  ASSERT_EQ(0, pmovion::PreviewRenamePass(&preview));
  EXPECT_EQ(before, fakefs::Files());
  EXPECT_EQ("", fakefs::ConsoleOutput());
  EXPECT_EQ(0, textio::ReadAndClearFailure());
  const std::vector<std::string> lines = {
      "EchoArea FIDO.SUPPORT C:\\MAIL\\FIDO.SUPPORT -$",
      "EchoArea LOCAL.TEST C:\\MAIL\\LOCAL.TEST",
      "EchoArea FIDO.OTHER C:\\MAIL\\AUTO0003"};  // its new name is taken
  EXPECT_EQ(lines, preview.lines);
  const std::vector<std::string> console = {
      "C:\\MAIL\\AUTO0001 -> FIDO.SUPPORT :Renamed 4 files",
      "C:\\MAIL\\AUTO0002 -> LOCAL.TEST :Renamed 1 files",
      "C:\\MAIL\\AUTO0003 -> FIDO.OTHER :Not renamed"};
  EXPECT_EQ(console, preview.console);
  // clang-format off
  const std::vector<std::pair<std::string, std::string>> renames = {
      {"C:\\MAIL\\AUTO0001.sqd", "C:\\MAIL\\FIDO.SUPPORT.sqd"},
      {"C:\\MAIL\\AUTO0001.sqi", "C:\\MAIL\\FIDO.SUPPORT.sqi"},
      {"C:\\MAIL\\AUTO0001.sql", "C:\\MAIL\\FIDO.SUPPORT.sql"},
      {"C:\\MAIL\\AUTO0001.sqp", "C:\\MAIL\\FIDO.SUPPORT.sqp"},
      {"C:\\MAIL\\AUTO0002.sqd", "C:\\MAIL\\LOCAL.TEST.sqd"},
  };
  // clang-format on
  std::vector<std::pair<std::string, std::string>> planned;
  for (const pmovion::FileRename& rename : preview.renames)
    planned.emplace_back(rename.from, rename.to);
  EXPECT_EQ(renames, planned);
  EXPECT_EQ(std::vector<pmovion::Kept>{pmovion::Kept::kTargetTaken},
            preview.kept);
  EXPECT_FALSE(preview.mendsFirst);

  // The run then does just that.
  pmovion::RunRenamePass();
  EXPECT_EQ(0, textio::ReadAndClearFailure());
  std::string console2;
  for (const std::string& line : console) console2 += line + "\r\n";
  EXPECT_EQ(console2, fakefs::ConsoleOutput());
}

// Show that a sysop's file under the journal's name stops no run: the
// bases that would move stay where they are, since a stop half way could
// not be mended, and the run completes.
TEST_F(RunRenamePassTest, ForeignFileUnderTheJournalNameMovesNoBase) {
  fakefs::SetFile(kJournal, "the sysop's notes");
  pmovion::Preview preview;
  EXPECT_EQ(0, pmovion::PreviewRenamePass(&preview));
  EXPECT_EQ(2u, preview.kept.size());
  for (pmovion::Kept why : preview.kept)
    EXPECT_EQ(pmovion::Kept::kJournalTaken, why);
  pmovion::RunRenamePass();
  EXPECT_EQ(0, textio::ReadAndClearFailure());
  EXPECT_EQ("the sysop's notes", fakefs::FileContents(kJournal));
  EXPECT_EQ(
      "C:\\MAIL\\AUTO0001 -> FIDO.SUPPORT :Not renamed\r\n"
      "C:\\MAIL\\AUTO0002 -> LOCAL.TEST :Not renamed\r\n",
      fakefs::ConsoleOutput());
  EXPECT_EQ("local", fakefs::FileContents("C:\\MAIL\\AUTO0002.sqd"));
}

TEST_F(RunRenamePassTest, PreviewOfAConfigurationThatCannotBeRead) {
  // A sysop's file under the journal's name is no journal to mend first.
  fakefs::SetFile(kJournal, "left by the sysop");
  pmovion::Preview preview;
  EXPECT_EQ(0, pmovion::PreviewRenamePass(&preview));
  EXPECT_FALSE(preview.mendsFirst);
  fakefs::SetFile(kJournal,
                  "Movionsmith journal 2\r\nconfig\tsquish.cfg\r\nend\r\n");
  EXPECT_EQ(0, pmovion::PreviewRenamePass(&preview));
  EXPECT_TRUE(preview.mendsFirst);
  orvKernel::SetPluginParams({.SquishPath = "C:\\NODE\\none.cfg"}, "Movionr");
  EXPECT_NE(0, pmovion::PreviewRenamePass(&preview));
  orvKernel::SetPluginParams({}, "Movionr");
  EXPECT_NE(0, pmovion::PreviewRenamePass(&preview));
  EXPECT_FALSE(textio::FailurePending());
}

}  // namespace
