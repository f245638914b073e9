#include "orvrun/undo_record.h"

#include <gtest/gtest.h>

namespace {

TEST(UndoRecord, RoundTripsAndRefusesOtherTexts) {
  orvrun::UndoRecord record;
  record.plugin = "pmovion";
  record.file = "\\srv\\fido\\squish.cfg";
  record.backup = "\\srv\\fido\\squish.cfg..bak";
  record.before = {true, 0x9f1c000000000001ull, 12345};
  record.after = {true, 0x03ab, 0};
  record.moves = {{"\\srv\\mail\\FIDO A.sqd", "\\srv\\mail\\AUTO0001.sqd"}};
  const std::string text = orvrun::FormatRecord(record);
  EXPECT_EQ("orvrun undo 1\nplugin\tpmovion\nfile\t\\srv\\fido\\squish.cfg\n"
            "backup\t\\srv\\fido\\squish.cfg..bak\n"
            "before\t9f1c000000000001\t12345\nafter\t00000000000003ab\t0\n"
            "move\t\\srv\\mail\\FIDO A.sqd\t\\srv\\mail\\AUTO0001.sqd\n",
            text);
  orvrun::UndoRecord read;
  ASSERT_TRUE(orvrun::ParseRecord(text, &read));
  EXPECT_EQ(orvrun::FormatRecord(read), text);
  EXPECT_EQ(record.after, read.after);
  struct Row { const char* what; std::string text; };
  const Row kRows[] = {
      {"empty", ""},
      {"another header", "orvrun undo 2\n" + text.substr(14)},
      {"no after", text.substr(0, text.find("after"))},
      {"an unknown field", text + "extra\tx\n"},
      {"a bad fingerprint", "orvrun undo 1\nplugin\tp\nfile\tf\nbackup\tb\n"
                            "before\txyz\t1\nafter\t1\t1\n"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    EXPECT_FALSE(orvrun::ParseRecord(row.text, &read));
  }
  EXPECT_EQ("\\srv\\fido\\squish.cfg.pmovion.undo",
            orvrun::RecordPath("pmovion", record.file));
}

}  // namespace
