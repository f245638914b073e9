/*
 * Tests the plug-in run protocol: backup-name draws over a fresh directory, and the reading of the
 * parameter file and the writing of the completion marker for a plug-in whose stem is "Blurbor".
 * Each PluginParamsTest clears any pending textio failure and resets the shared parameters and
 * stem, because they persist between tests. Files are written and read by bare name through
 * ScopedTempDir, the same names that ReadPluginParams and FinishPlugin open. Cases that end the
 * process run under EXPECT_EXIT, and the test then checks the marker that the exiting call left
 * behind.
 */
#include "kernel/orvKernel.h"

#include <gtest/gtest.h>

#include <set>

#include "kernel/safe_edit.h"
#include "kernel/textio.h"
#include "tests/temp_dir.h"

namespace {

// The real entropy source, over a directory where every name is free.
TEST(SettleBackupName, EveryFreeNameComesUp) {
  ScopedTempDir dir;
  safe_edit::Edit edit;
  edit.target = "squish.cfg";
  std::set<std::string> seen;
  for (int i = 0; i < 2000; ++i)
    seen.insert(safe_edit::SettleBackupName(edit, plugins::kPmovion));
  // Each of the 36 names is expected to appear within 2000 draws; "squish.cfg..bak" is the name
  // with an empty position.
  EXPECT_EQ(36u, seen.size());  // every position, the empty one too
  EXPECT_EQ(0u,
            seen.count("squish.cfg.q.bak") + seen.count("squish.cfg.r.bak"));
  EXPECT_EQ(1u, seen.count("squish.cfg..bak"));
}

class PluginParamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    textio::ClearFailure();
    // The stem makes the parameter file "Blurbor.dat" and the marker "Blurbor.End".
    orvKernel::SetPluginParams({}, "Blurbor");
  }
  ScopedTempDir dir_;
};

TEST_F(PluginParamsTest, ReadsEveryKeyAndDefaultsTheRest) {
  ScopedTempDir::Write("Blurbor.dat",
                       "  edit1 = value one  \r\n"
                       "Edit2:\xe4two\n"
                       "Check1=TRUE\r\n"
                       "Check2=true\r\n"      // only upper-case TRUE sets
                       "Check3=  TRUE  \r\n"  // blanks around do not matter
                       "Radio=$12345\r\n"     // low 16 bits only
                       "SquishPath=C:\\NODE\\squish.cfg\r\n"
                       "Edit1=second line loses\r\n");
  orvKernel::ReadPluginParams();
  const orvKernel::Params& p = orvKernel::PluginParams();
  // The first Edit1 line is kept and the later one is ignored.
  EXPECT_EQ("= value one", p.Edit1);
  EXPECT_EQ("\xe4two", p.Edit2);
  EXPECT_EQ("", p.Edit3);
  EXPECT_TRUE(p.Check1);
  // Lower-case "true" leaves the flag false, since StoreParam sets a flag only for exactly "TRUE".
  EXPECT_FALSE(p.Check2);
  EXPECT_TRUE(p.Check3);
  EXPECT_FALSE(p.Check4);
  EXPECT_EQ(0x2345, p.Radio);
  EXPECT_EQ("C:\\NODE\\squish.cfg", p.SquishPath);
}

TEST_F(PluginParamsTest, RadioThatIsNoNumberGivesZero) {
  ScopedTempDir::Write("Blurbor.dat", "Radio=12a\r\n");
  orvKernel::ReadPluginParams();
  EXPECT_EQ(0, orvKernel::PluginParams().Radio);
}

TEST_F(PluginParamsTest, MissingParameterFileEndsWithMarker03) {
  // No Blurbor.dat has been written, so OpenKeywordFile fails, and FinishPlugin writes "03" and
  // exits with 100.
  EXPECT_EXIT(orvKernel::ReadPluginParams(), ::testing::ExitedWithCode(100),
              "");
  EXPECT_EQ("03", ScopedTempDir::Read("Blurbor.End"));
}

TEST_F(PluginParamsTest, FinishPluginWritesTheTwoBytes) {
  EXPECT_EXIT(orvKernel::FinishPlugin("00"), ::testing::ExitedWithCode(100),
              "");
  EXPECT_EQ("00", ScopedTempDir::Read("Blurbor.End"));
}

TEST_F(PluginParamsTest, FinishPluginWithAPendingFailureLeavesItEmpty) {
  // The failure is still pending when FinishPlugin checks after creating the marker, so the file
  // exists but holds no code.
  textio::Fail(5, "close", "x");
  EXPECT_EXIT(orvKernel::FinishPlugin("00"), ::testing::ExitedWithCode(101),
              "");
  EXPECT_TRUE(ScopedTempDir::Has("Blurbor.End"));
  EXPECT_EQ("", ScopedTempDir::Read("Blurbor.End"));
}

TEST_F(PluginParamsTest, FinishPluginWithoutAMarkerExits101) {
  // A directory under the marker's name makes its creation fail, so the run exits with 101.
  std::filesystem::create_directory("Blurbor.End");
  EXPECT_EXIT(orvKernel::FinishPlugin("00"), ::testing::ExitedWithCode(101),
              "");
}

}  // namespace
