#include "kernel/line_path.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(CompactBlanks, RunsShrinkToTheirLastCharacter) {
  struct Row {
    std::string in, out;
  };
  const Row kRows[] = {
      {"  word \t\t word  ", "word word"},    // the run ends in a space
      {"  word \t\t\tword  ", "word\tword"},  // the run ends in a TAB
      {"a \t b", "a b"},
      {"a \tb", "a\tb"},  // a space then a TAB leaves the TAB
      {"a\tb", "a\tb"},   // a run of one stays
      {" \t \t ", ""},    // only blanks
      {"", ""},
      {"a \v b", "a \v b"},     // a vertical tab parts two runs
      {"\r\na  b\r\n", "a b"},  // other blanks only go at the ends
      {"x   ", "x"},
      // Lines are compacted eight bytes at a time: runs across and within
      // those words, words of blanks only, bytes one bit from a blank.
      {"EchoArea \tNET.TALK        \t       D:\\T  -$",
       "EchoArea\tNET.TALK D:\\T -$"},
      {"1234567 \t2345678", "1234567\t2345678"},
      {"1234567  \t\t \t  \t \t  x", "1234567 x"},
      {"12345678\xa0\x89\x28\x29\xa0\xa0 \x09x",
       "12345678\xa0\x89\x28\x29\xa0\xa0\tx"},
      {std::string("ab\0 \0\0  \0cdefghij", 16),
       std::string("ab\0 \0\0 \0cdefghij", 15)},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.in);
    std::string line = row.in;
    line_path::CompactBlanks(line);
    EXPECT_EQ(row.out, line);
    // Compacted on the way into a buffer that held a longer line before.
    std::string into(200, 'z');
    line_path::CompactBlanks(row.in, into);
    EXPECT_EQ(row.out, into);
  }
}

// The rule byte by byte, as plainly as it can be written.
std::string CompactedByTheRule(const std::string& in) {
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  std::size_t first = 0, last = in.size();
  while (first < last && blank(in[first])) ++first;
  while (last > first && blank(in[last - 1])) --last;
  std::string out;
  for (std::size_t i = first; i < last; ++i) {
    bool spaceOrTab = in[i] == ' ' || in[i] == '\t';
    bool nextToo = i + 1 < last && (in[i + 1] == ' ' || in[i + 1] == '\t');
    if (!(spaceOrTab && nextToo)) out += in[i];
  }
  return out;
}

TEST(CompactBlanks, AgreesWithTheRuleOnRandomLines) {
  const char kBytes[] = {' ',    '\t',   'a',    '\v', '\0',
                         '\xa0', '\x89', '\x29', '-'};
  std::mt19937 random(7);
  for (int n = 0; n < 20000; ++n) {
    std::string line(random() % 80, ' ');
    for (char& c : line) c = kBytes[random() % sizeof kBytes];
    std::string got = line;
    line_path::CompactBlanks(got);
    ASSERT_EQ(CompactedByTheRule(line), got)
        << "line " << ::testing::PrintToString(line);
    std::string into;
    line_path::CompactBlanks(line, into);
    ASSERT_EQ(got, into) << "line " << ::testing::PrintToString(line);
  }
}

TEST(FirstWord, LeadingCharactersUpToTheFirstBlank) {
  struct Row {
    std::string in, out;
  };
  const Row kRows[] = {
      {"  EchoArea\tNET.TALK x", "EchoArea"},
      {"single", "single"},
      {"", ""},
      {" \t ", ""},
      {"a\x01z", "a"},             // any control character ends a word
      {"\xe4\xf6 x", "\xe4\xf6"},  // high bytes are word characters
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.in);
    EXPECT_EQ(row.out, line_path::FirstWord(row.in));
  }
}

TEST(ExtractDir, DirectoryPartOfAPath) {
  struct Row {
    const char* path;
    const char* dir;
  };
  const Row kRows[] = {
      {"C:\\NODE\\squish.cfg", "C:\\NODE"},  // no separator at the end
      {"C:\\squish.cfg", "C:\\"},            // a drive keeps its root separator
      {"squish.cfg", ""},                    // no directory at all
      {"\\squish.cfg", ""},                  // its only backslash comes first
      {"C:\\NODE\\", "C:\\NODE"},
      {"ab\\x", "ab\\"},  // any two characters get the backslash
      {"\\\\srv\\share\\f", "\\\\srv\\share"},
      {"/srv/fido/squish.cfg", "/srv/fido"},  // '/' separates too
      {"C:/squish.cfg", "C:\\"},
      {"D:\\fido/golded\\golded.inc", "D:\\fido/golded"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(row.dir, line_path::ExtractDir(row.path));
  }
}

TEST(SiblingPath, FilesBesideAPath) {
  struct Row {
    const char* path;
    const char* sibling;
  };
  const Row kRows[] = {
      {"C:\\NODE\\squish.cfg", "C:\\NODE\\x.tmp"},
      {"C:\\squish.cfg", "C:\\\\x.tmp"},  // plain joining doubles it
      {"\\squish.cfg", "\\x.tmp"},        // the root stays the root
      {"/srv/fido/squish.cfg", "/srv/fido\\x.tmp"},
      {"squish.cfg", "x.tmp"},  // the current directory
      {"", "x.tmp"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(row.sibling, line_path::SiblingPath(row.path, "x.tmp"));
  }
}

// Show that a path with a separator splits into a prefix and a file name
// that join back to it, and how JoinPath puts a separator between a directory
// and a name.
TEST(DirectoryPrefix, SplitsAPathThatJoinsBack) {
  struct Row {
    const char* path;
    const char* prefix;
    const char* name;
  };
  const Row kRows[] = {
      {"C:\\MAIL\\AUTO0001", "C:\\MAIL\\", "AUTO0001"},
      {"mail/AUTO0001", "mail/", "AUTO0001"},
      {"AUTO0001", "", "AUTO0001"},
      {"\\AUTO0001", "\\", "AUTO0001"},
      {"C:\\NODE\\", "C:\\NODE\\", ""},
      {"1:x", "", "1:x"},  // no drive letter
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(row.prefix, line_path::DirectoryPrefix(row.path));
    EXPECT_EQ(row.name, line_path::FileName(row.path));
    EXPECT_EQ(row.path, line_path::DirectoryPrefix(row.path) +
                            line_path::FileName(row.path));
  }
  // A drive-relative name lies in that drive's current directory, which
  // is what a base directory is listed by; as a file beside others it has
  // no separator, so its name is the whole of it.
  EXPECT_EQ("C:", line_path::DirectoryPrefix("C:AUTO0001"));
  EXPECT_EQ("C:AUTO0001", line_path::FileName("C:AUTO0001"));
  EXPECT_EQ("C:\\NODE\\x", line_path::JoinPath("C:\\NODE", "x"));
  EXPECT_EQ("C:\\NODE\\x", line_path::JoinPath("C:\\NODE\\", "x"));
  EXPECT_EQ("/srv/x", line_path::JoinPath("/srv/", "x"));
  EXPECT_EQ("\\x", line_path::JoinPath("", "x"));
}

}  // namespace
