// Text helpers and the file move.
#include "sys_utils.h"

#include "platform.h"

namespace sys_utils {

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = UpperAscii(c);
  return upper;
}

std::string Trim(std::string_view text) { return std::string(TrimView(text)); }

std::string TrimLeft(std::string_view text) {
  // SkipBlanks returns the size for an all-blank text, so substr then yields an empty string
  // instead of throwing.
  return std::string(text.substr(SkipBlanks(text)));
}

bool MoveFileTo(const std::string& existing, const std::string& target) {
  // Any nonzero result of platform::Move becomes false, and the code itself is dropped.
  return platform::Move(existing, target) == 0;
}

}  // namespace sys_utils
