// The command line of orvrun: which plug-in, its parameters under the names
// of what they mean, and how the run is to be handed over.
#ifndef ORVANE_ORVRUN_OPTIONS_H
#define ORVANE_ORVRUN_OPTIONS_H

#include <string>
#include <utility>
#include <vector>

namespace orvrun {

// What tells one plug-in from another on the host's side of the hand-off.
struct PluginInfo {
  const char* name;         // "blurbo"
  const char* stem;         // "Blurbor": Blurbor.dat and Blurbor.End
  const char* editedKey;    // the parameter naming the file it edits
  const char* editedWhat;   // "configuration" or "include file"
  const char* backupStem;   // its backups: stem, one character or none, ".bak"
  const char* tempName;     // its temporary file beside the edited one
};

// The plug-in of that name; nullptr for any other name.
const PluginInfo* FindPlugin(const std::string& name);

// Where the plug-in's standard input comes from.
enum class Input {
  kNone,      // nothing: no pause, or the pause answered at once
  kUser,      // this process's: the user answers the pause
};

struct Invocation {
  const PluginInfo* plugin = nullptr;
  // The parameter file's lines, keys as the plug-in spells them, values as
  // given; paths still as the running system writes them.
  std::vector<std::pair<std::string, std::string>> params;
  std::vector<std::string> pathKeys;  // the keys whose values are paths
  std::string list;          // --list: the description list to copy in
  std::string workdir;       // --workdir; empty: the current directory
  std::string pluginPath;    // --plugin; empty: beside orvrun
  Input input = Input::kNone;
  bool keep = false;         // --keep: leave the hand-off's files
  bool dryRun = false;
  bool undo = false;
  bool help = false;
  bool version = false;
};

// Reads the arguments after the program's name. False, with a message in
// *error (no "orvrun: " before it), for an unknown plug-in or option, a
// missing or refused value, or options that do not go together.
bool ParseArguments(const std::vector<std::string>& args, Invocation* out,
                    std::string* error);

// The value a key has in the invocation; empty when it has none.
std::string ParamValue(const Invocation& invocation, const std::string& key);

// Why a value could not reach the plug-in as it is, or empty when it can:
// the parameter file cuts a value at 255 characters and trims blanks at
// both ends, and a line break would end it.
std::string RefusedValue(const std::string& value);

// The first line of the help, and the whole help.
std::string UsageLine();
std::string HelpText(const std::string& version);

}  // namespace orvrun

#endif  // ORVANE_ORVRUN_OPTIONS_H
