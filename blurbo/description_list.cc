// The description list.
//
// A hub's list has hundreds of thousands of entries and is looked up once
// per area line, so it is kept compact: the lines' bytes one after another
// in one text, sized once from the file's size, where each line ends, and
// a folded index from each tag to its first line. A string and a map node
// per entry, or a block list grown entry by entry, cost more in allocation
// and fresh pages than the whole copy of the configuration.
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

std::string listText;               // every line, its line end dropped
std::vector<std::size_t> lineEnds;  // where each line ends in listText
folded_index::FoldedIndex tags;     // each tag's first line

std::string_view LineAt(std::size_t i) {
  const std::size_t start = i == 0 ? 0 : lineEnds[i - 1];
  return std::string_view(listText).substr(start, lineEnds[i] - start);
}

// A line's first word, after any blanks it starts with; *end is where the
// word ends.
std::string_view TagOf(std::string_view line, std::size_t* end) {
  std::size_t start = 0;
  while (start < line.size() && sys_utils::IsBlank(line[start])) ++start;
  std::size_t stop = start;
  while (stop < line.size() && !sys_utils::IsBlank(line[stop])) ++stop;
  *end = stop;
  return line.substr(start, stop - start);
}

void AddLine(std::string_view line) {
  listText.append(line);
  lineEnds.push_back(listText.size());
}

// Each tag's first line goes in; a later one with the same tag is never
// found, as the list is read from its top.
void BuildIndex() {
  std::size_t end = 0;
  // The tags take at most the list's bytes: room reserved but never
  // written costs no memory.
  tags.Reserve(lineEnds.size(), listText.size());
  for (std::size_t i = 0; i < lineEnds.size(); ++i)
    tags.Insert(TagOf(LineAt(i), &end), static_cast<std::uint32_t>(i));
}

void Clear() {
  std::string().swap(listText);
  std::vector<std::size_t>().swap(lineEnds);
  tags.Clear();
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
  for (std::size_t i = 0; i < lineEnds.size(); ++i)
    copy.emplace_back(LineAt(i));
  return copy;
}

void ReadDescriptionList() {
  textio::TextFile file;
  textio::OpenForReading(file, kListName, textio::kUnchecked);
  if (textio::ReadAndClearFailure() != 0)
    orvKernel::FinishPlugin(orvKernel::kListNotOpened);
  textio::ConsoleLine("reading descriptions...");

  Clear();
  // The lines take at most the file's bytes; a file that grows while it is
  // read only makes the text grow on.
  platform::FileInfo info;
  if (platform::Inspect(file.handle, &info) == 0)
    listText.reserve(static_cast<std::size_t>(info.size));
  while (!textio::AtEof(file, textio::kUnchecked))
    AddLine(textio::ReadLine(file, textio::kUnchecked));
  textio::Close(file, textio::kUnchecked);
  BuildIndex();
}

void ResetDescriptionList(const std::vector<std::string>& values) {
  Clear();
  for (const std::string& value : values) AddLine(value);
  BuildIndex();
}

std::string_view FindDescription(std::string_view tag) {
  const std::uint32_t found = tags.Find(tag);
  if (found == folded_index::FoldedIndex::kNotFound) return {};
  const std::string_view line = LineAt(found);
  // An indented entry has its description after the tag where the tag
  // stands, not a tag's length from the line's first column.
  std::size_t start = 0;
  TagOf(line, &start);
  if (start >= line.size()) return {};
  return TrimmedView(line.substr(start, kDescriptionLimit));
}

}  // namespace blurbo
