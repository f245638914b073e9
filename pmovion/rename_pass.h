// The area rename pass of Movionsmith: echo areas get message base paths
// named after their tags, their base files take the new names along, and
// the Squish configuration is replaced, all or nothing.
#ifndef ORVANE_PMOVION_RENAME_PASS_H
#define ORVANE_PMOVION_RENAME_PASS_H

#include <string>
#include <vector>

namespace pmovion {

// The fields of a compacted echo area line.
struct AreaFields {
  std::string tag;
  std::string path;       // the message base path, without extension
  std::string remainder;  // everything after the path, its leading blank too
};

// True when the compacted line names an echo area: its first eight
// characters read "ECHOAREA" in any case, its first word is not
// "EchoAreaDefaults", it has a tag and a path, and neither of them runs past
// 255 characters; `area` then holds its fields.
bool ParseAreaLine(const std::string& line, AreaFields* area);

// The base name for an area tag: with Check1 set and Edit1 exactly one
// character, every "." of the tag replaced by it; otherwise the tag.
std::string TagToBaseName(const std::string& tag);

// The new base path of a selected area: the directory part of its path
// followed by TagToBaseName(tag). Empty when the area is not selected (its
// path is not auto-named and Check3 is clear).
std::string NewBasePath(const AreaFields& area);

// True when an area with this tag may move its base to `newPath`: the base
// name made from the tag is a plain name in its directory
// (message_base::IsSafeBaseName), and the path fits the field of the line
// that will name it, at most 254 characters, so that the next run reads
// that line back as an echo area with this path.
bool MayTakePath(const std::string& tag, const std::string& newPath);

// Runs the whole pass over the configuration named by SquishPath. First
// mends what a stopped earlier run left (its journal). Ends the run through
// FinishPlugin("01") when the configuration cannot be opened (or SquishPath
// is empty) and FinishPlugin("04") when the temporary file cannot be
// created; the error exit when every backup name is taken. Any other
// failure is left pending: then the configuration stays and every base is
// back under its old name, unless the failure came after the configuration
// took its new place (making a directory durable, removing an old name),
// when the bases keep the names it gives them.
void RunRenamePass();

// Why an area that a run selects keeps its base and its line.
enum class Kept : unsigned char {
  kUnsafeName,    // the base name made from its tag is no plain name
  kTooLong,       // its new path would not fit the line
  kSharedBase,    // another line names the same base
  kTargetTaken,   // its new path is in use, on disk or in the configuration
  kCaseClash,     // two of its files differ only in letter case
  kUnreadable,    // its directory could not be listed
  kNoDirectory,   // its base directory does not exist
  kNoBases,       // its base directory holds no base at all
  kNameRefused,   // a file of its base could not take the new name
  kJournalTaken,  // a file that is no journal stands under the journal's
                  // name, so no base may move
  kUnmovable,     // a file of its base has the read-only attribute, or
                  // another program holds it open (Windows)
};

// The reason in a few words, for a summary: "directory missing".
const char* KeptText(Kept why);

// A base file that a run gives a new name.
struct FileRename {
  std::string from;
  std::string to;
};

// What a run over the configuration named by SquishPath would do, worked
// out by the run's own steps from the configuration and what stands on
// disk as they are now, with nothing touched and no lock taken.
struct Preview {
  std::vector<std::string> lines;    // the new configuration, line by line
  std::vector<std::string> console;  // the run's line for each selected area
  std::vector<FileRename> renames;   // in the order the run gives them
  std::vector<Kept> kept;            // why each area not renamed keeps its base
  bool mendsFirst = false;           // a stopped run's journal stands beside
                                     // it: a run would mend that first
};

// Fills `preview`; 0, or the error number of a configuration that cannot
// be read (or an empty SquishPath). Leaves the failure slot clear.
int PreviewRenamePass(Preview* preview);

}  // namespace pmovion

#endif  // ORVANE_PMOVION_RENAME_PASS_H
