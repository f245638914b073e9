// What the fuzz targets share: the check that stops a run on a broken
// property, the split of an input into lines, and the plain byte rules
// (blank, upper case, trim, first word) that the reference versions of the
// text rules are written with.
//
// The reference rules here are written the plain way, a byte at a time,
// and never call the kernel's helpers: a target compares the kernel with
// them, not with itself.
#ifndef ORVANE_FUZZ_FUZZ_UTIL_H
#define ORVANE_FUZZ_FUZZ_UTIL_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// Stops the run when a property does not hold, naming it, so that
// libFuzzer reports the input as a crash and keeps it.
inline void Require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "broken property: %s\n", property);
  std::abort();
}

// The input as bytes.
inline std::string_view Bytes(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The text cut at every LF, the LFs dropped; a text without LF is one line,
// and an empty text none.
inline std::vector<std::string> SplitAtLf(std::string_view text) {
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t lf = text.find('\n', start);
    lines.emplace_back(text.substr(start, lf - start));
    if (lf == std::string_view::npos) return lines;
    start = lf + 1;
  }
}

// A blank: any byte of code 32 or below, taken as unsigned.
inline bool Blank(char c) { return static_cast<unsigned char>(c) <= 32; }

// A copy with a to z made A to Z; every other byte as it is.
inline std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return upper;
}

// The text without its blanks at either end.
inline std::string TrimRef(std::string_view text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && Blank(text[first])) ++first;
  while (last > first && Blank(text[last - 1])) --last;
  return std::string(text.substr(first, last - first));
}

// Where the word that starts at or after `from` begins (its blanks
// skipped) and ends.
struct Word {
  std::size_t start;
  std::size_t end;
};
inline Word WordAt(std::string_view text, std::size_t from) {
  Word w{from, from};
  while (w.start < text.size() && Blank(text[w.start])) ++w.start;
  w.end = w.start;
  while (w.end < text.size() && !Blank(text[w.end])) ++w.end;
  return w;
}

// The first word of the text, its leading blanks skipped.
inline std::string FirstWordRef(std::string_view text) {
  const Word w = WordAt(text, 0);
  return std::string(text.substr(w.start, w.end - w.start));
}

}  // namespace fuzz

#endif  // ORVANE_FUZZ_FUZZ_UTIL_H
