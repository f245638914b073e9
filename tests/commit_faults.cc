// The shared tables of commit failures and backup draws.
#include "tests/commit_faults.h"

namespace commit_faults {

std::vector<CommitFault> CommitFaults(const std::string& original,
                                      const std::string& temp) {
  const std::string copy = temp + "~";  // a copied backup until it is whole
  using fakefs::Op;
  // clang-format off
  return {
      {"read",                           false, Op::kRead,      original},
      {"write",                          false, Op::kWrite,     temp},
      {"flush",                          false, Op::kSync,      temp},
      {"close of the temporary file",    false, Op::kClose,     temp},
      {"close of the original",          false, Op::kClose,     original},
      {"link",                           false, Op::kLink,      original},
      {"replace",                        false, Op::kReplace,   temp},
      {"copy's create",                  true,  Op::kOpenWrite, copy},
      {"copy's owner",                   true,  Op::kKeepOwner, copy},
      {"copy's read",                    true,  Op::kRead,      original},
      {"copy's write",                   true,  Op::kWrite,     copy},
      {"copy's flush",                   true,  Op::kSync,      copy},
      {"copy's close",                   true,  Op::kClose,     copy},
      {"copy's move to the backup name", true,  Op::kMove,      copy},
      {"replace after a copy",           true,  Op::kReplace,   temp},
  };
  // clang-format on
}

void Inject(const CommitFault& fault, const std::string& temp) {
  fakefs::SetLinksUnsupported(fault.noLinks);
  fakefs::FailOn(fault.op, fault.path, kError, 1);
  if (fault.op == fakefs::Op::kLink)
    fakefs::FailOn(fakefs::Op::kOpenWrite, temp + "~", kError);
}

const std::vector<BackupDraw>& BackupDraws() {
  // clang-format off
  static const std::vector<BackupDraw> kDraws = {
      {{},         {6},       "7"},
      {{"7"},      {6, 6},    "8"},  // position 7 is gone from the draw
      {{"7", "8"}, {6, 6, 6}, "9"},
      {{},         {35},      ""},   // position 36 has no character
      {{""},       {35, 34},  "z"},  // 35 positions left after it
  };
  // clang-format on
  return kDraws;
}

}  // namespace commit_faults
