// The include cleaning pass of Sweeposmith: every AREADEF line of the GoldED
// area include file whose area the Squish configuration does not define is
// removed, every other line is copied trimmed, and the include file is
// replaced through a temporary copy, keeping the previous file as a backup.
#ifndef ORVANE_SWEEPO_INCLUDE_PASS_H
#define ORVANE_SWEEPO_INCLUDE_PASS_H

#include <cstdint>
#include <string>
#include <string_view>

#include "kernel/folded_index.h"
#include "kernel/orvKernel.h"
#include "kernel/safe_edit.h"
#include "kernel/textio.h"

namespace sweepo {

// True when the Squish configuration line, untrimmed, begins with one of
// ECHOAREA, NETAREA, BADAREA, DUPEAREA, NETMAILINBOUND, NETMAILOUTBOUND,
// NETMAILAREA or LOCALAREA in any case of a-z; a longer first word
// (EchoAreas) counts too.
bool DefinesArea(std::string_view line);

// True when the configuration line takes areas from another file: its
// first word, from the line's first character, is INCLUDE or AREASBBS in
// any case of a-z.
bool NamesAnotherFile(std::string_view line);

// The area name of an area line, a-z folded: its second word (the first
// word and the blanks after it skipped, up to the next blank; empty when
// nothing follows).
std::string AreaName(std::string_view line);

// True when the trimmed include line begins with AREADEF in any case of a-z
// (AREADEFS too).
bool IsAreaDefLine(std::string_view trimmed);

// The trimmed AREADEF line from its ninth character on: the keyword and the
// one character after it dropped; empty for eight characters or fewer.
std::string_view AreaDefTail(std::string_view trimmed);

// The first word of an AREADEF tail, upper-cased; empty when there is none.
std::string AreaDefName(std::string_view tail);

// The same, into `name`, whose memory a pass keeps from line to line.
void AreaDefNameInto(std::string_view tail, std::string& name);

// "Deleted/Total: D/T", D being total minus kept as signed numbers, so
// that counters that wrapped apart can give a negative D.
std::string SummaryLine(std::uint16_t total, std::uint16_t kept);

// One run of sweepo: its two files, what it read of the configuration and
// what it counted.
struct Sweep {
  textio::TextFile config;          // the tosser's configuration, only read
  safe_edit::Edit include;          // the GoldED area include file and its copy
  std::string backupPath;           // settled once the include file is locked
  folded_index::FoldedIndex areas;  // the configuration's area names, a-z
                                    // folded, the empty name too
  std::uint16_t total = 0;          // AREADEF lines met, modulo 65536
  std::uint16_t kept = 0;           // AREADEF lines found and written
};

// Opens the Squish configuration (SquishPath) for reading and the include
// file (Edit1) for a safe edit, sets the counters to 0 and reads the
// configuration's area names (ReadSquishAreas). Does not return, but
// through FinishPlugin, with "01" when the configuration cannot be opened,
// is empty-named or is the temporary file, which the pass would remove;
// and with "04" when the include file cannot be opened or must be left
// alone, or the configuration takes areas from another file. Then settles
// the backup name: the error exit when every name is taken.
void OpenInputs(Sweep& sweep, const orvKernel::Params& params);

// Reads the open Squish configuration to its end and keeps the area name of
// every area line, the empty name too. A read failure is the error exit,
// and a line that names another file FinishPlugin("04"), both before the
// include file is touched.
void ReadSquishAreas(Sweep& sweep);

// Cleans the open include file into the temporary file, prints one
// "Processing " line per AREADEF line, and puts the cleaned file under
// Edit1 with the previous one kept as backup. Every failure ends the
// process with the error exit.
void CleanIncludeFile(Sweep& sweep);

// True when the Squish configuration has an area line whose area name
// equals `name`, a-z folded: a look-up among the names ReadSquishAreas
// kept.
bool FindSquishArea(const Sweep& sweep, std::string_view name);

// The own work of the run after its parameters are read: OpenInputs,
// CleanIncludeFile, the pause with the summary when Check1 is set, the
// unchecked close of the Squish configuration, and FinishPlugin("00").
[[noreturn]] void RunSweep();

}  // namespace sweepo

#endif  // ORVANE_SWEEPO_INCLUDE_PASS_H
