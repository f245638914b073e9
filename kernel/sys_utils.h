// Text helpers with exact rules for blanks and letter case, and the file
// move that never replaces an existing file.
//
// A blank is any byte of code 32 or below, compared as unsigned.
#ifndef ORVANE_KERNEL_SYS_UTILS_H
#define ORVANE_KERNEL_SYS_UTILS_H

#include <string>
#include <string_view>

namespace sys_utils {

// True for a byte of code 32 or below.
inline bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

// The byte with a-z turned into A-Z; every other byte unchanged.
inline char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The position of the first byte at or after `from` that is no blank;
// the text's size when there is none. Every pass walks lines with these.
inline std::size_t SkipBlanks(std::string_view text, std::size_t from = 0) {
  while (from < text.size() && IsBlank(text[from])) ++from;
  return from;
}

// The position of the first blank at or after `from`: the end of the word
// that starts there; the text's size when there is none.
inline std::size_t SkipWord(std::string_view text, std::size_t from = 0) {
  while (from < text.size() && !IsBlank(text[from])) ++from;
  return from;
}

// The text without blanks at either end, as a view into it; empty when it
// is all blanks.
inline std::string_view TrimView(std::string_view text) {
  const std::size_t first = SkipBlanks(text);
  std::size_t last = text.size();
  while (last > first && IsBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

// True when `text` begins with `upper` once its a-z are taken as A-Z;
// `upper` is written in capitals already.
inline bool StartsWithFolded(std::string_view text, std::string_view upper) {
  if (text.size() < upper.size()) return false;
  for (std::size_t i = 0; i < upper.size(); ++i)
    if (UpperAscii(text[i]) != upper[i]) return false;
  return true;
}

// A copy with a-z turned into A-Z; every other byte unchanged.
std::string UpperCase(std::string_view text);

// The text without blanks at either end; empty when it is all blanks.
std::string Trim(std::string_view text);

// The text from its first non-blank to its end; empty when all blanks.
std::string TrimLeft(std::string_view text);

// Moves an existing file to a new path: true on success, false when the
// source is missing, the target exists (never replaced) or the system
// refuses. Leaves the failure slot alone.
bool MoveFileTo(const std::string& existing, const std::string& target);

}  // namespace sys_utils

#endif  // ORVANE_KERNEL_SYS_UTILS_H
