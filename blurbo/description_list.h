// The description list: the echo-area descriptions of "blurbor.dsc", one
// entry per line, tag first, held in memory for the length of a run.
#ifndef ORVANE_BLURBO_DESCRIPTION_LIST_H
#define ORVANE_BLURBO_DESCRIPTION_LIST_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/folded_index.h"

namespace blurbo {

// The entries of a list, one per line of the file, in file order, exactly
// as read. A hub's list has hundreds of thousands of entries and is looked
// up once per area line, so it is kept compact: the lines' bytes one after
// another in one text, where each line ends, and a folded index from each
// tag to its first line's description.
class DescriptionList {
 public:
  // A list of these entries (none by default), as a test gives them.
  explicit DescriptionList(const std::vector<std::string>& entries = {});

  // A copy of the entries.
  std::vector<std::string> Entries() const;

  // The description the list gives the tag: the rest of the first entry
  // whose first word equals the tag, a-z folded, at most 255 characters
  // after the tag, trimmed. Empty when no entry matches or the first match
  // has no text. The text lives as long as the list.
  std::string_view Find(std::string_view tag) const;

  // Find for a tag hashed before (folded_index::FoldedIndex::Hash).
  std::string_view Find(const folded_index::FoldedIndex::HashedKey& tag) const {
    return tags_.AttachedTo(tag);
  }

  // Start fetching what Find(tag) reads: the tag's slot, and once that has
  // come, the entry it points to. For a caller that knows tags ahead of
  // their look-ups. They change nothing.
  void Prefetch(const folded_index::FoldedIndex::HashedKey& tag) const {
    tags_.Prefetch(tag);
  }
  void PrefetchEntry(const folded_index::FoldedIndex::HashedKey& tag) const {
    tags_.PrefetchEntry(tag);
  }

 private:
  friend DescriptionList ReadDescriptionList();

  // Adds one entry; Seal indexes the tags of those added.
  void Add(std::string_view line);
  void Seal();
  std::string_view LineAt(std::size_t i) const;

  std::string text_;                // every line, its line end dropped
  std::vector<std::size_t> ends_;   // where each line ends in text_
  folded_index::FoldedIndex tags_;  // each tag's first description
};

// Loads "blurbor.dsc" from the working directory and prints "reading
// descriptions..."; does not return but through FinishPlugin("05") when the
// file cannot be opened. A failed read leaves its failure pending.
DescriptionList ReadDescriptionList();

}  // namespace blurbo

#endif  // ORVANE_BLURBO_DESCRIPTION_LIST_H
