// Squish message bases: where the four files of an area's base stand, in
// whatever letter case, and how they take a new name without ever being
// out of reach of the configuration that names them.
#ifndef ORVANE_PMOVION_MESSAGE_BASE_H
#define ORVANE_PMOVION_MESSAGE_BASE_H

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pmovion::message_base {

// The four extensions of a base, in the order they are moved.
extern const char* const kExtensions[4];

// The one name rule for every comparison of base paths, on every system:
// ASCII letters in one case and both separators alike, so that a node's
// configuration means the same wherever it is carried.
std::string FoldedName(const std::string& path);

// The base paths a configuration's echo area lines name, under FoldedName,
// each as often as lines name it. One block of text and a sorted index: a
// hub's configuration names hundreds of thousands of paths, and a map node
// per path cost more memory than the paths themselves.
class NamedPaths {
 public:
  // Adds one line's path; Count sees it after the next Seal.
  void Add(const std::string& path);
  void Seal();
  // The number of lines that name the path, in any case and with either
  // separator.
  std::size_t Count(const std::string& path) const;

 private:
  std::string text_;  // the folded paths, one after another
  struct Span {
    std::size_t at;
    std::size_t size;
  };
  std::vector<Span> spans_;  // sorted by their text once sealed
};

// True when a base name made from an area tag is a plain name inside the
// base's directory on POSIX and Windows alike: no separator, drive colon,
// control byte or character Windows forbids, not "." or "..", and not a
// Windows device name (CON, PRN, AUX, NUL, COM0-COM9, LPT0-LPT9 and the
// ports with the superscripts one to three, CONIN$, CONOUT$), with an
// extension or without.
bool IsSafeBaseName(const std::string& name);

// The directories looked at so far, each listed once, by directory part.
// A listing keeps only the names that end in a base's extension (in any
// case), sorted by FoldedName: a hub's base directory holds hundreds of
// thousands of files, and a map node per name cost more memory than the
// rest of the run together.
struct Listing {
  int error = 0;                   // why it could not be listed; 0 when it was
  bool missing = false;            // no directory stands under the name
  std::vector<std::string> names;  // as they stand on disk
};
using Directories = std::unordered_map<std::string, Listing>;

// One file of a base. Its two paths are made from the base's when needed
// (OldPath, NewPath), not kept: a hub moves hundreds of thousands of files
// in one run.
struct FileMove {
  std::string name;     // as it stands on disk, extension included
  bool linked = false;  // the new name came as a second link; else a move
};

// The files of one base that take a new name, in extension order.
struct BaseMove {
  std::string oldBase;
  std::string newBase;
  std::vector<FileMove> files;
};

// The file's path now: the old base's directory and the file's name.
std::string OldPath(const BaseMove& move, const FileMove& file);

// The path it takes: the new base and the file's extension, in the case
// the file has it.
std::string NewPath(const BaseMove& move, const FileMove& file);

// The file of `move` that the two paths name, when they are its old and
// new path; false when they are not, which no journal of ours holds.
bool FileOfPaths(const BaseMove& move, const std::string& from,
                 const std::string& to, FileMove* file);

// What PlanBaseMove found.
enum class Found {
  kReady,         // the base may move: `move` holds its files (maybe none)
  kTargetTaken,   // a file of the new base stands already
  kCaseClash,     // two files of one base differ only in letter case
  kUnsearchable,  // a directory could not be listed
  kNoDirectory,   // the old base's directory does not exist
  kNoBases,       // it holds no file of any base at all
  kUnmovable,     // a file of the base may not move or lose its old name
                  // now: it has the read-only attribute, or another program
                  // holds it open without delete sharing (Windows)
};

// Finds the files of `oldBase` in any letter case and makes sure none of
// `newBase` stands, also in any case; each new name keeps the case of the
// old file's extension. Touches no file. A directory that is missing, or
// holds no base of any area, is not taken for one whose base is not made
// yet: it is as likely a disk or share that is not mounted, or a relative
// path read from another directory, and a new name there would point the
// area at nothing. A file that could take its new name but never lose its
// old one would leave the journal to fail every later run, so the whole
// base stays.
Found PlanBaseMove(Directories& directories, const std::string& oldBase,
                   const std::string& newBase, BaseMove* move);

// What RenameMessageBase did.
enum class Renamed {
  kRenamed,     // every file of the move has its new name
  kNotRenamed,  // a name could not be given; the base is as it was
  kSplit,       // and not every file could be put back: the failure is
                // in the slot, unchecked
};

// Gives every file of the move its new name: a second link where the file
// system has them, so that the old name stays until the configuration no
// longer needs it; a move where it has not. A refused name takes back what
// was done for this base.
Renamed RenameMessageBase(BaseMove& move);

// Takes a move back, newest file first: a second link goes, a moved file
// returns. False, with the failure in the slot, unchecked, when a file
// could not be put back.
bool TakeBack(const BaseMove& move);

// Removes the old names that stayed as second links, now that the
// configuration names the new ones. False, with the failure in the slot,
// unchecked, when one could not be removed.
bool DropOldNames(const BaseMove& move);

// Makes the directory entries of every directory the moves touched
// durable. 0, or the error number of the first that could not be; the
// others are still tried.
int SyncDirectories(const std::vector<BaseMove>& moves);

}  // namespace pmovion::message_base

#endif  // ORVANE_PMOVION_MESSAGE_BASE_H
