// The description list.
//
// A hub's list has hundreds of thousands of entries and is looked up once
// per area line, so it is kept compact: the entries' bytes in a few large
// blocks, and one open-addressed table from each tag's folded hash to its
// first entry. A string and a map node per entry cost more in allocation
// and cache misses than the whole copy of the configuration.
#include "blurbo/description_list.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "kernel/orvKernel.h"
#include "kernel/sys_utils.h"
#include "kernel/textio.h"

namespace blurbo {
namespace {

const char kListName[] = "blurbor.dsc";
constexpr std::size_t kDescriptionLimit = 255;
constexpr std::size_t kBlockSize = 1 << 20;

// FNV-1a over the a-z folded bytes.
std::uint32_t FoldedHash(std::string_view text) {
  std::uint32_t hash = 2166136261u;
  for (char c : text) {
    hash ^= static_cast<unsigned char>(sys_utils::UpperAscii(c));
    hash *= 16777619u;
  }
  return hash;
}

bool EqualFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (sys_utils::UpperAscii(a[i]) != sys_utils::UpperAscii(b[i]))
      return false;
  return true;
}

struct Entry {
  std::string_view text;  // the line, in one of the blocks
  std::size_t tagStart;   // where its first word starts
  std::size_t tagSize;    // and its length
};

struct Slot {
  std::uint32_t hash = 0;
  std::uint32_t entry = 0;  // index + 1; 0 for a free slot
};

// Blocks are filled up to the capacity they were made with and never grow,
// so the views into them stay valid.
std::vector<std::unique_ptr<char[]>> blocks;
std::size_t blockUsed = 0;
std::size_t blockSize = 0;
std::vector<Entry> entries;  // the list, in file order
std::vector<Slot> table;     // a power of two long, at most half full

std::string_view Store(std::string_view line) {
  if (blocks.empty() || blockSize - blockUsed < line.size()) {
    blockSize = std::max(kBlockSize, line.size());
    // Left uninitialised: every byte is written before it is read.
    blocks.push_back(std::unique_ptr<char[]>(new char[blockSize]));
    blockUsed = 0;
  }
  char* at = blocks.back().get() + blockUsed;
  if (!line.empty()) line.copy(at, line.size());
  blockUsed += line.size();
  return {at, line.size()};
}

void Add(std::string_view line) {
  std::string_view text = Store(line);
  std::size_t start = 0;
  while (start < text.size() && sys_utils::IsBlank(text[start])) ++start;
  std::size_t end = start;
  while (end < text.size() && !sys_utils::IsBlank(text[end])) ++end;
  entries.push_back({text, start, end - start});
}

std::string_view TagOf(const Entry& entry) {
  return entry.text.substr(entry.tagStart, entry.tagSize);
}

// Each tag's first entry goes in; a later one with the same tag is never
// found, as the list is read from its top.
void BuildIndex() {
  std::size_t size = 16;
  while (size < 2 * entries.size()) size *= 2;
  table.assign(size, Slot{});
  const std::size_t mask = size - 1;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::string_view tag = TagOf(entries[i]);
    std::uint32_t hash = FoldedHash(tag);
    for (std::size_t s = hash & mask;; s = (s + 1) & mask) {
      Slot& slot = table[s];
      if (slot.entry == 0) {
        slot = {hash, static_cast<std::uint32_t>(i + 1)};
        break;
      }
      if (slot.hash == hash && EqualFolded(TagOf(entries[slot.entry - 1]), tag))
        break;
    }
  }
}

void Clear() {
  blocks.clear();
  blockUsed = blockSize = 0;
  entries.clear();
  table.clear();
}

std::string_view TrimmedView(std::string_view text) {
  std::size_t first = 0;
  while (first < text.size() && sys_utils::IsBlank(text[first])) ++first;
  std::size_t last = text.size();
  while (last > first && sys_utils::IsBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

}  // namespace

std::vector<std::string> DescriptionList() {
  std::vector<std::string> copy;
  for (const Entry& entry : entries) copy.emplace_back(entry.text);
  return copy;
}

void ReadDescriptionList() {
  textio::TextFile file;
  textio::OpenForReading(file, kListName, textio::kUnchecked);
  if (textio::ReadAndClearFailure() != 0)
    orvKernel::FinishPlugin(orvKernel::kListNotOpened);
  textio::ConsoleLine("reading descriptions...");

  Clear();
  while (!textio::AtEof(file, textio::kUnchecked))
    Add(textio::ReadLine(file, textio::kUnchecked));
  textio::Close(file, textio::kUnchecked);
  BuildIndex();
}

void ResetDescriptionList(const std::vector<std::string>& values) {
  Clear();
  for (const std::string& value : values) Add(value);
  BuildIndex();
}

std::string_view FindDescription(std::string_view tag) {
  if (table.empty()) return {};
  const std::uint32_t hash = FoldedHash(tag);
  const std::size_t mask = table.size() - 1;
  for (std::size_t s = hash & mask;; s = (s + 1) & mask) {
    const Slot& slot = table[s];
    if (slot.entry == 0) return {};
    const Entry& entry = entries[slot.entry - 1];
    if (slot.hash != hash || !EqualFolded(TagOf(entry), tag)) continue;
    // An indented entry has its description after the tag where the tag
    // stands, not a tag's length from the line's first column.
    std::size_t start = entry.tagStart + entry.tagSize;
    if (start >= entry.text.size()) return {};
    return TrimmedView(entry.text.substr(start, kDescriptionLimit));
  }
}

}  // namespace blurbo
