// The keyword file reader.
#include "cfgfile.h"

#include "sys_utils.h"
#include "textio.h"

namespace cfgfile {
namespace {

// The text file's buffer size; a line longer than it is still read whole, as the
// LongLinesCrossTheBuffer test shows with a 10000-byte line.
constexpr std::size_t kKeywordBufferSize = 4096;
constexpr std::size_t kMaxValue = 255;
// Deleted from the working directory on every open, whether or not the keyword file itself opens.
const std::string kStaleTemporary = "!_config_$_tmporary.tmp";

// While isOpen is false every lookup gives an empty string, and so 0 as an integer.
textio::TextFile keywordFile(kKeywordBufferSize);  // the open keyword file
bool isOpen = false;                               // a keyword file is open

// Gives the digit's value, or -1 when the character is not a digit of the base; 99 marks any other
// character, so it fails every base up to 16, and 'f' in base 10 gives 15, which is not below 10,
// so -1.
int DigitValue(char c, int base) {
  int value = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : 99;
  return value < base ? value : -1;
}

// Reads digits[from..] as one number of the base; false when there are no
// digits, a stray character, or more than `maxSignificant` digits after the
// leading zeros, or when the value passes `limit`.
bool ParseDigits(const std::string& text, std::size_t from, int base,
                 std::size_t maxSignificant, std::uint64_t limit,
                 std::uint64_t* value) {
  if (from >= text.size()) return false;
  std::uint64_t result = 0;
  std::size_t significant = 0;
  for (std::size_t i = from; i < text.size(); ++i) {
    int digit = DigitValue(text[i], base);
    if (digit < 0) return false;
    // Leading zeros are not counted, so "$000000000000001" has one significant digit and passes
    // the limit of 8.
    if (result != 0 || digit != 0) ++significant;
    if (significant > maxSignificant) return false;
    result = result * static_cast<std::uint64_t>(base) +
             static_cast<std::uint64_t>(digit);
    // Stopping as soon as the limit is passed keeps the 64-bit result from overflowing, even for
    // the 26 decimal digits of an unlimited digit count.
    if (result > limit) return false;
  }
  *value = result;
  return true;
}

}  // namespace

bool OpenKeywordFile(const std::string& path) {
  // Closing first means a second open replaces the first; CloseKeywordFile does nothing when none
  // is open.
  CloseKeywordFile();
  isOpen = false;
  textio::OpenForReading(keywordFile, path, textio::kUnchecked);
  // The open's failure is read and cleared before the delete, so the delete's failure cannot be
  // taken for the open's, and the ClearFailure afterwards leaves the slot clear either way.
  bool opened = textio::ReadAndClearFailure() == 0;
  isOpen = opened;
  textio::DeleteFile(kStaleTemporary, textio::kUnchecked);
  textio::ClearFailure();
  return opened;
}

void CloseKeywordFile() {
  if (!isOpen) return;
  isOpen = false;
  textio::Close(keywordFile);
}

std::string ReadKeyString(const std::string& key) {
  if (!isOpen) return {};
  const std::string upperKey = sys_utils::UpperCase(key);
  // Every lookup rewinds to the first line, so lookups may repeat and come in any order.
  textio::ReopenAtStart(keywordFile);
  while (!textio::AtEof(keywordFile)) {
    std::string line = sys_utils::Trim(textio::ReadLine(keywordFile));
    // A line must have at least one byte past the key for the separator; with only key and
    // separator the value is empty.
    if (line.size() <= key.size()) continue;
    if (sys_utils::UpperCase(line.substr(0, key.size())) != upperKey) continue;
    // The one character after the key is the separator, whatever it is.
    return sys_utils::Trim(line.substr(key.size() + 1, kMaxValue));
  }
  return {};
}

std::int32_t ReadKeyInteger(const std::string& key) {
  std::int32_t value = 0;
  // ParseInteger leaves value alone when it fails, but the ternary gives 0 for a missing or
  // invalid value in any case.
  return ParseInteger(ReadKeyString(key), &value) ? value : 0;
}

bool ParseInteger(const std::string& text, std::int32_t* value) {
  constexpr std::uint64_t kMaxPositive = 2147483647u;
  std::uint64_t magnitude = 0;
  if (text.empty()) return false;
  if (text[0] == '-' || text[0] == '+') {
    bool negative = text[0] == '-';
    // The negative limit is one higher, so "-2147483648" reads; negating in 64 bits keeps 2^31
    // from overflowing before the cast. A prefix after a sign fails, since '$' or 'x' is no
    // decimal digit.
    if (!ParseDigits(text, 1, 10, SIZE_MAX,
                     negative ? kMaxPositive + 1 : kMaxPositive, &magnitude))
      return false;
    *value =
        negative
            ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
            : static_cast<std::int32_t>(magnitude);
    return true;
  }
  std::size_t hexStart = 0;
  // "0x" alone sets hexStart to 2 with nothing after it, and ParseDigits rejects it for having no
  // digits.
  if (text[0] == '$' || text[0] == 'x' || text[0] == 'X')
    hexStart = 1;
  else if (text.size() >= 2 && text[0] == '0' &&
           (text[1] == 'x' || text[1] == 'X'))
    hexStart = 2;
  if (hexStart != 0) {
    // The cast through uint32 keeps the 32-bit pattern, so "$FFFFFFFF" reads -1 and "$80000000"
    // reads INT32_MIN.
    if (!ParseDigits(text, hexStart, 16, 8, UINT32_MAX, &magnitude))
      return false;
    *value = static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
    return true;
  }
  // Unsigned decimal stops at 2147483647, though hexadecimal can reach the same bit patterns above
  // it.
  if (!ParseDigits(text, 0, 10, SIZE_MAX, kMaxPositive, &magnitude))
    return false;
  *value = static_cast<std::int32_t>(magnitude);
  return true;
}

void DropKeywordFile() {
  // The handle is closed straight through the platform, not through textio::Close, and the reader
  // then gets a fresh TextFile.
  if (keywordFile.handle != platform::kNoHandle)
    platform::Close(keywordFile.handle);
  isOpen = false;
  keywordFile = textio::TextFile(kKeywordBufferSize);
}

}  // namespace cfgfile
