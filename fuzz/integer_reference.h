// The integer syntax of parameter values, written a second way for the
// fuzz targets: the digits checked by hand, the value read by strtoll or
// strtoull, the ranges checked apart.
#ifndef ORVANE_FUZZ_INTEGER_REFERENCE_H
#define ORVANE_FUZZ_INTEGER_REFERENCE_H

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace fuzz {

// True when the text is one or more bytes, each of `set`.
inline bool AllOf(const std::string& text, const char* set) {
  return !text.empty() && text.find_first_not_of(set) == std::string::npos;
}

// True, with *value set, when the whole text is an integer: a sign and
// decimal digits within the 32-bit signed range; "$", "x", "X", "0x" or
// "0X" and at most 8 significant hexadecimal digits, the 32-bit pattern;
// or bare decimal digits up to 2147483647.
inline bool ParseIntegerRef(const std::string& text, std::int32_t* value) {
  const char* const kDecimal = "0123456789";
  if (text.empty()) return false;
  if (text[0] == '+' || text[0] == '-') {
    if (!AllOf(text.substr(1), kDecimal)) return false;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
    *value = static_cast<std::int32_t>(v);
    return true;
  }
  std::string digits;
  if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) {
    digits = text.substr(2);
  } else if (text[0] == '$' || text[0] == 'x' || text[0] == 'X') {
    digits = text.substr(1);
  } else {
    if (!AllOf(text, kDecimal)) return false;
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
    if (errno == ERANGE || v > INT32_MAX) return false;
    *value = static_cast<std::int32_t>(v);
    return true;
  }
  if (!AllOf(digits, "0123456789abcdefABCDEF")) return false;
  const std::size_t lead = digits.find_first_not_of('0');
  const std::size_t significant =
      lead == std::string::npos ? 0 : digits.size() - lead;
  if (significant > 8) return false;
  const unsigned long long v = std::strtoull(digits.c_str(), nullptr, 16);
  *value = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
  return true;
}

// The value ReadKeyInteger gives for the text: the integer, or 0.
inline std::int32_t IntegerOrZero(const std::string& text) {
  std::int32_t value = 0;
  return ParseIntegerRef(text, &value) ? value : 0;
}

}  // namespace fuzz

#endif  // ORVANE_FUZZ_INTEGER_REFERENCE_H
