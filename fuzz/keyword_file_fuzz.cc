// Fuzzes the keyword file reader (cfgfile) and the text file rules beneath
// it: a parameter file made of the input's bytes is read through
// OpenKeywordFile, ReadKeyString and ReadKeyInteger from the in-memory
// platform, and every lookup must give what a reference reader gives.
//
// Input: a first line (up to the first LF) that is one more key to look
// up, then the parameter file's bytes, any bytes at all. The keys looked
// up are the ten of the plug-ins and that one.
//
// The reference reader follows the rules as they are stated:
// - lines end at LF; every CR is dropped (the one of CR LF and a lone
//   one); a Ctrl-Z where a line would begin ends the file; a last line
//   without a line end is still a line;
// - each line is trimmed (bytes of code 32 or below at both ends); it
//   matches a key when it is longer than the key and begins with it, a-z
//   folded on both sides; the first matching line wins;
// - the value is the at most 255 bytes after the key and the one separator
//   byte, trimmed;
// - an integer value is read by the integer syntax (integer_fuzz.cc holds
//   its reference, with strtoll and strtoull), else it is 0.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_util.h"
#include "fuzz/integer_reference.h"
#include "kernel/cfgfile.h"
#include "kernel/textio.h"
#include "tests/fake_platform.h"

namespace {

using fuzz::Require;

constexpr char kFileName[] = "Blurbor.dat";
constexpr char kCtrlZ = 26;

std::vector<std::string> TextLines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size() && bytes[at] != kCtrlZ) {
    std::string line;
    while (at < bytes.size() && bytes[at] != '\n') {
      if (bytes[at] != '\r') line += bytes[at];
      ++at;
    }
    if (at < bytes.size()) ++at;  // the LF
    lines.push_back(line);
  }
  return lines;
}

std::string ValueOf(const std::vector<std::string>& lines,
                    const std::string& key) {
  for (const std::string& raw : lines) {
    const std::string line = fuzz::TrimRef(raw);
    if (line.size() <= key.size()) continue;
    if (fuzz::Upper(line.substr(0, key.size())) != fuzz::Upper(key)) continue;
    return fuzz::TrimRef(line.substr(key.size() + 1, 255));
  }
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view input = fuzz::Bytes(data, size);
  const std::size_t lf = input.find('\n');
  const std::string extraKey(input.substr(0, lf));
  const std::string_view file =
      lf == std::string_view::npos ? std::string_view() : input.substr(lf + 1);

  fakefs::Reset();
  textio::ClearFailure();
  cfgfile::DropKeywordFile();
  fakefs::SetFile(kFileName, std::string(file));
  Require(cfgfile::OpenKeywordFile(kFileName), "an existing file opens");

  const std::vector<std::string> lines = TextLines(file);
  const std::string keys[] = {"Edit1",  "Edit2",      "Edit3",  "Edit4",
                              "Check1", "Check2",     "Check3", "Check4",
                              "Radio",  "SquishPath", extraKey};
  for (const std::string& key : keys) {
    const std::string expected = ValueOf(lines, key);
    Require(cfgfile::ReadKeyString(key) == expected,
            "a value is the first matching line's");
    Require(cfgfile::ReadKeyInteger(key) == fuzz::IntegerOrZero(expected),
            "an integer value is read by the integer syntax, or is 0");
  }
  cfgfile::CloseKeywordFile();
  Require(textio::ReadAndClearFailure() == 0, "reading leaves no failure");
  return 0;
}
