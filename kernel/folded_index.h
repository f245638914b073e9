// A set of texts looked up with a-z folded to A-Z, each mapped to the value
// it was first added with: the area names and tags that a hub's files hold
// by the hundred thousand.
//
// The keys live folded in one block of text, each after its value and
// sizes and before the text attached to it, and the table is open addressing
// over small slots that point into that block: a string and a map node per key
// cost more in allocation and cache misses than the rest of a run together, and
// the time to free them at exit grew faster than the node. A look-up reads its
// slot and then the key's own bytes, nothing between: on a hub's node each read
// is a cache miss, and they were most of a run's time.
#ifndef ORVANE_KERNEL_FOLDED_INDEX_H
#define ORVANE_KERNEL_FOLDED_INDEX_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace folded_index {

class FoldedIndex {
 public:
  static constexpr std::uint32_t kNotFound = 0xFFFFFFFFu;

  // A key with the hash it is looked up and added by, worked out once: a
  // pass that fetches a key's slot a few lines ahead and then looks the key
  // up hashed every key twice, and hashing was a seventh of its work.
  struct HashedKey {
    std::string_view key;
    std::uint32_t hash = 0;
  };

  static HashedKey Hash(std::string_view key);

  // Adds `key` with `value`, and `attached` stored beside it, unless a key
  // equal to it, a-z folded, is in already; then the first value and text
  // stay. True when the key was added.
  bool Insert(std::string_view key, std::uint32_t value,
              std::string_view attached = {});
  bool Insert(const HashedKey& key, std::uint32_t value,
              std::string_view attached = {});

  // Makes room for `keys` keys of `bytes` bytes in all, their attached
  // texts counted in, so that adding
  // them moves nothing: a hub's index grown by doubling held twice its
  // memory while it moved.
  void Reserve(std::size_t keys, std::size_t bytes);

  // The value of the key equal to `key`, a-z folded; kNotFound when none.
  std::uint32_t Find(std::string_view key) const;
  std::uint32_t Find(const HashedKey& key) const;

  // The text attached to the key equal to `key`, a-z folded; empty when
  // none is, or the key has none. It lives until the index changes. It lies
  // next to the key's own bytes, which the look-up reads anyway: a caller
  // that kept it elsewhere paid a cache miss or two more per look-up, and
  // on a hub's node those were the larger part of the run.
  std::string_view AttachedTo(std::string_view key) const;
  std::string_view AttachedTo(const HashedKey& key) const;

  // Starts reading the slot where `key` is looked up or added, so that a
  // caller who knows its next keys ahead has their cache misses overlap
  // instead of waiting for each in turn. Changes nothing.
  void Prefetch(std::string_view key) const;
  void Prefetch(const HashedKey& key) const;

  // Starts reading the entry that the key's own slot points to, where its
  // bytes and attached text lie: the second cache miss of a look-up, which
  // the slot's fetch cannot start because it needs the slot's contents. For
  // a caller that fetched the slot some time before. Changes nothing.
  void PrefetchEntry(const HashedKey& key) const;

  // The number of keys.
  std::size_t size() const { return keys_; }

  // Forgets every key and gives back the memory.
  void Clear();

 private:
  friend std::size_t ProbesOf(const FoldedIndex& index, std::string_view key);

  struct Slot {
    std::uint32_t hash = 0;
    // Where the key's entry starts in text_, in units of 8 bytes, + 1; 0
    // for a free slot. Keys of up to 32 GiB in all can be told apart.
    std::uint32_t entry = 0;
  };

  // The slot that holds `key`, or the free slot where it would go.
  std::size_t SlotOf(std::string_view key, std::uint32_t hash) const;
  // Makes the table `size` slots long, a power of two, and places every
  // key again.
  void Rehash(std::size_t size);

  // Every key's entry, in the order they were added: its value, its size
  // and the size of its attached text (4 bytes each), then its bytes
  // folded, then the attached text, then up to 7 bytes that start the next
  // entry on a multiple of 8.
  std::string text_;
  std::size_t keys_ = 0;     // the number of entries
  std::vector<Slot> slots_;  // a power of two long, at most half full
};

// The number of slots a look-up of `key` reads: 1 when the key's own slot
// holds it or is free, one more for each slot it passes on the way; 0 for
// an index that never held a key. For the tests and the benchmark, which
// hold the hash to short probe chains on a hub's tags.
std::size_t ProbesOf(const FoldedIndex& index, std::string_view key);

}  // namespace folded_index

#endif  // ORVANE_KERNEL_FOLDED_INDEX_H
