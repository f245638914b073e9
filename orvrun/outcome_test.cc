#include "orvrun/outcome.h"

#include <gtest/gtest.h>

namespace {

// Every way a run can end, in words and as the exit status.
TEST(JudgeOutcome, EveryEndingHasItsStatusAndWords) {
  orvrun::Job job;
  job.plugin = orvrun::FindPlugin("blurbo");
  job.workdir = "\\w";
  job.edited = "\\n\\squish.cfg";
  job.params = {{"SquishPath", "\\n\\squish.cfg"}};
  orvrun::Job sweep = job;
  sweep.plugin = orvrun::FindPlugin("sweepo");
  sweep.edited = "\\n\\goldarea.inc";
  const orvrun::FileState old{true, 1, 10};
  const orvrun::FileState changed{true, 2, 12};
  struct Row {
    const orvrun::Job* job;
    platform::ProgramEnd end;
    bool markerStands;
    const char* marker;
    orvrun::FileState after;
    int status;
    const char* message;
  };
  const Row kRows[] = {
      {&job, {false, 100}, true, "00", changed, 0, ""},
      {&job, {false, 100}, true, "01", old, 1,
       "blurbo: cannot open the Squish configuration /n/squish.cfg (01)"},
      {&job, {false, 100}, true, "03", old, 3,
       "blurbo: cannot open the parameter file /w/Blurbor.dat (03)"},
      {&job, {false, 100}, true, "04", old, 4,
       "blurbo: left the configuration /n/squish.cfg alone: its temporary file "
       "cannot be made beside it, it may not be replaced, or another run held "
       "it too long (04)"},
      {&sweep, {false, 100}, true, "04", old, 4,
       "sweepo: cannot open the include file /n/goldarea.inc, or must leave it "
       "alone: it may not be replaced, or another run held it too long (04)"},
      {&job, {false, 100}, true, "05", old, 5,
       "blurbo: cannot open the description list /w/blurbor.dsc (05)"},
      {&job, {false, 101}, true, "", old, 6,
       "blurbo: ended by an I/O error; the configuration is unchanged"},
      {&job, {false, 101}, true, "", changed, 6,
       "blurbo: ended by an I/O error; the configuration /n/squish.cfg was "
       "replaced; the old one is kept beside it"},
      {&job, {false, 100}, false, "", old, 6,
       "blurbo: left no completion marker; the configuration is unchanged"},
      {&job, {false, 100}, true, "7x", old, 6,
       "blurbo: reported the unknown result '7x'; the configuration is unchanged"},
      {&job, {false, 28}, false, "", old, 7,
       "blurbo: ended by an I/O error (exit code 28); the configuration is "
       "unchanged"},
      {&job, {true, 9}, false, "", old, 7,
       "blurbo: killed by signal 9; the configuration is unchanged"},
      {&sweep, {false, 101}, true, "", old, 6,
       "sweepo: ended by an I/O error; the include file is unchanged"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.message);
    const orvrun::Outcome outcome = orvrun::JudgeOutcome(
        *row.job, row.end, row.markerStands, row.marker, old, row.after);
    EXPECT_EQ(row.status, outcome.status);
    EXPECT_EQ(row.message, outcome.message);
  }
}

}  // namespace
