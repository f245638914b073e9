// What tells the three plug-ins apart, written once: each program's banner,
// the stem of its parameter file and marker, the file it edits, and the
// names of its temporary file and backups. Each main program selects its
// row; the kernel, the passes and orvrun read the same row, so that a name
// can never drift apart between the plug-in that makes a file and the code
// that looks for it.
#ifndef ORVANE_KERNEL_PLUGINS_H
#define ORVANE_KERNEL_PLUGINS_H

#include <string>
#include <string_view>

namespace plugins {

// The keys of the parameter file, as the host writes them and in the order
// the kernel reads them.
inline constexpr const char* kParameterKeys[] = {
    "Edit1",  "Edit2",  "Edit3",  "Edit4",  "Radio",
    "Check1", "Check2", "Check3", "Check4", "SquishPath"};

// A backup's suffix is one character of this alphabet, or none: 36
// positions, the last of which lies past its 35 characters.
inline constexpr char kBackupAlphabet[] = "1234567890_abcdefghijklmnopstuvwxyz";
inline constexpr int kBackupPositions = 36;

struct Plugin {
  const char* name;          // the program: "blurbo"
  const char* banner;        // its first console line
  const char* stem;          // "Blurbor": Blurbor.dat and Blurbor.End
  const char* editedKey;     // the parameter that names the file it edits
  const char* editedWhat;    // that file in words: "configuration"
  const char* editedOption;  // orvrun's option for that file: "--config"
  const char* tempName;      // its temporary file, beside the edited one
  const char* backupStem;    // its backups: this, a suffix, then ".bak"
};

inline constexpr Plugin kTable[] = {
    {"blurbo", "Blurbosmith v1.0 for Orvane", "Blurbor", "SquishPath",
     "configuration", "--config", "squish_.cfg.tmp", "squish.cfg.areas"},
    {"pmovion", "Movionsmith v1.1 for Orvane", "Movionr", "SquishPath",
     "configuration", "--config", "squish_.cfg.tmp", "squish.cfg."},
    {"sweepo", "Sweeposmith Plug v1.1 for Orvane", "Sweepor", "Edit1",
     "include file", "--include", "golded.inc.tmp.x3", "goldarea.inc. "},
};
inline constexpr const Plugin& kBlurbo = kTable[0];
inline constexpr const Plugin& kPmovion = kTable[1];
inline constexpr const Plugin& kSweepo = kTable[2];

// The row of the program named `name`; nullptr for any other name.
const Plugin* Find(std::string_view name);

// The suffix at position 1 to 36 of the backup alphabet; position 36, and
// any position outside 1 to 35, gives the empty text.
std::string BackupSuffixAt(int position);

// The plug-in's backup name with the suffix at `position`, without a
// directory: "squish.cfg.7.bak", or "squish.cfg..bak" for position 36.
std::string BackupNameAt(const Plugin& plugin, int position);

// The position of `name` among the plug-in's backup names, 1 to 36; 0 when
// it is none of them.
int BackupPosition(const Plugin& plugin, std::string_view name);

}  // namespace plugins

#endif  // ORVANE_KERNEL_PLUGINS_H
