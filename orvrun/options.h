// The command line of orvrun: which plug-in, its parameters under the names
// of what they mean, and how the run is to be handed over.
#ifndef ORVANE_ORVRUN_OPTIONS_H
#define ORVANE_ORVRUN_OPTIONS_H

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kernel/plugins.h"

namespace orvrun {

using PluginInfo = plugins::Plugin;

// The plug-in of that name; nullptr for any other name.
const PluginInfo* FindPlugin(const std::string& name);

// The most backups --keep-backups may keep: one name of the 36 stays free
// for the run.
constexpr int kMostBackupsKept = 35;

// Where the plug-in's standard input comes from.
enum class Input {
  kNone,  // nothing: no pause, or the pause answered at once
  kUser,  // this process's: the user answers the pause
};

struct Invocation {
  const PluginInfo* plugin = nullptr;
  // The parameter file's lines, keys as the plug-in spells them, values as
  // given; paths still as the running system writes them.
  std::vector<std::pair<std::string, std::string>> params;
  std::vector<std::string> pathKeys;  // the keys whose values are paths
  // For each key given, the option that gave it, as messages name it
  // ("--include", "--param Edit2").
  std::map<std::string, std::string> givenBy;
  std::string list;        // --list: the description list to copy in
  std::string workdir;     // --workdir; empty: the current directory
  std::string pluginPath;  // --plugin; empty: beside orvrun
  Input input = Input::kNone;
  bool keep = false;    // --keep: leave the hand-off's files
  int keepBackups = 0;  // --keep-backups N; 0: remove none
  bool quiet = false;   // --quiet: the console only when the run failed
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

// The option that gave `key` a value, as a message names it: the
// plug-in's own option, "--param KEY", or the key itself when none did.
std::string OptionFor(const Invocation& invocation, const std::string& key);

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
