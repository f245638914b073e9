#include "kernel/folded_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

namespace {

using folded_index::FoldedIndex;
using folded_index::ProbesOf;

TEST(FoldedIndex, FindsKeysWithAToZFolded) {
  FoldedIndex index;
  ASSERT_TRUE(index.Insert("fido.sysop", 1));
  ASSERT_TRUE(index.Insert("", 2));              // the empty name is a key
  ASSERT_TRUE(index.Insert("\xe0\xe1.net", 3));  // high bytes as they are
  ASSERT_TRUE(index.Insert(std::string("a\0b", 3), 4));
  struct Row {
    std::string key;
    std::uint32_t value;
  };
  const Row kRows[] = {
      {"FIDO.SYSOP", 1},  // a-z folded
      {"Fido.Sysop", 1},
      {"fido.sysop ", FoldedIndex::kNotFound},  // same bytes, not a prefix
      {"fido.syso", FoldedIndex::kNotFound},
      {"", 2},
      {"\xe0\xe1.NET", 3},                       // only a-z folds
      {"\xc0\xc1.net", FoldedIndex::kNotFound},  // no code-page folding
      {std::string("A\0B", 3), 4},               // NUL is a byte like any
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

TEST(FoldedIndex, TheFirstValueAndTextOfAKeyStay) {
  FoldedIndex index;
  EXPECT_EQ("", index.AttachedTo("NET.TALK"));  // before any key
  EXPECT_TRUE(index.Insert("NET.TALK", 7, "General talk"));
  EXPECT_FALSE(index.Insert("net.talk", 8, "Never used"));
  EXPECT_EQ(7u, index.Find("Net.Talk"));
  EXPECT_EQ("General talk", index.AttachedTo("Net.Talk"));
  EXPECT_EQ(1u, index.size());
  // The text is kept as given, beside keys of every length around the
  // word size, and a key without one has none.
  for (std::size_t size = 1; size <= 17; ++size) {
    SCOPED_TRACE(size);
    const std::string key(size, 'k');
    // Kept byte for byte: no folding, a NUL as any byte.
    const std::string text =
        "Text of " + std::to_string(size) + std::string(" aA\0", 4);
    ASSERT_TRUE(index.Insert(key, 0, text));
    EXPECT_EQ(text, index.AttachedTo(std::string(size, 'K')));
  }
  EXPECT_TRUE(index.Insert("NO.TEXT", 9));
  EXPECT_EQ("", index.AttachedTo("no.text"));
  EXPECT_EQ("", index.AttachedTo("LACKING"));
  EXPECT_EQ("General talk", index.AttachedTo("NET.TALK"));
}

// The passes hash a key once and use the hash for the fetches ahead and
// the look-up: a hashed key is the same key as the text it was made from,
// a-z folded, whichever way it goes in and is looked for, and the fetches
// change nothing, on an empty index or a key that is not in.
TEST(FoldedIndex, AHashedKeyIsTheSameKey) {
  FoldedIndex index;
  const FoldedIndex::HashedKey talk = FoldedIndex::Hash("Net.Talk");
  index.Prefetch(talk);
  index.PrefetchEntry(talk);
  EXPECT_EQ(FoldedIndex::kNotFound, index.Find(talk));
  EXPECT_EQ("", index.AttachedTo(talk));
  EXPECT_TRUE(index.Insert(talk, 7, "General talk"));
  EXPECT_FALSE(index.Insert("NET.TALK", 8, "Never used"));
  EXPECT_FALSE(index.Insert(FoldedIndex::Hash("net.talk"), 9));
  EXPECT_TRUE(index.Insert(FoldedIndex::Hash("net.talk2"), 10, "More talk"));
  for (const char* key : {"NET.TALK", "net.talk", "Net.Talk"}) {
    SCOPED_TRACE(key);
    const FoldedIndex::HashedKey hashed = FoldedIndex::Hash(key);
    index.Prefetch(hashed);
    index.PrefetchEntry(hashed);
    EXPECT_EQ(7u, index.Find(hashed));
    EXPECT_EQ(7u, index.Find(key));
    EXPECT_EQ("General talk", index.AttachedTo(hashed));
  }
  EXPECT_EQ("More talk", index.AttachedTo("NET.TALK2"));
  index.PrefetchEntry(FoldedIndex::Hash("LACKING"));
  EXPECT_EQ(FoldedIndex::kNotFound, index.Find(FoldedIndex::Hash("LACKING")));
  EXPECT_EQ(2u, index.size());
}

// A hub's tags come in numbered families, FIDO.TALK120 to FIDO.TALK129,
// where only the last characters differ. A hash that keeps them from the
// slot bits piles the family into a few runs of slots, and every look-up
// walks one: here a found key read ten slots on average, and the longest
// walk was 541.
TEST(FoldedIndex, KeepsProbesShortForANumberedFamily) {
  struct Row {
    const char* format;
  };
  const Row kRows[] = {
      {"FIDO.TALK%u"},      // 10 to 15 bytes: a word and an overlapping last
      {"2435.NODES.%06u"},  // 17 bytes, zero-padded: three words
      {"T%u"},              // under 8 bytes: the one padded word
  };
  constexpr std::uint32_t kKeys = 200000;
  const auto key = [](const Row& row, std::uint32_t i) {
    char text[32];
    std::snprintf(text, sizeof text, row.format, i);
    return std::string(text);
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.format);
    FoldedIndex index;
    for (std::uint32_t i = 0; i < kKeys; ++i)
      ASSERT_TRUE(index.Insert(key(row, i), i));
    // Found: every key; lacking: the family's next 200,000 numbers. The
    // table is at most half full, where a hash that spreads keys evenly
    // gives 1.5 and 2.5 slots on average, and here (0.38 full) a longest
    // walk of some 20 to 35.
    double found = 0, lacking = 0;
    std::size_t longest = 0;
    for (std::uint32_t i = 0; i < kKeys; ++i) {
      const std::size_t hit = ProbesOf(index, key(row, i));
      const std::size_t miss = ProbesOf(index, key(row, kKeys + i));
      found += static_cast<double>(hit);
      lacking += static_cast<double>(miss);
      longest = std::max({longest, hit, miss});
    }
    EXPECT_LE(found / kKeys, 1.5);
    EXPECT_LE(lacking / kKeys, 2.5);
    EXPECT_LE(longest, 48u);
    // The first value of a key still stays, a-z folded.
    for (std::uint32_t i = 0; i < kKeys; i += 7) {
      std::string lower = key(row, i);
      std::transform(lower.begin(), lower.end(), lower.begin(),
                     [](unsigned char c) { return std::tolower(c); });
      EXPECT_FALSE(index.Insert(lower, kKeys + i));
      EXPECT_EQ(i, index.Find(lower));
    }
    EXPECT_EQ(kKeys, index.size());
  }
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
