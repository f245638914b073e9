// The description pass over the in-memory platform: the names it builds,
// and what stays on disk when a step of it fails.
#include "blurbo/description_pass.h"

#include <gtest/gtest.h>

#include "blurbo/description_list.h"
#include "kernel/orvKernel.h"
#include "kernel/plugins.h"
#include "kernel/safe_edit.h"
#include "kernel/textio.h"
#include "tests/commit_faults.h"
#include "tests/fake_platform.h"

namespace {

using fakefs::Op;
using Journal = std::vector<std::string>;

TEST(DescriptionPassNames, BackupBesideTheConfiguration) {
  struct Row {
    const char* path;
    const char* backup;
  };
  const Row kRows[] = {
      {"C:\\NODE\\squish.cfg", "C:\\NODE\\squish.cfg.areas7.bak"},
      // a drive's root keeps its separator, so plain joining doubles it
      {"C:\\squish.cfg", "C:\\\\squish.cfg.areas7.bak"},
      // no directory at all: the current directory
      {"squish.cfg", "squish.cfg.areas7.bak"},
      // the backup is named so whatever the configuration is called
      {"D:\\FIDO\\tosser.cfg", "D:\\FIDO\\squish.cfg.areas7.bak"},
      {"/etc/fido/squish.cfg", "/etc/fido\\squish.cfg.areas7.bak"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.path);
    fakefs::Reset();
    fakefs::SetDraws({6});
    safe_edit::Edit edit;
    edit.target = row.path;
    EXPECT_EQ(row.backup, safe_edit::SettleBackupName(edit, plugins::kBlurbo));
  }
}

const std::string kConfig = "C:\\NODE\\squish.cfg";
const std::string kTemp = "C:\\NODE\\squish_.cfg.tmp";
const std::string kOld =
    "EchoArea  NET.TALK  D:\\Msg\\Talk  -$  1:2/3\n;\tnote\n";
const std::string kNew =
    "EchoArea NET.TALK D:\\Msg\\Talk -$  -$n\"General talk\" 1:2/3\r\n"
    ";\tnote\r\n";

class DescriptionPassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakefs::Reset();
    textio::ClearFailure();
    orvKernel::Params params;
    params.SquishPath = kConfig;
    orvKernel::SetPluginParams(params, "Blurbor");
    fakefs::SetFile(kConfig, kOld);
    fakefs::SetFile("blurbor.dsc", "NET.TALK General talk\r\n");
  }
};

TEST_F(DescriptionPassTest, NewFileTakesThePlaceTheOldOneKeepsABackup) {
  struct Row {
    std::uint32_t draw;
    std::string backup;
  };
  const Row kRows[] = {
      {0, "C:\\NODE\\squish.cfg.areas1.bak"},   // the first of the alphabet
      {34, "C:\\NODE\\squish.cfg.areasz.bak"},  // its last
      {35, "C:\\NODE\\squish.cfg.areas.bak"},   // past its end: no character
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.backup);
    SetUp();
    fakefs::SetDraws({row.draw});
    blurbo::RunDescriptionPass();
    EXPECT_EQ(0, textio::ReadAndClearFailure());
    EXPECT_EQ(kNew, fakefs::FileContents(kConfig));
    EXPECT_EQ(kOld, fakefs::FileContents(row.backup));
    EXPECT_FALSE(fakefs::HasFile(kTemp));
    EXPECT_EQ(
        (Journal{"create " + kTemp,
                 std::string("link ").append(kConfig).append(" -> ").append(
                     row.backup),
                 std::string("replace ")
                     .append(kTemp)
                     .append(" -> ")
                     .append(kConfig)}),
        fakefs::Journal());
    EXPECT_EQ("reading descriptions...\r\nEcho:NET.TALK\r\n",
              fakefs::ConsoleOutput());
  }
}

TEST_F(DescriptionPassTest, EveryAreaIsPrintedInFileOrder) {
  std::string config;
  std::string console = "reading descriptions...\r\n";
  for (int i = 0; i < 3000; ++i) {  // several console blocks' worth
    std::string tag = "AREA." + std::to_string(i);
    config += "EchoArea " + tag + " D:\\Msg\\A -$\r\n;\r\n";
    console += "Echo:" + tag + "\r\n";
  }
  fakefs::SetFile(kConfig, config);
  blurbo::RunDescriptionPass();
  EXPECT_EQ(0, textio::ReadAndClearFailure());
  EXPECT_EQ(console, fakefs::ConsoleOutput());
}

// Show that a temporary file whose reading or writing failed never takes
// the configuration's place: the old file stays, the new text stays in the
// temporary file, and the failure is left for the end of the run.
TEST_F(DescriptionPassTest, FailedStepLeavesTheConfigurationInPlace) {
  for (const commit_faults::CommitFault& fault :
       commit_faults::CommitFaults(kConfig, kTemp)) {
    SCOPED_TRACE(fault.name);
    SetUp();
    commit_faults::Inject(fault, kTemp);
    blurbo::RunDescriptionPass();
    EXPECT_EQ(commit_faults::kError, textio::ReadAndClearFailure());
    EXPECT_EQ(kOld, fakefs::FileContents(kConfig));
    EXPECT_TRUE(fakefs::HasFile(kTemp));
    EXPECT_EQ(3u, fakefs::Files().size());  // configuration, temp, list
  }
}

// Show that a failed read of the description list, which the list leaves
// pending, is met by the check after the first "Echo:" line: the run ends
// there with the error exit, its line naming the read and the file, with
// no marker and nothing renamed.
TEST_F(DescriptionPassTest, PendingFailureMetByTheConsoleEndsTheRun) {
  fakefs::FailOn(Op::kRead, "blurbor.dsc", 5);
  EXPECT_EXIT(
      {
        fakefs::ReportAtExit([] {
          std::string changes;
          for (const std::string& change : fakefs::Journal())
            changes += change + ";";
          return "console [" + fakefs::ConsoleOutput() + "], " +
                 fakefs::MarkerReport("Blurbor.End") + ", changes: " + changes;
        });
        blurbo::RunDescriptionPass();
      },
      ::testing::ExitedWithCode(5),
      "console \\[reading descriptions\\.\\.\\.\r\nEcho:NET\\.TALK\r\n"
      "Runtime error 5: read blurbor\\.dsc: error 5\r\n\\], no marker, "
      "changes: create C:\\\\NODE\\\\squish_\\.cfg\\.tmp;$");
}

// Show that a backup name taken already fails no run: the draw is among
// the free names, and the earlier backup stays as it is.
TEST_F(DescriptionPassTest, TakenBackupNameIsPassedOver) {
  fakefs::SetDraws({6, 6});
  const std::string backup = "C:\\NODE\\squish.cfg.areas7.bak";
  fakefs::SetFile(backup, "an earlier backup");
  blurbo::RunDescriptionPass();
  EXPECT_EQ(0, textio::ReadAndClearFailure());
  EXPECT_EQ(kNew, fakefs::FileContents(kConfig));
  EXPECT_EQ(kOld, fakefs::FileContents("C:\\NODE\\squish.cfg.areas8.bak"));
  EXPECT_EQ("an earlier backup", fakefs::FileContents(backup));
}

// Show that a configuration the pass writes back as it stood is left as
// it is, with no backup beside it.
TEST_F(DescriptionPassTest, NothingToChangeKeepsNoBackup) {
  const std::string described =
      "EchoArea NET.TALK D:\\Msg\\Talk -$ -$n\"General talk\" 1:2/3\r\n"
      ";\tnote\r\n";
  fakefs::SetFile(kConfig, described);
  blurbo::RunDescriptionPass();
  EXPECT_EQ(0, textio::ReadAndClearFailure());
  EXPECT_EQ(described, fakefs::FileContents(kConfig));
  EXPECT_EQ((Journal{"create " + kTemp, "delete " + kTemp}), fakefs::Journal());
  EXPECT_EQ("reading descriptions...\r\nEcho:NET.TALK\r\n",
            fakefs::ConsoleOutput());
}

TEST_F(DescriptionPassTest, WithoutHardLinksACopyGivesTheSameEnd) {
  fakefs::SetLinksUnsupported(true);
  fakefs::SetDraws({6});
  blurbo::RunDescriptionPass();
  EXPECT_EQ(0, textio::ReadAndClearFailure());
  EXPECT_EQ(kNew, fakefs::FileContents(kConfig));
  EXPECT_EQ(kOld, fakefs::FileContents("C:\\NODE\\squish.cfg.areas7.bak"));
  EXPECT_FALSE(fakefs::HasFile(kTemp));
}

}  // namespace
