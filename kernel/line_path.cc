// The line and path helpers.
#include "line_path.h"

#include "sys_utils.h"

#if defined(__SSE2__)
#include <emmintrin.h>

#include <bit>
#include <cstdint>
#include <cstring>
#endif

namespace line_path {
namespace {

bool IsSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

std::size_t LastSeparator(const std::string& path) {
  return path.find_last_of("\\/");
}

// Compacts the `size` bytes at `from` into `to`, which may be `from` itself
// but must not lie after it; the bytes kept.
std::size_t CompactInto(const char* from, std::size_t size, char* to) {
  // Sixteen bytes at a time where the processor has SSE2 (every x86-64
  // one): every line of a configuration passes through here, and on a
  // hub's configuration a byte-by-byte loop was the larger part of a run's
  // work. The loop below is the rule itself, and finishes the line.
  std::size_t first = 0;
  while (first < size && sys_utils::IsBlank(from[first])) ++first;
  std::size_t last = size;
  while (last > first && sys_utils::IsBlank(from[last - 1])) --last;
  char* data = to;
  std::size_t out = 0;
  bool afterBlank = false;  // the byte last stored is a TAB or a space
  std::size_t i = first;
  // Of a run of TABs and spaces only its last character stays: each one
  // after the first takes the place of the one before it.
  const auto compactOne = [&](char c) {
    const bool blank = IsSpaceOrTab(c);
    out -= afterBlank & blank;
    data[out++] = c;
    afterBlank = blank;
  };
#if defined(__SSE2__)
  // Sixteen bytes at a time, with one bit per byte that is a blank. A
  // blank followed by a blank gives way to it; the block's last blank
  // waits for the next block to decide.
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i tab = _mm_set1_epi8('\t');
  for (; last - i >= 16; i += 16) {
    const __m128i block =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    const unsigned blanks =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
            _mm_cmpeq_epi8(block, space), _mm_cmpeq_epi8(block, tab))));
    out -= afterBlank & (blanks & 1);
    const unsigned dropped = blanks & (blanks >> 1);
    if (dropped == 0) {
      // Never past the bytes read: `out` trails `i`.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(data + out), block);
      out += 16;
    } else {
      // Each half closes up over its dropped bytes, the highest first, and
      // is stored no further on than where it was read.
      alignas(16) char bytes[16];
      _mm_store_si128(reinterpret_cast<__m128i*>(bytes), block);
      for (unsigned half = 0; half < 2; ++half) {
        std::uint64_t word;
        std::memcpy(&word, bytes + std::size_t{8} * half, 8);
        unsigned drops = (dropped >> (8 * half)) & 0xFF;
        std::size_t kept = 8;
        while (drops != 0) {
          const unsigned p =
              31 - static_cast<unsigned>(std::countl_zero(drops));
          const std::uint64_t below = (std::uint64_t{1} << (8 * p)) - 1;
          word = (word & below) | ((word >> 8) & ~below);
          drops &= ~(1u << p);
          --kept;
        }
        std::memcpy(data + out, &word, 8);
        out += kept;
      }
    }
    afterBlank = (blanks >> 15) != 0;
  }
#endif
  for (; i < last; ++i) compactOne(from[i]);
  return out;
}

}  // namespace

void CompactBlanks(std::string& line) {
  line.resize(CompactInto(line.data(), line.size(), line.data()));
}

void CompactBlanks(std::string_view from, std::string& to) {
  // Sized, not cleared: the bytes are all written before they are read.
  to.resize(from.size());
  if (from.empty()) return;
  to.resize(CompactInto(from.data(), from.size(), to.data()));
}

std::string FirstWord(const std::string& text) {
  std::string trimmed = sys_utils::Trim(text);
  std::size_t end = 0;
  while (end < trimmed.size() && !sys_utils::IsBlank(trimmed[end])) ++end;
  trimmed.resize(end);
  return trimmed;
}

std::string ExtractDir(const std::string& path) {
  std::size_t slash = LastSeparator(path);
  if (slash == std::string::npos) return {};
  std::string dir = path.substr(0, slash);
  if (dir.size() == 2) dir += '\\';
  return dir;
}

std::string SiblingPath(const std::string& path, const std::string& name) {
  // A bare file name lies in the current directory, and so do the files
  // made beside it, never in the root of the drive.
  if (LastSeparator(path) == std::string::npos) return name;
  return ExtractDir(path) + "\\" + name;
}

std::string DirectoryPrefix(const std::string& path) {
  const std::size_t slash = LastSeparator(path);
  if (slash != std::string::npos) return path.substr(0, slash + 1);
  const bool drive = path.size() >= 2 && path[1] == ':' &&
                     ((path[0] >= 'A' && path[0] <= 'Z') ||
                      (path[0] >= 'a' && path[0] <= 'z'));
  return drive ? path.substr(0, 2) : std::string();
}

std::string FileName(const std::string& path) {
  const std::size_t slash = LastSeparator(path);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (!dir.empty() && IsSeparator(dir.back())) return dir + name;
  return dir + "\\" + name;
}

}  // namespace line_path
