// Fuzzes the integer syntax of parameter values (cfgfile::ParseInteger)
// against a reference written with strtoll and strtoull and explicit range
// checks (integer_reference.h). The whole input is the value's text.
//
// What must hold:
// - both accept the same texts and give the same value; a refused text
//   leaves the value alone;
// - every accepted value reads back the same from its plain decimal form
//   and from its eight-digit hexadecimal pattern after "$" and after "0x".
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_util.h"
#include "fuzz/integer_reference.h"
#include "kernel/cfgfile.h"

namespace {

using fuzz::Require;

std::int32_t Parsed(const std::string& text) {
  std::int32_t value = 0;
  Require(cfgfile::ParseInteger(text, &value), "a written value reads back");
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string text(fuzz::Bytes(data, size));
  constexpr std::int32_t kUntouched = 0x5A5A5A5A;
  std::int32_t got = kUntouched;
  std::int32_t expected = kUntouched;
  const bool valid = cfgfile::ParseInteger(text, &got);
  Require(valid == fuzz::ParseIntegerRef(text, &expected),
          "the same texts are integers");
  Require(got == expected, "the same value, or the value left alone");
  if (!valid) return 0;

  Require(Parsed(std::to_string(got)) == got, "decimal form reads back");
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08" PRIX32, static_cast<std::uint32_t>(got));
  Require(Parsed(std::string("$") + hex) == got, "$ pattern reads back");
  Require(Parsed(std::string("0x") + hex) == got, "0x pattern reads back");
  return 0;
}
