// Mending from the journal of a stopped run, over the in-memory platform:
// whichever configuration stands, each base ends up under the name it uses,
// only a run on the journal's own configuration mends it, and nothing that
// may be mail, or a sysop's own file, is ever removed.
#include "pmovion/journal.h"

#include <gtest/gtest.h>

#include <functional>

#include "kernel/textio.h"
#include "tests/fake_platform.h"

namespace {

using fakefs::Op;

const std::string kConfig = "C:\\NODE\\squish.cfg";
const std::string kJournal = "C:\\NODE\\squish.cfg.pmovion.jnl";
const std::string kShared = "C:\\NODE\\pmovion.jnl";
const std::string kOld = "C:\\MAIL\\AUTO0001.sqd";
const std::string kNew = "C:\\MAIL\\FIDO.sqd";

std::string Plan() {
  return "base\tC:\\MAIL\\AUTO0001\tC:\\MAIL\\FIDO\r\n"
         "file\t" +
         kOld + "\t" + kNew +
         "\r\n"
         "end\r\n";
}

std::string JournalText(const std::string& config = "squish.cfg") {
  return "Movionsmith journal 2\r\nconfig\t" + config + "\r\n" + Plan();
}

std::string SharedText() { return "Movionsmith journal 1\r\n" + Plan(); }

// The base paths a configuration names.
pmovion::message_base::NamedPaths Naming(const std::string& base) {
  pmovion::message_base::NamedPaths named;
  if (!base.empty()) named.Add(base);
  named.Add("C:\\MAIL\\OTHER");
  named.Seal();
  return named;
}

TEST(Recover, EachBaseEndsUnderTheNameInUse) {
  enum Standing { kOldOnly, kNewOnly, kLinked, kTwoFiles };
  struct Row {
    const char* what;
    Standing standing;  // what the stopped run left
    const char* named;  // the base path the configuration names
    std::map<std::string, std::string> left;
  };
  const Row kRows[] = {
      {"linked, old configuration",
       kLinked,
       "C:\\MAIL\\AUTO0001",
       {{kOld, "mail"}}},
      {"linked, new configuration",
       kLinked,
       "c:\\mail\\fido",  // any case
       {{kNew, "mail"}}},
      {"moved, old configuration",
       kNewOnly,
       "C:\\MAIL\\AUTO0001",
       {{kOld, "mail"}}},
      {"not yet moved, new configuration",
       kOldOnly,
       "C:\\MAIL\\FIDO",
       {{kNew, "mail"}}},
      {"already in place", kNewOnly, "C:\\MAIL\\FIDO", {{kNew, "mail"}}},
      // The tosser made a fresh base after the crash: the sysop merges.
      {"two different files",
       kTwoFiles,
       "C:\\MAIL\\FIDO",
       {{kOld, "fresh"}, {kNew, "mail"}}},
      // A configuration edited by hand since: nothing says where it belongs.
      {"neither named", kLinked, "", {{kOld, "mail"}, {kNew, "mail"}}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    fakefs::Reset();
    textio::ClearFailure();
    fakefs::SetFile(kJournal, JournalText());
    if (row.standing == kNewOnly) {
      fakefs::SetFile(kNew, "mail");
    } else {
      fakefs::SetFile(kOld, row.standing == kTwoFiles ? "fresh" : "mail");
    }
    if (row.standing == kLinked) fakefs::AddLink(kOld, kNew);
    if (row.standing == kTwoFiles) fakefs::SetFile(kNew, "mail");
    EXPECT_EQ(0, pmovion::journal::Recover(kConfig, Naming(row.named)).error);
    EXPECT_EQ(row.left, fakefs::Files());  // the journal gone too
    EXPECT_EQ(0, textio::ReadAndClearFailure());
  }
}

// Show which journals a run on squish.cfg mends, which it leaves for
// another configuration or the sysop, and which stop it.
TEST(Recover, WhichJournalsARunMends) {
  struct Row {
    const char* what;
    std::string path;  // where the file stands
    std::string text;
    std::function<void()> inject;
    const char* named;  // the base path squish.cfg names
    bool mended;        // the base is back under its old name
    bool stays;         // the file stays
    bool failed;
  };
  const std::string other = "C:\\NODE\\point.cfg.pmovion.jnl";
  const Row kRows[] = {
      {"its own", kJournal, JournalText(), [] {}, "C:\\MAIL\\AUTO0001", true,
       false, false},
      // Another configuration's journal is that configuration's to mend.
      {"point.cfg's", other, JournalText("point.cfg"), [] {},
       "C:\\MAIL\\AUTO0001", false, true, false},
      {"one named after it that says it is another's", kJournal,
       JournalText("point.cfg"), [] {}, "C:\\MAIL\\AUTO0001", false, true,
       false},
      // The directory's journal of earlier versions: mended by the run on
      // a configuration that names one of its bases, left for any other.
      {"the shared one, its bases named", kShared, SharedText(), [] {},
       "C:\\MAIL\\AUTO0001", true, false, false},
      {"the shared one, no base named", kShared, SharedText(), [] {}, "", false,
       true, false},
      // Stopped while writing its journal, the run had changed nothing.
      {"cut short", kJournal, JournalText().substr(0, 60), [] {},
       "C:\\MAIL\\AUTO0001", false, false, false},
      {"cut in its header", kJournal, "Movionsmith journal 2\r\nconf", [] {},
       "C:\\MAIL\\AUTO0001", false, false, false},
      // Not ours: never read past its first line, never removed, and no
      // run stops for it.
      {"a sysop's notes", kJournal, "a sysop's notes\r\nend\r\n", [] {},
       "C:\\MAIL\\AUTO0001", false, true, false},
      {"a sysop's notes under the shared name", kShared, "my notes", [] {},
       "C:\\MAIL\\AUTO0001", false, true, false},
      // A run killed before its first write leaves an empty journal.
      {"empty", kJournal, "", [] {}, "C:\\MAIL\\AUTO0001", false, false, false},
      {"empty under the shared name", kShared, "", [] {}, "C:\\MAIL\\AUTO0001",
       false, true, false},
      // A file line that is not one of the base's own files, as a planted
      // journal would hold, never moves or removes anything.
      {"a file outside its base", kJournal,
       "Movionsmith journal 2\r\nconfig\tsquish.cfg\r\n"
       "base\tC:\\MAIL\\AUTO0001\tC:\\MAIL\\FIDO\r\n"
       "file\tC:\\NODE\\squish.cfg\t" +
           kNew + "\r\nend\r\n",
       [] {}, "C:\\MAIL\\AUTO0001", false, true, false},
      {"a new name beside no base", kJournal,
       "Movionsmith journal 2\r\nconfig\tsquish.cfg\r\n"
       "base\tC:\\MAIL\\AUTO0001\tC:\\MAIL\\FIDO\r\n"
       "file\t" +
           kOld + "\tC:\\NODE\\x.sqd\r\nend\r\n",
       [] {}, "C:\\MAIL\\AUTO0001", false, true, false},
      // Journals no run writes, whole but malformed, as a disk or a hand
      // may leave them: nothing moves or goes.
      {"a blank line in the plan", kJournal,
       "Movionsmith journal 2\r\nconfig\tsquish.cfg\r\n\r\n" + Plan(), [] {},
       "C:\\MAIL\\AUTO0001", false, true, false},
      {"a field line without a tab", kJournal,
       "Movionsmith journal 2\r\nconfig\tsquish.cfg\r\nbase C:\\MAIL\\AUTO0001"
       "\r\nend\r\n",
       [] {}, "C:\\MAIL\\AUTO0001", false, true, false},
      {"a file line before any base line", kJournal,
       "Movionsmith journal 2\r\nconfig\tsquish.cfg\r\nfile\t" + kOld + "\t" +
           kNew + "\r\nend\r\n",
       [] {}, "C:\\MAIL\\AUTO0001", false, true, false},
      {"an unknown extension", kJournal,
       "Movionsmith journal 2\r\nconfig\tsquish.cfg\r\n"
       "base\tC:\\MAIL\\AUTO0001\tC:\\MAIL\\FIDO\r\n"
       "file\tC:\\MAIL\\AUTO0001.xyz\tC:\\MAIL\\FIDO.xyz\r\nend\r\n",
       [] {}, "C:\\MAIL\\AUTO0001", false, true, false},
      // Failures keep the journal for the next run, and say so.
      {"a name cannot be looked at", kJournal, JournalText(),
       [] { fakefs::FailOn(Op::kInspect, kNew, 13); }, "C:\\MAIL\\AUTO0001",
       false, true, true},
      {"the journal cannot be read", kJournal, JournalText(),
       [] { fakefs::FailOn(Op::kRead, kJournal, 5); }, "C:\\MAIL\\AUTO0001",
       false, true, true},
      {"the journal cannot be removed", kJournal, JournalText(),
       [] { fakefs::FailOn(Op::kDelete, kJournal, 5); }, "C:\\MAIL\\AUTO0001",
       true, true, true},
      {"a directory cannot be made durable", kJournal, JournalText(),
       [] { fakefs::FailOn(Op::kSyncDirectory, "", 5); }, "C:\\MAIL\\AUTO0001",
       true, true, true},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    fakefs::Reset();
    fakefs::SetFile(row.path, row.text);
    fakefs::SetFile(kOld, "mail");
    fakefs::AddLink(kOld, kNew);
    row.inject();
    const pmovion::journal::Recovered recovered =
        pmovion::journal::Recover(kConfig, Naming(row.named));
    EXPECT_EQ(row.failed, recovered.error != 0);
    EXPECT_EQ(row.failed, !recovered.stuck.empty());
    EXPECT_EQ(row.stays, fakefs::HasFile(row.path));
    if (row.stays) {
      EXPECT_EQ(row.text, fakefs::FileContents(row.path));
    }
    EXPECT_EQ("mail", fakefs::FileContents(kOld));
    EXPECT_EQ(!row.mended, fakefs::HasFile(kNew));
  }
  fakefs::Reset();
  EXPECT_EQ(0, pmovion::journal::Recover(kConfig, {}).error);  // nothing to do
}

TEST(JournalWrite, WholeOrNotAtAll) {
  const std::vector<pmovion::message_base::BaseMove> moves = {
      {"C:\\MAIL\\AUTO0001", "C:\\MAIL\\FIDO", {{kOld.substr(8), false}}}};
  fakefs::Reset();
  ASSERT_EQ(0, pmovion::journal::Write(kConfig, moves));
  EXPECT_EQ(JournalText(), fakefs::FileContents(kJournal));
  EXPECT_TRUE(pmovion::journal::Pending(kConfig));
  fakefs::Reset();
  fakefs::FailOn(Op::kSync, kJournal, 5);
  EXPECT_EQ(5, pmovion::journal::Write(kConfig, moves));
  EXPECT_FALSE(fakefs::HasFile(kJournal));
  EXPECT_FALSE(pmovion::journal::Pending(kConfig));
  // A plan made elsewhere keeps each file's names as they are given.
  fakefs::Reset();
  ASSERT_EQ(0,
            pmovion::journal::Write(
                kConfig,
                std::vector<pmovion::journal::PlannedBase>{
                    {"C:\\MAIL\\AUTO0001", "C:\\MAIL\\FIDO", {{kOld, kNew}}}}));
  EXPECT_EQ(JournalText(), fakefs::FileContents(kJournal));
}

// Show which files a standing journal names, for orvrun to say which one
// keeps it from being mended: only journals of ours for the configuration.
TEST(ListedFiles, BothNamesOfEveryPlannedFile) {
  const std::vector<std::string> both = {kOld, kNew};
  struct Row {
    const char* what;
    std::string journal;
    std::string shared;
    std::vector<std::string> files;
  };
  const Row kRows[] = {
      {"none", "", "", {}},
      {"its own", JournalText(), "", both},
      {"the shared one of the earlier format", "", SharedText(), both},
      {"both", JournalText(), SharedText(), {kOld, kNew, kOld, kNew}},
      {"a sysop's file under the name", "notes\r\n", "", {}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    fakefs::Reset();
    if (!row.journal.empty()) fakefs::SetFile(kJournal, row.journal);
    if (!row.shared.empty()) fakefs::SetFile(kShared, row.shared);
    EXPECT_EQ(row.files, pmovion::journal::ListedFiles(kConfig));
  }
}

// Show when the journal's name is taken for a run on squish.cfg: by any
// file Recover would not mend for it, so that no base moves unjournaled.
TEST(JournalName, TakenByWhatIsNoJournalOfThisConfiguration) {
  struct Row {
    const char* what;
    std::function<void()> make;
    bool taken;
  };
  const Row kRows[] = {
      {"nothing there", [] {}, false},
      {"its own journal", [] { fakefs::SetFile(kJournal, JournalText()); },
       false},
      {"its own, cut short",
       [] { fakefs::SetFile(kJournal, "Movionsmith jou"); }, false},
      {"a sysop's file", [] { fakefs::SetFile(kJournal, "notes\r\n"); }, true},
      {"a journal that says it is point.cfg's",
       [] { fakefs::SetFile(kJournal, JournalText("point.cfg")); }, true},
      {"the earlier format under the new name",
       [] { fakefs::SetFile(kJournal, SharedText()); }, true},
      {"a name that cannot be looked at",
       [] {
         fakefs::SetFile(kJournal, JournalText());
         fakefs::FailOn(Op::kInspect, kJournal, 13);
       },
       true},
      {"a journal that cannot be read",
       [] {
         fakefs::SetFile(kJournal, JournalText());
         fakefs::FailOn(Op::kRead, kJournal, 5);
       },
       true},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    fakefs::Reset();
    row.make();
    EXPECT_EQ(row.taken, pmovion::journal::NameTaken(kConfig));
  }
}

// Show that a journal cut short, which Recover removes, keeps the run
// from going on when it cannot be removed.
TEST(Recover, ACutJournalThatCannotBeRemoved) {
  for (const std::string& text :
       {std::string("Movionsmith jou"), JournalText().substr(0, 60)}) {
    SCOPED_TRACE(text);
    fakefs::Reset();
    fakefs::SetFile(kJournal, text);
    fakefs::FailOn(Op::kDelete, kJournal, 5);
    const pmovion::journal::Recovered recovered =
        pmovion::journal::Recover(kConfig, Naming("C:\\MAIL\\AUTO0001"));
    EXPECT_EQ(5, recovered.error);
    EXPECT_EQ(kJournal, recovered.stuck);
    EXPECT_TRUE(fakefs::HasFile(kJournal));
  }
}

TEST(JournalPath, NamedAfterItsConfiguration) {
  EXPECT_EQ("C:\\NODE\\squish.cfg.pmovion.jnl",
            pmovion::journal::PathFor(kConfig));
  EXPECT_EQ("C:\\NODE\\point.cfg.pmovion.jnl",
            pmovion::journal::PathFor("C:\\NODE\\point.cfg"));
  EXPECT_EQ("squish.cfg.pmovion.jnl", pmovion::journal::PathFor("squish.cfg"));
}

}  // namespace
