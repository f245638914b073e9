// The folded index.
//
// Keys are hashed, copied and compared eight bytes at a time, with a-z
// folded in all eight at once: a hub's run looks up and stores hundreds of
// thousands of tags, and a byte-by-byte fold was most of that work.
#include "folded_index.h"

#include <cstring>

#include "sys_utils.h"

namespace folded_index {
namespace {

constexpr std::size_t kFirstSize = 64;
constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// The eight bytes with a-z turned into A-Z and every other byte as it is.
std::uint64_t FoldWord(std::uint64_t word) {
  const std::uint64_t low7 = word & ~kHighBits;
  // The high bit of each byte whose low seven bits are at least 'a', and
  // of each whose are above 'z'; a byte of 128 and above is no letter.
  const std::uint64_t atLeastA = low7 + (0x80 - 'a') * kOnes;
  const std::uint64_t aboveZ = low7 + (0x7F - 'z') * kOnes;
  const std::uint64_t lower = atLeastA & ~aboveZ & ~word & kHighBits;
  return word - (lower >> 2);
}

std::uint64_t LoadWord(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, 8);
  return word;
}

// The last eight bytes of a key of at least eight: they overlap the whole
// words before them, which changes neither a hash nor a comparison, and
// spares a byte loop over the rest.
std::uint64_t LoadLastWord(std::string_view key) {
  return LoadWord(key.data() + key.size() - 8);
}

// A key of fewer than eight bytes, zero-padded.
std::uint64_t LoadShort(std::string_view key) {
  std::uint64_t word = 0;
  for (std::size_t i = key.size(); i > 0; --i)
    word = word << 8 | static_cast<unsigned char>(key[i - 1]);
  return word;
}

std::uint64_t Mix(std::uint64_t hash, std::uint64_t word) {
  return (hash ^ word) * 0xFF51AFD7ED558CCDull;
}

// A multiply carries each bit only upwards, so after Mix a word's high
// bytes have reached only the hash's high bits, and the last byte of a key
// of eight or more (the last digit of FIDO.TALK120) none of the low bits
// that pick a slot: a hub's numbered tags piled into a few runs of slots,
// each look-up walking dozens. This finish, MurmurHash3's, folds the high
// half down before each multiply, so that every bit of the state reaches
// every bit of the result.
std::uint64_t Finish(std::uint64_t hash) {
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDull;
  hash ^= hash >> 33;
  hash *= 0xC4CEB9FE1A85EC53ull;
  return hash ^ (hash >> 33);
}

std::uint32_t FoldedHash(std::string_view key) {
  std::uint64_t hash = 0x9E3779B97F4A7C15ull ^ key.size();
  if (key.size() < 8) {
    hash = Mix(hash, FoldWord(LoadShort(key)));
  } else {
    for (std::size_t i = 0; key.size() - i > 8; i += 8)
      hash = Mix(hash, FoldWord(LoadWord(key.data() + i)));
    hash = Mix(hash, FoldWord(LoadLastWord(key)));
  }
  return static_cast<std::uint32_t>(Finish(hash));
}

// The value, the key's size and the attached text's size.
constexpr std::size_t kEntryHeader = 12;

std::uint32_t LoadUint32(const char* bytes) {
  std::uint32_t value;
  std::memcpy(&value, bytes, 4);
  return value;
}

// The bytes of the entry that starts at `at`.
std::string_view EntryKey(const std::string& text, std::size_t at) {
  return std::string_view(text).substr(at + kEntryHeader,
                                       LoadUint32(text.data() + at + 4));
}

// The text attached to the entry that starts at `at`.
std::string_view EntryAttached(const std::string& text, std::size_t at) {
  return std::string_view(text).substr(
      at + kEntryHeader + LoadUint32(text.data() + at + 4),
      LoadUint32(text.data() + at + 8));
}

// `stored` is folded already; only the other side needs folding.
bool EqualsFolded(std::string_view stored, std::string_view key) {
  if (stored.size() != key.size()) return false;
  if (key.size() < 8) return LoadShort(stored) == FoldWord(LoadShort(key));
  for (std::size_t i = 0; key.size() - i > 8; i += 8)
    if (LoadWord(stored.data() + i) != FoldWord(LoadWord(key.data() + i)))
      return false;
  return LoadLastWord(stored) == FoldWord(LoadLastWord(key));
}

}  // namespace

std::size_t FoldedIndex::SlotOf(std::string_view key,
                                std::uint32_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t s = hash & mask;; s = (s + 1) & mask) {
    const Slot& slot = slots_[s];
    if (slot.entry == 0) return s;
    if (slot.hash != hash) continue;
    if (EqualsFolded(EntryKey(text_, 8 * std::size_t{slot.entry - 1}), key))
      return s;
  }
}

void FoldedIndex::Reserve(std::size_t keys, std::size_t bytes) {
  // Each key's header and its padding take at most 19 bytes.
  text_.reserve(bytes + (kEntryHeader + 7) * keys);
  std::size_t size = kFirstSize;
  while (size < 2 * keys) size *= 2;
  if (size > slots_.size()) Rehash(size);
}

void FoldedIndex::Rehash(std::size_t size) {
  std::vector<Slot> old(size, Slot{});
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.entry == 0) continue;
    std::size_t s = slot.hash & mask;
    while (slots_[s].entry != 0) s = (s + 1) & mask;
    slots_[s] = slot;
  }
}

FoldedIndex::HashedKey FoldedIndex::Hash(std::string_view key) {
  return {key, FoldedHash(key)};
}

bool FoldedIndex::Insert(std::string_view key, std::uint32_t value,
                         std::string_view attached) {
  return Insert(Hash(key), value, attached);
}

bool FoldedIndex::Insert(const HashedKey& hashed, std::uint32_t value,
                         std::string_view attached) {
  if (2 * (keys_ + 1) > slots_.size())
    Rehash(slots_.empty() ? kFirstSize : 2 * slots_.size());
  const std::string_view key = hashed.key;
  const std::uint32_t hash = hashed.hash;
  Slot& slot = slots_[SlotOf(key, hash)];
  if (slot.entry != 0) return false;
  const std::size_t at = text_.size();
  const auto size = static_cast<std::uint32_t>(key.size());
  const auto attachedSize = static_cast<std::uint32_t>(attached.size());
  text_.resize(at + ((kEntryHeader + key.size() + attached.size() + 7) &
                     ~std::size_t{7}));
  std::memcpy(text_.data() + at, &value, 4);
  std::memcpy(text_.data() + at + 4, &size, 4);
  std::memcpy(text_.data() + at + 8, &attachedSize, 4);
  // An empty view may carry no address, which memcpy must not be given.
  if (!attached.empty())
    std::memcpy(text_.data() + at + kEntryHeader + key.size(), attached.data(),
                attached.size());
  char* to = text_.data() + at + kEntryHeader;
  if (key.size() < 8) {
    for (std::size_t i = 0; i < key.size(); ++i)
      to[i] = sys_utils::UpperAscii(key[i]);
  } else {
    for (std::size_t i = 0; key.size() - i > 8; i += 8) {
      const std::uint64_t word = FoldWord(LoadWord(key.data() + i));
      std::memcpy(to + i, &word, 8);
    }
    const std::uint64_t last = FoldWord(LoadLastWord(key));
    std::memcpy(to + key.size() - 8, &last, 8);
  }
  ++keys_;
  slot = {hash, static_cast<std::uint32_t>(at / 8 + 1)};
  return true;
}

std::uint32_t FoldedIndex::Find(std::string_view key) const {
  return Find(Hash(key));
}

std::uint32_t FoldedIndex::Find(const HashedKey& key) const {
  if (slots_.empty()) return kNotFound;
  const Slot& slot = slots_[SlotOf(key.key, key.hash)];
  if (slot.entry == 0) return kNotFound;
  return LoadUint32(text_.data() + 8 * std::size_t{slot.entry - 1});
}

std::string_view FoldedIndex::AttachedTo(std::string_view key) const {
  return AttachedTo(Hash(key));
}

std::string_view FoldedIndex::AttachedTo(const HashedKey& key) const {
  if (slots_.empty()) return {};
  const Slot& slot = slots_[SlotOf(key.key, key.hash)];
  if (slot.entry == 0) return {};
  return EntryAttached(text_, 8 * std::size_t{slot.entry - 1});
}

void FoldedIndex::Prefetch(std::string_view key) const { Prefetch(Hash(key)); }

void FoldedIndex::Prefetch(const HashedKey& key) const {
  if (slots_.empty()) return;
#if defined(__GNUC__)
  __builtin_prefetch(&slots_[key.hash & (slots_.size() - 1)]);
#endif
}

void FoldedIndex::PrefetchEntry(const HashedKey& key) const {
  if (slots_.empty()) return;
#if defined(__GNUC__)
  const Slot& slot = slots_[key.hash & (slots_.size() - 1)];
  // A slot of another key sends the look-up on to the next ones, whose
  // entries are not guessed at.
  if (slot.entry == 0 || slot.hash != key.hash) return;
  const std::size_t at = 8 * std::size_t{slot.entry - 1};
  __builtin_prefetch(text_.data() + at);
  // The attached text may run on into the next line of the cache.
  if (text_.size() - at > 64) __builtin_prefetch(text_.data() + at + 64);
#endif
}

void FoldedIndex::Clear() {
  std::string().swap(text_);
  keys_ = 0;
  std::vector<Slot>().swap(slots_);
}

std::size_t ProbesOf(const FoldedIndex& index, std::string_view key) {
  if (index.slots_.empty()) return 0;
  const std::uint32_t hash = FoldedHash(key);
  const std::size_t mask = index.slots_.size() - 1;
  return ((index.SlotOf(key, hash) - (hash & mask)) & mask) + 1;
}

}  // namespace folded_index
