#include "kernel/folded_index.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using folded_index::FoldedIndex;

TEST(FoldedIndex, FindsKeysWithAToZFolded) {
  FoldedIndex index;
  ASSERT_TRUE(index.Insert("fido.sysop", 1));
  ASSERT_TRUE(index.Insert("", 2));                // the empty name is a key
  ASSERT_TRUE(index.Insert("\xe0\xe1.net", 3));    // high bytes as they are
  ASSERT_TRUE(index.Insert(std::string("a\0b", 3), 4));
  struct Row { std::string key; std::uint32_t value; };
  const Row kRows[] = {
      {"FIDO.SYSOP", 1},                          // a-z folded
      {"Fido.Sysop", 1},
      {"fido.sysop ", FoldedIndex::kNotFound},    // same bytes, not a prefix
      {"fido.syso", FoldedIndex::kNotFound},
      {"", 2},
      {"\xe0\xe1.NET", 3},                        // only a-z folds
      {"\xc0\xc1.net", FoldedIndex::kNotFound},   // no code-page folding
      {std::string("A\0B", 3), 4},                // NUL is a byte like any
      {"A", FoldedIndex::kNotFound},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.key);
    EXPECT_EQ(row.value, index.Find(row.key));
  }
}

TEST(FoldedIndex, FoldsEveryByteByTheRuleInWholeWordsAndTails) {
  // Twelve bytes: one whole word of eight and a tail of four.
  FoldedIndex index;
  for (int c = 0; c < 256; ++c)
    index.Insert(std::string(12, static_cast<char>(c)), c);
  for (int c = 0; c < 256; ++c) {
    SCOPED_TRACE(c);
    const bool lower = c >= 'a' && c <= 'z';
    EXPECT_EQ(static_cast<std::uint32_t>(lower ? c - 32 : c),
              index.Find(std::string(12, static_cast<char>(c))));
  }
  EXPECT_EQ(index.Find("AbCdEfGhIjKl"), FoldedIndex::kNotFound);
  index.Insert("AbCdEfGh-jKl", 300);
  EXPECT_EQ(300u, index.Find("aBcDeFgH-JkL"));
}

TEST(FoldedIndex, TellsKeysApartAtEveryLengthAndPosition) {
  // Around the word size, a key and the same key with one byte changed,
  // at its start, in its middle and at its end.
  FoldedIndex index;
  std::uint32_t value = 0;
  for (std::size_t size = 1; size <= 20; ++size) {
    std::string key(size, 'q');
    for (std::size_t at : {std::size_t{0}, size / 2, size - 1}) {
      SCOPED_TRACE(std::to_string(size) + " " + std::to_string(at));
      std::string other = key;
      other[at] = 'z';
      index.Insert(key, value);
      index.Insert(other, value + 1);
      EXPECT_EQ(value, index.Find(std::string(size, 'Q')));
      other[at] = 'Z';
      EXPECT_EQ(value + 1, index.Find(other));
      value += 2;
      index.Clear();
    }
  }
}

TEST(FoldedIndex, TheFirstValueOfAKeyStays) {
  FoldedIndex index;
  EXPECT_TRUE(index.Insert("NET.TALK", 7));
  EXPECT_FALSE(index.Insert("net.talk", 8));
  EXPECT_EQ(7u, index.Find("Net.Talk"));
  EXPECT_EQ(1u, index.size());
}

TEST(FoldedIndex, HoldsManyKeysThroughGrowthAndClears) {
  FoldedIndex index;
  EXPECT_EQ(FoldedIndex::kNotFound, index.Find("x"));  // before any key
  constexpr std::uint32_t kKeys = 100000;
  for (std::uint32_t i = 0; i < kKeys; ++i)
    ASSERT_TRUE(index.Insert("area." + std::to_string(i), i));
  for (std::uint32_t i = 0; i < kKeys; i += 997)
    EXPECT_EQ(i, index.Find("AREA." + std::to_string(i)));
  EXPECT_EQ(FoldedIndex::kNotFound, index.Find("area.100000"));
  index.Clear();
  EXPECT_EQ(0u, index.size());
  EXPECT_EQ(FoldedIndex::kNotFound, index.Find("area.1"));
  EXPECT_TRUE(index.Insert("area.1", 9));
  EXPECT_EQ(9u, index.Find("AREA.1"));
}

}  // namespace
