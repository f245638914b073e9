// The description list.
//
// A hub's list has hundreds of thousands of entries and is looked up once
// per area line, so it is kept compact: the lines' bytes one after another
// in one text, sized once from the file's size, where each line ends, and
// a folded index from each tag to its first line's description. A string
// and a map node per entry, or a block list grown entry by entry, cost
// more in allocation and fresh pages than the whole copy of the
// configuration.
#include "blurbo/description_list.h"

#include <cstdint>

#include "kernel/folded_index.h"
#include "kernel/orvKernel.h"
#include "kernel/platform.h"
#include "kernel/sys_utils.h"
#include "kernel/textio.h"

namespace blurbo {
namespace {

const char kListName[] = "blurbor.dsc";
constexpr std::size_t kDescriptionLimit = 255;
constexpr std::size_t kInsertAhead = 8;

// A line's first word, after any blanks it starts with; *end is where the
// word ends.
std::string_view TagOf(std::string_view line, std::size_t* end) {
  const std::size_t start = sys_utils::SkipBlanks(line);
  *end = sys_utils::SkipWord(line, start);
  return line.substr(start, *end - start);
}

// The description of an entry whose tag ends at `end`: at most 255
// characters after the tag, trimmed. An indented entry has it after the
// tag where the tag stands, not a tag's length from the line's first
// column.
std::string_view DescriptionAfter(std::string_view line, std::size_t end) {
  if (end >= line.size()) return {};
  return sys_utils::TrimView(line.substr(end, kDescriptionLimit));
}

}  // namespace

DescriptionList::DescriptionList(const std::vector<std::string>& entries) {
  for (const std::string& entry : entries) Add(entry);
  Seal();
}

std::string_view DescriptionList::LineAt(std::size_t i) const {
  const std::size_t start = i == 0 ? 0 : ends_[i - 1];
  return std::string_view(text_).substr(start, ends_[i] - start);
}

void DescriptionList::Add(std::string_view line) {
  text_.append(line);
  ends_.push_back(text_.size());
}

// Each tag's first line goes in, its description beside the tag in the
// index, where a look-up finds it with the tag's own bytes; a later line
// with the same tag is never found, as the list is read from its top.
void DescriptionList::Seal() {
  // The tags and descriptions take at most the list's bytes: room reserved
  // but never written costs no memory.
  tags_.Reserve(ends_.size(), text_.size());
  // The tags go in in the list's order, each to a slot anywhere in a table
  // larger than the cache: the slots of the tags a few lines on are
  // fetched while this one goes in, each tag hashed once on the way.
  folded_index::FoldedIndex::HashedKey ahead[kInsertAhead];
  std::size_t tagEnds[kInsertAhead];
  const auto fetch = [&](std::size_t i) {
    ahead[i % kInsertAhead] = folded_index::FoldedIndex::Hash(
        TagOf(LineAt(i), &tagEnds[i % kInsertAhead]));
    tags_.Prefetch(ahead[i % kInsertAhead]);
  };
  for (std::size_t i = 0; i < kInsertAhead && i < ends_.size(); ++i) fetch(i);
  for (std::size_t i = 0; i < ends_.size(); ++i) {
    const folded_index::FoldedIndex::HashedKey tag = ahead[i % kInsertAhead];
    const std::size_t end = tagEnds[i % kInsertAhead];
    if (i + kInsertAhead < ends_.size()) fetch(i + kInsertAhead);
    tags_.Insert(tag, static_cast<std::uint32_t>(i),
                 DescriptionAfter(LineAt(i), end));
  }
}

std::vector<std::string> DescriptionList::Entries() const {
  std::vector<std::string> copy;
  for (std::size_t i = 0; i < ends_.size(); ++i) copy.emplace_back(LineAt(i));
  return copy;
}

std::string_view DescriptionList::Find(std::string_view tag) const {
  return tags_.AttachedTo(tag);
}

DescriptionList ReadDescriptionList() {
  textio::TextFile file;
  textio::OpenForReading(file, kListName, textio::kUnchecked);
  if (textio::ReadAndClearFailure() != 0)
    orvKernel::FinishPlugin(orvKernel::kListNotOpened);
  textio::ConsoleLine("reading descriptions...");

  DescriptionList list;
  // The lines take at most the file's bytes; a file that grows while it is
  // read only makes the text grow on.
  platform::FileInfo info;
  if (platform::Inspect(file.handle, &info) == 0)
    list.text_.reserve(static_cast<std::size_t>(info.size));
  std::string_view lines[64];
  while (const std::size_t n =
             textio::ReadLines(file, lines, 64, textio::kUnchecked))
    for (std::size_t i = 0; i < n; ++i) list.Add(lines[i]);
  textio::Close(file, textio::kUnchecked);
  list.Seal();
  return list;
}

}  // namespace blurbo
