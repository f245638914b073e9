// The line and path helpers.
#include "line_path.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "sys_utils.h"

namespace line_path {
namespace {

bool IsSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

// The high bit of every byte of the word that is 0, and of no other byte.
std::uint64_t ZeroBytes(std::uint64_t word) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  return ~(((word & kLow7) + kLow7) | word | kLow7);
}

// The high bit of every byte of the word that is a space or a TAB.
std::uint64_t SpaceOrTabBytes(std::uint64_t word) {
  return ZeroBytes(word ^ 0x2020202020202020ull) |
         ZeroBytes(word ^ 0x0909090909090909ull);
}

std::size_t LastSeparator(const std::string& path) {
  return path.find_last_of("\\/");
}

}  // namespace

void CompactBlanks(std::string& line) {
  // In place, and eight bytes at a time where no run of blanks is: every
  // line of a configuration passes through here, and on a hub's
  // configuration a byte-by-byte loop was the larger part of a run's work.
  std::size_t first = 0;
  while (first < line.size() && sys_utils::IsBlank(line[first])) ++first;
  std::size_t last = line.size();
  while (last > first && sys_utils::IsBlank(line[last - 1])) --last;
  char* data = line.data();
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
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kAllBlank = 0x8080808080808080ull;
    for (; last - i >= 8; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, data + i, 8);
      const std::uint64_t blanks = SpaceOrTabBytes(word);
      if (blanks == kAllBlank) {
        // Eight blanks of a run: the last of them stands for it so far.
        out -= afterBlank;
        data[out++] = data[i + 7];
        afterBlank = true;
      } else if ((blanks & (blanks >> 8)) == 0 &&
                 !(afterBlank && (blanks & 0x80) != 0)) {
        // No two blanks together: the eight bytes stay as they are.
        std::memcpy(data + out, &word, 8);
        out += 8;
        afterBlank = (blanks >> 63) != 0;
      } else {
        for (std::size_t k = 0; k < 8; ++k) compactOne(data[i + k]);
      }
    }
  }
  for (; i < last; ++i) compactOne(data[i]);
  line.resize(out);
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

}  // namespace line_path
