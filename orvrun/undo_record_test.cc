/*
 * Checks the undo record's text form: a record formats to the exact expected text and parses back
 * to it, cut-short or malformed texts parse as no record, and a version-1 record is told apart
 * with its backup and moves read.
 */
#include "orvrun/undo_record.h"

#include <gtest/gtest.h>

namespace {

// Has a space in the base name, mixed-case suffixes, one fingerprint with high bits set and one
// that needs zero padding, and a size of 0.
orvrun::UndoRecord ARecord() {
  orvrun::UndoRecord record;
  record.plugin = "pmovion";
  record.file = "\\srv\\fido\\squish.cfg";
  record.workdir = "\\srv\\fido";
  record.backup = "\\srv\\fido\\squish.cfg..bak";
  record.before = {true, 0x9f1c000000000001ull, 12345};
  record.after = {true, 0x03ab, 0};
  record.bases = {{"mail\\AUTO0001",
                   "mail\\FIDO A",
                   {{"mail\\FIDO A.sqd", "mail\\AUTO0001.sqd"},
                    {"mail\\FIDO A.SQI", "mail\\auto0001.SQI"}}}};
  return record;
}

TEST(UndoRecord, RoundTripsWithItsEndLine) {
  const orvrun::UndoRecord record = ARecord();
  const std::string text = orvrun::FormatRecord(record);
  EXPECT_EQ(
      "orvrun undo 2\nplugin\tpmovion\nfile\t\\srv\\fido\\squish.cfg\n"
      "workdir\t\\srv\\fido\n"
      "backup\t\\srv\\fido\\squish.cfg..bak\n"
      "before\t9f1c000000000001\t12345\nafter\t00000000000003ab\t0\n"
      "base\tmail\\AUTO0001\tmail\\FIDO A\n"
      "move\tmail\\FIDO A.sqd\tmail\\AUTO0001.sqd\n"
      "move\tmail\\FIDO A.SQI\tmail\\auto0001.SQI\n"
      "end\n",
      text);
  orvrun::UndoRecord read;
  ASSERT_EQ(orvrun::Parsed::kRecord, orvrun::ParseRecord(text, &read));
  // Formatting what was parsed must give the same text, so no field is lost or altered on the way
  // through.
  EXPECT_EQ(orvrun::FormatRecord(read), text);
  EXPECT_EQ(record.after, read.after);
  // The record sits beside the file and is named after the file and the plug-in.
  EXPECT_EQ("\\srv\\fido\\squish.cfg.pmovion.undo",
            orvrun::RecordPath("pmovion", record.file));
}

// Show that a record cut short, at a line end or inside a line, is no
// record: undoing part of the moves would split the bases.
TEST(UndoRecord, WhatIsNoWholeRecord) {
  const std::string text = orvrun::FormatRecord(ARecord());
  orvrun::UndoRecord read;
  struct Row {
    const char* what;
    std::string text;
  };
  // substr(14) drops the 14-character header line; the cut inside a line removes 7 characters: the
  // end line, the line break before it and the last two characters of the final move line.
  const Row kRows[] = {
      {"empty", ""},
      {"cut after a move", text.substr(0, text.find("move\tmail\\FIDO A.SQI"))},
      {"cut inside a line", text.substr(0, text.size() - 7)},
      {"no end line", text.substr(0, text.size() - 4)},
      {"another header", "orvrun undo 3\n" + text.substr(14)},
      {"no after", text.substr(0, text.find("after")) + "end\n"},
      {"no working directory",
       "orvrun undo 2\nplugin\tp\nfile\tf\nbackup\tb\n"
       "before\t1\t1\nafter\t1\t1\nend\n"},
      {"an unknown field", text.substr(0, text.size() - 4) + "extra\tx\nend\n"},
      {"a move before any base",
       "orvrun undo 2\nplugin\tp\nfile\tf\n"
       "workdir\tw\nbackup\tb\nbefore\t1\t1\n"
       "after\t1\t1\nmove\ta\tb\nend\n"},
      {"a bad fingerprint",
       "orvrun undo 2\nplugin\tp\nfile\tf\nworkdir\tw\n"
       "backup\tb\nbefore\txyz\t1\nafter\t1\t1\nend\n"},
  };
  // SCOPED_TRACE names the failing row; read is reused because ParseRecord resets it each time.
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(orvrun::Parsed::kNoRecord, orvrun::ParseRecord(row.text, &read));
  }
}

// Show that a record of the first version is told apart, its backup and
// moves read for the message that names them.
TEST(UndoRecord, FirstVersionIsReadForItsNames) {
  // No workdir, no base line and no end line, as version 1 wrote them.
  const std::string text =
      "orvrun undo 1\nplugin\tpmovion\nfile\t\\srv\\squish.cfg\n"
      "backup\t\\srv\\squish.cfg.7.bak\nbefore\t1\t1\nafter\t2\t2\n"
      "move\t\\srv\\mail\\FIDO.sqd\t\\srv\\mail\\AUTO0001.sqd\n";
  orvrun::UndoRecord read;
  ASSERT_EQ(orvrun::Parsed::kVersion1, orvrun::ParseRecord(text, &read));
  EXPECT_EQ("\\srv\\squish.cfg.7.bak", read.backup);
  // The single move line becomes a base of its own.
  ASSERT_EQ(1u, read.bases.size());
  EXPECT_EQ("\\srv\\mail\\FIDO.sqd", read.bases[0].files.at(0).now);
  EXPECT_EQ("\\srv\\mail\\AUTO0001.sqd", read.bases[0].files.at(0).was);
}

}  // namespace
