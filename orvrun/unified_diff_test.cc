/*
 * Tests UnifiedDiff against exact output for fixed edits of a ten-line text, covering context,
 * merged and separate hunks and empty sides, and on random texts checks that the strict patch in
 * Apply turns the old text into the new one.
 */
#include "orvrun/unified_diff.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace {

using Lines = std::vector<std::string>;

// Applies a unified diff to `before`, as patch does, strictly: every
// context and dropped line must be where the hunk says.
bool Apply(const Lines& before, const std::string& diff, Lines* after) {
  std::istringstream in(diff);
  std::string line;
  std::size_t next = 0;  // the first line of `before` not yet copied
  after->clear();
  std::getline(in, line);  // ---
  std::getline(in, line);  // +++
  while (std::getline(in, line)) {
    if (line.rfind("@@ -", 0) != 0) return false;
    // Only the old side of a hunk header is read: start, and the count after a comma that comes
    // before the first space past "@@ -", else 1; "@@ -2,7 +2,7 @@" gives start 2 and count 7.
    std::size_t start = std::stoul(line.substr(4));
    std::size_t comma = line.find(',');
    std::size_t space = line.find(' ', 4);
    std::size_t count = comma != std::string::npos && comma < space
                            ? std::stoul(line.substr(comma + 1))
                            : 1;
    // The 0-based index of the hunk's first old line: start 2 gives 1, while with a count of 0 the
    // start already names the line before, so it is used as is.
    const std::size_t first = count == 0 ? start : start - 1;
    // Hunks must come in order and must not overlap.
    if (first < next) return false;
    while (next < first) after->push_back(before[next++]);
    // Added lines are not counted, so once the count runs out, any '+' lines still waiting belong
    // to this hunk.
    while (count > 0 || (in.peek() == '+')) {
      if (!std::getline(in, line) || line.empty()) return false;
      const std::string text = line.substr(1);
      if (line[0] == '+') {
        after->push_back(text);
        continue;
      }
      // Context and dropped lines must match before at next; only the context lines are copied.
      if (next >= before.size() || before[next] != text) return false;
      if (line[0] == ' ') after->push_back(text);
      ++next;
      --count;
    }
  }
  while (next < before.size()) after->push_back(before[next++]);
  return true;
}

// In the near case four kept lines, c to f, lie between the changes, within twice the context, so
// they share one hunk; in the far case eight lie between, so there are two.
TEST(UnifiedDiff, ShowsChangesWithThreeLinesOfContext) {
  const Lines before = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
  struct Row {
    const char* what;
    Lines after;
    std::string diff;
  };
  const Row kRows[] = {
      {"the same", before, ""},
      {"one changed line",
       {"a", "b", "c", "d", "E", "f", "g", "h", "i", "j"},
       "--- old\n+++ new\n@@ -2,7 +2,7 @@\n b\n c\n d\n-e\n+E\n f\n g\n h\n"},
      {"a dropped first line",
       {"b", "c", "d", "e", "f", "g", "h", "i", "j"},
       "--- old\n+++ new\n@@ -1,4 +1,3 @@\n-a\n b\n c\n d\n"},
      {"changes far apart make two hunks",
       {"A", "b", "c", "d", "e", "f", "g", "h", "i", "J"},
       "--- old\n+++ new\n@@ -1,4 +1,4 @@\n-a\n+A\n b\n c\n d\n"
       "@@ -7,4 +7,4 @@\n g\n h\n i\n-j\n+J\n"},
      {"changes near each other share a hunk",
       {"a", "B", "c", "d", "e", "f", "G", "h", "i", "j"},
       "--- old\n+++ new\n@@ -1,10 +1,10 @@\n a\n-b\n+B\n c\n d\n e\n "
       "f\n-g\n+G\n"
       " h\n i\n j\n"},
      {"everything dropped",
       {},
       "--- old\n+++ new\n@@ -1,10 +0,0 "
       "@@\n-a\n-b\n-c\n-d\n-e\n-f\n-g\n-h\n-i\n-j\n"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(row.diff, orvrun::UnifiedDiff(before, row.after, "old", "new"));
  }
  EXPECT_EQ("--- old\n+++ new\n@@ -0,0 +1,2 @@\n+x\n+y\n",
            orvrun::UnifiedDiff({}, {"x", "y"}, "old", "new"));
}

// Whatever the two texts, the diff turns the one into the other.
TEST(UnifiedDiff, AppliesBackToTheNewTextOnRandomEdits) {
  // A fixed seed keeps runs repeatable, and a four-letter alphabet makes equal lines common, so
  // the look-ahead often meets repeats.
  std::mt19937 random(11);
  for (int n = 0; n < 2000; ++n) {
    Lines before(random() % 30);
    for (std::string& line : before)
      line = std::string(1, static_cast<char>('a' + random() % 4));
    Lines after;
    for (const std::string& line : before) {
      // Drop the line, change it by a trailing apostrophe, insert a random line before it, or keep
      // it, two times in five.
      switch (random() % 5) {
        case 0:
          break;  // dropped
        case 1:
          after.push_back(line + "'");
          break;  // changed
        case 2:
          after.push_back(
              std::string(1, static_cast<char>('a' + random() % 4)));
          after.push_back(line);
          break;  // one added
        default:
          after.push_back(line);
      }
    }
    const std::string diff = orvrun::UnifiedDiff(before, after, "a", "b");
    Lines applied;
    ASSERT_TRUE(Apply(before, diff, &applied)) << diff;
    ASSERT_EQ(after, applied) << diff;
  }
}

}  // namespace
