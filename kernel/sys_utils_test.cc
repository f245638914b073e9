#include "kernel/sys_utils.h"

#include <gtest/gtest.h>

#include "tests/temp_dir.h"

namespace {

TEST(UpperCase, FoldsOnlyAsciiLetters) {
  struct Row {
    std::string in, out;
  };
  const Row kRows[] = {
      {"echoArea fido.sysop", "ECHOAREA FIDO.SYSOP"},
      {"", ""},
      {"09!@[`{~", "09!@[`{~"},  // digits, punctuation, neighbours of a-z
      {"\xe0\xe9\x80\xff", "\xe0\xe9\x80\xff"},  // code 128 to 255 unchanged
      {std::string("a\0b", 3), std::string("A\0B", 3)},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.in);
    EXPECT_EQ(row.out, sys_utils::UpperCase(row.in));
  }
}

TEST(Trim, RemovesBlanksAtBothEndsOnly) {
  struct Row {
    std::string in, trim, trimLeft;
  };
  const Row kRows[] = {
      {"  a b  ", "a b", "a b  "},
      {" \t\r\n\v\x01 ", "", ""},                  // only blanks and controls
      {"line\r", "line", "line\r"},                // a trailing CR goes
      {std::string("\0word", 5), "word", "word"},  // a leading NUL goes
      {"\t\tx ", "x", "x "},                    // TrimLeft keeps the right end
      {"\xa0x\xa0", "\xa0x\xa0", "\xa0x\xa0"},  // code 160 is no blank
      {"", "", ""},
      {" ! ", "!", "! "},  // code 33 is no blank
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.in);
    EXPECT_EQ(row.trim, sys_utils::Trim(row.in));
    EXPECT_EQ(row.trimLeft, sys_utils::TrimLeft(row.in));
  }
}

// Show the word and blank steps every pass walks its lines with.
TEST(ViewHelpers, WordsBlanksAndFoldedPrefixes) {
  struct Row {
    std::string text;
    std::size_t from;
    std::size_t skipBlanks, skipWord;
    std::string trimmed;
  };
  const Row kRows[] = {
      {"  EchoArea TAG", 0, 2, 0, "EchoArea TAG"},
      {"  EchoArea TAG", 2, 2, 10, "EchoArea TAG"},
      {"word", 0, 0, 4, "word"},  // no blank: the end
      {" \t\x01", 0, 3, 0, ""},   // all blanks and controls
      {"", 0, 0, 0, ""},
      {"a b", 9, 9, 9, "a b"},       // from past the end stays there
      {"\xa0x ", 0, 0, 2, "\xa0x"},  // code 160 is no blank
      {std::string("x\0y", 3), 0, 0, 1, std::string("x\0y", 3)},  // NUL is
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(row.skipBlanks, sys_utils::SkipBlanks(row.text, row.from));
    EXPECT_EQ(row.skipWord, sys_utils::SkipWord(row.text, row.from));
    EXPECT_EQ(row.trimmed, sys_utils::TrimView(row.text));
  }
  struct Prefix {
    const char* text;
    const char* upper;
    bool starts;
  };
  const Prefix kPrefixes[] = {
      {"echoArea x", "ECHOAREA", true},
      {"ECHOAREAS", "ECHOAREA", true},
      {"EchoAre", "ECHOAREA", false},         // shorter than the prefix
      {"\xc5\x43HOAREA", "ECHOAREA", false},  // only a-z fold
      {"x", "", true},
  };
  for (const Prefix& row : kPrefixes) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(row.starts, sys_utils::StartsWithFolded(row.text, row.upper));
  }
}

TEST(MoveFileTo, NeverReplacesAndReportsMissingSource) {
  ScopedTempDir dir;
  ScopedTempDir::Write("a", "A");
  ScopedTempDir::Write("b", "B");
  EXPECT_FALSE(sys_utils::MoveFileTo("a", "b"));  // target exists
  EXPECT_EQ("A", ScopedTempDir::Read("a"));
  EXPECT_EQ("B", ScopedTempDir::Read("b"));
  EXPECT_FALSE(sys_utils::MoveFileTo("missing", "c"));
  EXPECT_FALSE(ScopedTempDir::Has("c"));
  EXPECT_TRUE(sys_utils::MoveFileTo("a", "c"));
  EXPECT_FALSE(ScopedTempDir::Has("a"));
  EXPECT_EQ("A", ScopedTempDir::Read("c"));
}

}  // namespace
