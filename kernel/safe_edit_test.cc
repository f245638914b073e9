// The safe edit over the in-memory platform, so that each of its steps can
// be made to fail and every change it makes is in the journal.
#include "kernel/safe_edit.h"

#include <gtest/gtest.h>

#include <functional>

#include "kernel/textio.h"
#include "tests/commit_faults.h"
#include "tests/fake_platform.h"

namespace {

using fakefs::Op;
using Journal = std::vector<std::string>;

const std::string kOriginal = "C:\\NODE\\squish.cfg";
const std::string kTemp = "C:\\NODE\\squish_.cfg.tmp";
const std::string kBackup = "C:\\NODE\\squish.cfg.7.bak";
const std::string kCopy = kTemp + "~";  // a copied backup until it is whole
// The error a file with names besides its backups is left alone with
// (EMLINK): a replace would cut it off from them.
constexpr int kOtherNames = 31;

class SafeEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakefs::Reset();
    textio::ClearFailure();
    fakefs::SetFile(kOriginal, "old\r\n");
  }
  // Opens the original, creates the temporary file, copies the text over
  // with "new" for its line and commits.
  bool Run() {
    if (safe_edit::Open(edit_, kOriginal) != safe_edit::kReady) return false;
    if (safe_edit::CreateTemporary(edit_, "squish_.cfg.tmp") !=
        safe_edit::kReady)
      return false;
    while (!textio::AtEof(edit_.input, textio::kUnchecked)) {
      textio::ReadLine(edit_.input, textio::kUnchecked);
      textio::WriteLine(edit_.output, "new", textio::kUnchecked);
    }
    return safe_edit::Commit(edit_, kBackup);
  }
  void ExpectUnchanged() {
    EXPECT_EQ("old\r\n", fakefs::FileContents(kOriginal));
    EXPECT_FALSE(fakefs::HasFile(kBackup));
    EXPECT_FALSE(fakefs::HasFile(kCopy));
    EXPECT_FALSE(fakefs::LockHeld());
  }
  safe_edit::Edit edit_;
};

TEST_F(SafeEditTest, LinkThenAtomicReplace) {
  EXPECT_TRUE(Run());
  EXPECT_EQ(0, textio::ReadAndClearFailure());
  EXPECT_EQ("new\r\n", fakefs::FileContents(kOriginal));
  EXPECT_EQ("old\r\n", fakefs::FileContents(kBackup));
  EXPECT_FALSE(fakefs::HasFile(kTemp));
  EXPECT_FALSE(fakefs::LockHeld());
  EXPECT_EQ((Journal{"create " + kTemp, "link " + kOriginal + " -> " + kBackup,
                     "replace " + kTemp + " -> " + kOriginal}),
            fakefs::Journal());
}

// Show that a refused second name leaves a copy as the backup, which
// takes the backup name only when whole, and the original never leaves
// its name.
TEST_F(SafeEditTest, RefusedLinkKeepsACopy) {
  fakefs::SetLinksUnsupported(true);
  EXPECT_TRUE(Run());
  EXPECT_EQ(0, textio::ReadAndClearFailure());
  EXPECT_EQ("new\r\n", fakefs::FileContents(kOriginal));
  EXPECT_EQ("old\r\n", fakefs::FileContents(kBackup));
  EXPECT_FALSE(fakefs::HasFile(kCopy));
  EXPECT_EQ((Journal{"create " + kTemp, "create " + kCopy,
                     "move " + kCopy + " -> " + kBackup,
                     "replace " + kTemp + " -> " + kOriginal}),
            fakefs::Journal());
}

// Show that the part of a copy that a stopped run left goes before the
// next copy is made, but never the file being edited, should it bear the
// copy's name.
TEST_F(SafeEditTest, CopyNameHoldsNoOldCopy) {
  fakefs::SetLinksUnsupported(true);
  fakefs::SetFile(kCopy, "ol");
  EXPECT_TRUE(Run());
  EXPECT_EQ("old\r\n", fakefs::FileContents(kBackup));
  EXPECT_FALSE(fakefs::HasFile(kCopy));

  SetUp();
  fakefs::SetLinksUnsupported(true);
  fakefs::SetFile(kCopy, "edited\r\n");
  safe_edit::Edit edit;
  ASSERT_EQ(safe_edit::kReady, safe_edit::Open(edit, kCopy));
  ASSERT_EQ(safe_edit::kReady,
            safe_edit::CreateTemporary(edit, "squish_.cfg.tmp"));
  textio::WriteLine(edit.output, "new", textio::kUnchecked);
  EXPECT_FALSE(safe_edit::Commit(edit, kBackup));
  EXPECT_EQ(fakefs::kExists, textio::ReadAndClearFailure());
  EXPECT_EQ("edited\r\n", fakefs::FileContents(kCopy));
  EXPECT_FALSE(fakefs::HasFile(kBackup));
}

// Show that whatever step of the end fails, the original stays whole under
// its name with no backup beside it, and the injected failure is left
// pending.
TEST_F(SafeEditTest, FailedEndLeavesTheOriginal) {
  for (const commit_faults::CommitFault& fault :
       commit_faults::CommitFaults(kOriginal, kTemp)) {
    SCOPED_TRACE(fault.name);
    SetUp();
    edit_ = safe_edit::Edit();
    commit_faults::Inject(fault, kTemp);
    EXPECT_FALSE(Run());
    EXPECT_EQ(commit_faults::kError, textio::ReadAndClearFailure());
    ExpectUnchanged();
  }
}

// Show that a file another program took hold of during the run gets no
// backup: the run fails before the second name is made.
TEST_F(SafeEditTest, FileHeldAtTheEndGetsNoBackup) {
  ASSERT_EQ(safe_edit::kReady, safe_edit::Open(edit_, kOriginal));
  ASSERT_EQ(safe_edit::kReady,
            safe_edit::CreateTemporary(edit_, "squish_.cfg.tmp"));
  textio::WriteLine(edit_.output, "new", textio::kUnchecked);
  fakefs::FailOn(Op::kCheckReplaceable, kOriginal, fakefs::kHeldOpen);
  EXPECT_FALSE(safe_edit::Commit(edit_, kBackup));
  EXPECT_EQ(fakefs::kHeldOpen, textio::ReadAndClearFailure());
  ExpectUnchanged();
  EXPECT_EQ((Journal{"create " + kTemp}), fakefs::Journal());
}

TEST_F(SafeEditTest, TakenBackupNameChangesNothing) {
  fakefs::SetFile(kBackup, "older");
  EXPECT_FALSE(Run());
  EXPECT_EQ(fakefs::kExists, textio::ReadAndClearFailure());
  EXPECT_EQ("old\r\n", fakefs::FileContents(kOriginal));
  EXPECT_EQ("new\r\n", fakefs::FileContents(kTemp));
  EXPECT_EQ("older", fakefs::FileContents(kBackup));
}

// Show that a file put under the temporary name behind the run's back never
// becomes the node's.
TEST_F(SafeEditTest, ForeignTemporaryFileNeverTakesThePlace) {
  ASSERT_EQ(safe_edit::kReady, safe_edit::Open(edit_, kOriginal));
  ASSERT_EQ(safe_edit::kReady,
            safe_edit::CreateTemporary(edit_, "squish_.cfg.tmp"));
  textio::WriteLine(edit_.output, "new", textio::kUnchecked);
  fakefs::SetFile(kTemp, "someone else's");
  EXPECT_FALSE(safe_edit::Commit(edit_, kBackup));
  EXPECT_EQ(fakefs::kExists, textio::ReadAndClearFailure());
  ExpectUnchanged();
}

TEST_F(SafeEditTest, DirectorySyncFailureIsReportedAfterTheReplace) {
  fakefs::FailOn(Op::kSyncDirectory, "", 5);
  EXPECT_TRUE(Run());  // the new file stands; durability is what failed
  EXPECT_EQ(5, textio::ReadAndClearFailure());
  EXPECT_EQ("new\r\n", fakefs::FileContents(kOriginal));
}

// Show what opening gives for the files a run must not or cannot edit.
TEST_F(SafeEditTest, OpenOutcomes) {
  struct Row {
    const char* name;
    std::function<void()> setUp;
    safe_edit::Outcome outcome;
    int error;  // left pending; 0: none
  };
  const Row kRows[] = {
      {"a plain file", [] {}, safe_edit::kReady, 0},
      {"missing", [] { fakefs::Reset(); }, safe_edit::kNotOpened,
       fakefs::kNoEntry},
      {"unreadable", [] { fakefs::FailOn(Op::kOpenRead, kOriginal, 13); },
       safe_edit::kNotOpened, 13},
      {"locked by another run too long",
       [] { fakefs::FailOn(Op::kLock, "", fakefs::kLockBusy); },
       safe_edit::kLeftAlone, fakefs::kLockBusy},
      {"not writable",
       [] { fakefs::FailOn(Op::kCheckWritable, kOriginal, 13); },
       safe_edit::kLeftAlone, 13},
      // A replace would fail, and the backup, a second name of the held
      // file, could not be removed again.
      {"held open by another program",
       [] {
         fakefs::FailOn(Op::kCheckReplaceable, kOriginal, fakefs::kHeldOpen);
       },
       safe_edit::kLeftAlone, fakefs::kHeldOpen},
      {"a second name elsewhere",
       [] { fakefs::AddLink(kOriginal, "C:\\OTHER\\squish.cfg"); },
       safe_edit::kLeftAlone, kOtherNames},
      {"a second name that is no backup",
       [] { fakefs::AddLink(kOriginal, "C:\\NODE\\copy.cfg"); },
       safe_edit::kLeftAlone, kOtherNames},
      // A run killed between its backup and its replace leaves these.
      {"second names that are backups",
       [] {
         fakefs::AddLink(kOriginal, "C:\\NODE\\squish.cfg.areasz.bak");
         fakefs::AddLink(kOriginal, "C:\\NODE\\squish.cfg..bak");
         fakefs::AddLink(kOriginal, "C:\\NODE\\goldarea.inc. 1.bak");
       },
       safe_edit::kReady, 0},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    SetUp();
    row.setUp();
    safe_edit::Edit edit;
    EXPECT_EQ(row.outcome, safe_edit::Open(edit, kOriginal));
    EXPECT_EQ(row.outcome == safe_edit::kReady, fakefs::LockHeld());
    EXPECT_EQ(row.error, textio::ReadAndClearFailure());
  }
}

// Show what creating the temporary file gives, and that a refusal leaves
// no file of its own behind.
TEST_F(SafeEditTest, CreateTemporaryOutcomes) {
  struct Row {
    const char* name;
    std::function<void()> setUp;
    const char* tempName;
    safe_edit::Outcome outcome;
    bool tempLeft;
    int error;  // left pending; 0: none
  };
  const Row kRows[] = {
      {"a stale temporary file is replaced",
       [] { fakefs::SetFile(kTemp, "stale"); }, "squish_.cfg.tmp",
       safe_edit::kReady, true, 0},
      {"the name cannot be created",
       [] { fakefs::FailOn(Op::kOpenWrite, kTemp, 13); }, "squish_.cfg.tmp",
       safe_edit::kNotOpened, false, 13},
      {"the owner cannot be given back",
       [] { fakefs::FailOn(Op::kKeepOwner, kTemp, 1); }, "squish_.cfg.tmp",
       safe_edit::kLeftAlone, false, 1},
      {"the temporary name is the file's own", [] {}, "squish.cfg",
       safe_edit::kLeftAlone, true, fakefs::kExists},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    SetUp();
    row.setUp();
    safe_edit::Edit edit;
    ASSERT_EQ(safe_edit::kReady, safe_edit::Open(edit, kOriginal));
    EXPECT_EQ(row.outcome, safe_edit::CreateTemporary(edit, row.tempName));
    EXPECT_EQ("old\r\n", fakefs::FileContents(kOriginal));
    EXPECT_EQ(row.tempLeft, fakefs::HasFile(edit.tempPath));
    EXPECT_EQ(row.outcome == safe_edit::kReady, fakefs::LockHeld());
    EXPECT_EQ(row.error, textio::ReadAndClearFailure());
    if (row.outcome == safe_edit::kReady) {
      EXPECT_EQ("", fakefs::FileContents(kTemp));
    }
  }
}

// Show that the new file takes the line ends of the old one's first line
// where the platform keeps them, and that text after an end-of-file Ctrl-Z
// comes along unchanged.
TEST_F(SafeEditTest, LineEndsAndTheTailAfterCtrlZ) {
  struct Row {
    const char* name;
    bool keepsLf;
    std::string old, written;
  };
  const Row kRows[] = {
      {"LF kept", true, "a\nb\r\n", "new\nnew\n"},
      {"CR LF kept", true, "a\r\nb\n", "new\r\nnew\r\n"},
      {"no LF at all", true, "a", "new\r\n"},
      {"an empty first line", true, "\nb\n", "new\nnew\n"},
      {"Windows writes CR LF", false, "a\nb\n", "new\r\nnew\r\n"},
      {"the tail after Ctrl-Z", false, "a\r\n\x1a tail\r\n\x1a",
       "new\r\n\x1a tail\r\n\x1a"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    SetUp();
    edit_ = safe_edit::Edit();
    fakefs::SetKeepsLfLineEnds(row.keepsLf);
    fakefs::SetFile(kOriginal, row.old);
    EXPECT_TRUE(Run());
    EXPECT_EQ(row.written, fakefs::FileContents(kOriginal));
    EXPECT_EQ(row.old, fakefs::FileContents(kBackup));
  }
}

}  // namespace

namespace {

// Copies the original over as it stands, line for line, and commits.
bool CopyUnchanged(safe_edit::Edit& edit) {
  if (safe_edit::Open(edit, kOriginal) != safe_edit::kReady) return false;
  if (safe_edit::CreateTemporary(edit, "squish_.cfg.tmp") != safe_edit::kReady)
    return false;
  while (!textio::AtEof(edit.input, textio::kUnchecked))
    textio::WriteLine(
        edit.output,
        std::string(textio::ReadLine(edit.input, textio::kUnchecked)),
        textio::kUnchecked);
  return safe_edit::Commit(edit, kBackup);
}

}  // namespace

// Show that a run whose new text is the old one, byte for byte, touches
// the file not at all and keeps no backup, and that any other text,
// however close, is put in place as always.
TEST_F(SafeEditTest, SameBytesReplaceNothing) {
  struct Row {
    const char* name;
    std::string old;
    bool keepsLf;
    bool same;
  };
  const Row kRows[] = {
      {"the same text", "a\r\nb\r\n", false, true},
      {"the same with its Ctrl-Z tail", "a\r\n\x1a tail", false, true},
      {"an empty file", "", false, true},
      {"LF kept where the system keeps it", "a\nb\n", true, true},
      {"LF made CR LF", "a\nb\n", false, false},
      {"a last line without its line end", "a\r\nb", false, false},
      {"a lone CR dropped", "a\rb\r\n", false, false},
      {"a line longer than a block", std::string(200000, 'x') + "\r\n", false,
       true},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    SetUp();
    fakefs::SetFile(kOriginal, row.old);
    fakefs::SetKeepsLfLineEnds(row.keepsLf);
    safe_edit::Edit edit;
    EXPECT_TRUE(CopyUnchanged(edit));
    EXPECT_EQ(0, textio::ReadAndClearFailure());
    EXPECT_EQ(row.same, edit.unchanged);
    EXPECT_EQ(!row.same, fakefs::HasFile(kBackup));
    EXPECT_FALSE(fakefs::HasFile(kTemp));
    EXPECT_FALSE(fakefs::LockHeld());
    if (row.same) {
      EXPECT_EQ(row.old, fakefs::FileContents(kOriginal));
      EXPECT_EQ((Journal{"create " + kTemp, "delete " + kTemp}),
                fakefs::Journal());
    }
  }
}

// Show that the comparison is no shortcut around a failure: an unreadable
// original fails the run, and a temporary file that cannot be removed is
// reported, with the file untouched either way.
TEST_F(SafeEditTest, SameBytesMetByAFailure) {
  struct Row {
    const char* name;
    std::function<void()> inject;
    bool holdsNewText;  // what Commit says
    int error;          // left pending
  };
  const Row kRows[] = {
      {"the original cannot be read again",
       [] { fakefs::FailOn(Op::kRead, kOriginal, 5); }, false, 5},
      {"the temporary file cannot be removed",
       [] { fakefs::FailOn(Op::kDelete, kTemp, 5); }, true, 5},
      // Not the run's own file: it stays where it stands.
      {"someone put a file under the temporary name",
       [] { fakefs::SetFile(kTemp, "someone else's"); }, true, fakefs::kExists},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    SetUp();
    fakefs::SetFile(kOriginal, "old\r\n");
    safe_edit::Edit edit;
    ASSERT_EQ(safe_edit::kReady, safe_edit::Open(edit, kOriginal));
    ASSERT_EQ(safe_edit::kReady,
              safe_edit::CreateTemporary(edit, "squish_.cfg.tmp"));
    while (!textio::AtEof(edit.input, textio::kUnchecked))
      textio::WriteLine(
          edit.output,
          std::string(textio::ReadLine(edit.input, textio::kUnchecked)),
          textio::kUnchecked);
    row.inject();
    EXPECT_EQ(row.holdsNewText, safe_edit::Commit(edit, kBackup));
    EXPECT_EQ(row.error, textio::ReadAndClearFailure());
    ExpectUnchanged();
    EXPECT_TRUE(fakefs::HasFile(kTemp));
  }
}

// Show that the backup name is drawn among the free names only, each
// plug-in among its own, so that a taken name fails no run by chance.
TEST_F(SafeEditTest, BackupNameDrawnAmongTheFreeOnes) {
  struct Row {
    const plugins::Plugin& plugin;
    std::vector<std::string> taken;  // backup names standing already
    std::vector<std::uint32_t> draws;
    std::string name;
  };
  std::vector<Row> rows;
  for (const commit_faults::BackupDraw& draw : commit_faults::BackupDraws()) {
    Row row = {plugins::kPmovion,
               {},
               draw.draws,
               "squish.cfg." + draw.suffix + ".bak"};
    for (const std::string& taken : draw.taken)
      row.taken.push_back("squish.cfg." + taken + ".bak");
    rows.push_back(row);
  }
  // Another plug-in's backup takes none of this one's names.
  rows.push_back(
      {plugins::kBlurbo, {"squish.cfg.7.bak"}, {6}, "squish.cfg.areas7.bak"});
  rows.push_back({plugins::kSweepo,
                  {"goldarea.inc. 7.bak"},
                  {6, 6},
                  "goldarea.inc. 8.bak"});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetUp();
    for (const std::string& taken : row.taken)
      fakefs::SetFile("C:\\NODE\\" + taken, "older");
    fakefs::SetDraws(row.draws);
    safe_edit::Edit edit;
    ASSERT_EQ(safe_edit::kReady, safe_edit::Open(edit, kOriginal));
    EXPECT_EQ("C:\\NODE\\" + row.name,
              safe_edit::SettleBackupName(edit, row.plugin));
    EXPECT_EQ(0, textio::ReadAndClearFailure());
    EXPECT_TRUE(fakefs::Journal().empty());
  }
}

TEST_F(SafeEditTest, SettlingTheBackupNameEndsOrLeavesAFailure) {
  safe_edit::Edit edit;
  ASSERT_EQ(safe_edit::kReady, safe_edit::Open(edit, kOriginal));
  // A failure an earlier step left pending is the caller's to report.
  textio::Fail(5, "read", kOriginal);
  fakefs::SetDraws({0});
  EXPECT_EQ("C:\\NODE\\squish.cfg.1.bak",
            safe_edit::SettleBackupName(edit, plugins::kPmovion));
  EXPECT_EQ(5, textio::ReadAndClearFailure());
  // No entropy: the error exit with the draw's own error.
  fakefs::FailOn(Op::kRandom, "", 38);
  EXPECT_EXIT(safe_edit::SettleBackupName(edit, plugins::kPmovion),
              ::testing::ExitedWithCode(38), "");
}

TEST_F(SafeEditTest, EveryBackupNameTakenIsTheErrorExit) {
  for (int position = 1; position <= plugins::kBackupPositions; ++position)
    fakefs::SetFile(
        "C:\\NODE\\" + plugins::BackupNameAt(plugins::kBlurbo, position),
        "older");
  safe_edit::Edit edit;
  ASSERT_EQ(safe_edit::kReady, safe_edit::Open(edit, kOriginal));
  EXPECT_EXIT(safe_edit::SettleBackupName(edit, plugins::kBlurbo),
              ::testing::ExitedWithCode(fakefs::kExists), "");
}
