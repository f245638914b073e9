// The command line of orvrun.
#include "orvrun/options.h"

#include <cstring>

#include "kernel/sys_utils.h"

namespace orvrun {
namespace {

constexpr std::size_t kValueLimit = 255;

enum class Kind {
  kPath,     // a file: its key gets the path
  kFlag,     // its key gets TRUE
  kChar,     // --dot: Check1 TRUE and the character in Edit1
  kList,     // --list: copied in as blurbor.dsc
  kSummary,  // sweepo's summary: the pause, answered at once
  kPause,    // the pause, answered by the user
};

struct Option {
  const char* plugin;  // nullptr: every plug-in
  const char* name;
  const char* key;
  Kind kind;
  const char* help;
};

const Option kOptions[] = {
    {"blurbo", "--config", "SquishPath", Kind::kPath,
     "the Squish configuration to describe"},
    {"blurbo", "--list", "", Kind::kList,
     "the description list, copied in as blurbor.dsc"},
    {"blurbo", "--replace", "Check1", Kind::kFlag,
     "replace descriptions the areas have already"},
    {"blurbo", "--tag-as-description", "Check2", Kind::kFlag,
     "use the tag where the list has no description"},
    {"pmovion", "--config", "SquishPath", Kind::kPath,
     "the Squish configuration whose bases are renamed"},
    {"pmovion", "--all-areas", "Check3", Kind::kFlag,
     "rename every echo area's base, not only AUTO ones"},
    {"pmovion", "--dot", "Check1", Kind::kChar,
     "put CHAR for every dot of a tag (Check1=TRUE, Edit1=CHAR)"},
    {"pmovion", "--pause", "Check2", Kind::kPause,
     "pause at the end for Enter"},
    {"sweepo", "--config", "SquishPath", Kind::kPath,
     "the Squish configuration, only read"},
    {"sweepo", "--include", "Edit1", Kind::kPath,
     "the GoldED area include file to clean"},
    {"sweepo", "--summary", "Check1", Kind::kSummary,
     "print Deleted/Total (the pause is answered at once)"},
    {"sweepo", "--pause", "Check1", Kind::kPause,
     "print Deleted/Total and pause for Enter"},
};

bool TakesValue(Kind kind) {
  return kind == Kind::kPath || kind == Kind::kChar || kind == Kind::kList;
}

// The key as the plug-ins spell it, matched in any case of a-z; empty
// for none of the ten.
std::string CanonicalKey(const std::string& key) {
  for (const char* known : plugins::kParameterKeys)
    if (sys_utils::UpperCase(key) == sys_utils::UpperCase(known)) return known;
  return "";
}

bool SetParam(Invocation* out, const std::string& key, const std::string& value,
              const std::string& from, std::string* error) {
  for (const auto& [k, v] : out->params) {
    if (k == key) {
      *error = from + " sets " + key + ", which another option sets already";
      return false;
    }
  }
  out->params.emplace_back(key, value);
  out->givenBy[key] = from;
  return true;
}

const Option* FindOption(const PluginInfo& plugin, const std::string& name) {
  for (const Option& option : kOptions)
    if (name == option.name && (option.plugin == nullptr ||
                                std::strcmp(option.plugin, plugin.name) == 0))
      return &option;
  return nullptr;
}

}  // namespace

const PluginInfo* FindPlugin(const std::string& name) {
  return plugins::Find(name);
}

std::string OptionFor(const Invocation& invocation, const std::string& key) {
  auto it = invocation.givenBy.find(key);
  return it == invocation.givenBy.end() ? key : it->second;
}

std::string RefusedValue(const std::string& value) {
  if (value.size() > kValueLimit)
    return "is longer than " + std::to_string(kValueLimit) + " characters";
  if (value.find_first_of("\r\n") != std::string::npos)
    return "holds a line break";
  if (!value.empty() &&
      (sys_utils::IsBlank(value.front()) || sys_utils::IsBlank(value.back())))
    return "begins or ends with a blank, which the plug-in would trim";
  return "";
}

std::string ParamValue(const Invocation& invocation, const std::string& key) {
  for (const auto& [k, v] : invocation.params)
    if (k == key) return v;
  return "";
}

bool ParseArguments(const std::vector<std::string>& args, Invocation* out,
                    std::string* error) {
  *out = Invocation();
  std::size_t i = 0;
  // Help and version answer before anything else is looked at.
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (arg == "--help" || arg == "-h") {
      out->help = true;
      return true;
    }
    if (arg == "--version") {
      out->version = true;
      return true;
    }
  }
  if (args.empty()) {
    *error = "no plug-in named";
    return false;
  }
  out->plugin = FindPlugin(args[0]);
  if (out->plugin == nullptr) {
    *error = "unknown plug-in '" + args[0] + "' (blurbo, pmovion or sweepo)";
    return false;
  }
  for (i = 1; i < args.size(); ++i) {
    std::string name = args[i];
    std::string value;
    bool inlineValue = false;
    if (std::size_t eq = name.find('=');
        name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      inlineValue = true;
    }
    const auto takeValue = [&]() {
      if (inlineValue) return true;
      if (i + 1 >= args.size()) {
        *error = name + " needs a value";
        return false;
      }
      value = args[++i];
      return true;
    };
    const auto noValue = [&]() {
      if (!inlineValue) return true;
      *error = name + " takes no value";
      return false;
    };
    if (name == "--workdir" || name == "--plugin") {
      if (!takeValue()) return false;
      (name == "--workdir" ? out->workdir : out->pluginPath) = value;
      continue;
    }
    if (name == "--keep" || name == "--dry-run" || name == "--undo" ||
        name == "--quiet") {
      if (!noValue()) return false;
      (name == "--keep"      ? out->keep
       : name == "--dry-run" ? out->dryRun
       : name == "--quiet"   ? out->quiet
                             : out->undo) = true;
      continue;
    }
    if (name == "--keep-backups") {
      if (!takeValue()) return false;
      const bool digits =
          !value.empty() && value.size() <= 2 &&
          value.find_first_not_of("0123456789") == std::string::npos;
      out->keepBackups = digits ? std::stoi(value) : 0;
      if (out->keepBackups < 1 || out->keepBackups > kMostBackupsKept) {
        *error = "--keep-backups takes a number from 1 to " +
                 std::to_string(kMostBackupsKept);
        return false;
      }
      continue;
    }
    if (name == "--param") {
      if (!takeValue()) return false;
      const std::size_t eq = value.find('=');
      const std::string key =
          CanonicalKey(eq == std::string::npos ? value : value.substr(0, eq));
      if (eq == std::string::npos || key.empty()) {
        *error =
            "--param takes KEY=VALUE, KEY one of Edit1 to Edit4, "
            "Check1 to Check4, Radio and SquishPath";
        return false;
      }
      if (!SetParam(out, key, value.substr(eq + 1), "--param " + key, error))
        return false;
      continue;
    }
    const Option* option = FindOption(*out->plugin, name);
    if (option == nullptr) {
      *error = "unknown option '" + name + "' for " + out->plugin->name;
      return false;
    }
    if (TakesValue(option->kind) ? !takeValue() : !noValue()) return false;
    switch (option->kind) {
      case Kind::kPath:
        if (value.empty()) {
          *error = name + " needs a file";
          return false;
        }
        if (!SetParam(out, option->key, value, name, error)) return false;
        out->pathKeys.push_back(option->key);
        break;
      case Kind::kList:
        if (value.empty()) {
          *error = name + " needs a file";
          return false;
        }
        out->list = value;
        break;
      case Kind::kChar:
        if (value.size() != 1) {
          *error = name + " takes one character";
          return false;
        }
        if (!SetParam(out, "Check1", "TRUE", name, error) ||
            !SetParam(out, "Edit1", value, name, error))
          return false;
        break;
      case Kind::kFlag:
        if (!SetParam(out, option->key, "TRUE", name, error)) return false;
        break;
      case Kind::kSummary:
      case Kind::kPause:
        if (!SetParam(out, option->key, "TRUE", name, error)) return false;
        out->input = option->kind == Kind::kPause ? Input::kUser : Input::kNone;
        break;
    }
  }
  if (out->dryRun && out->undo) {
    *error = "--dry-run and --undo do not go together";
    return false;
  }
  // A pause waits for an answer the user cannot see coming.
  if (out->quiet && out->input == Input::kUser) {
    *error = "--quiet and --pause do not go together";
    return false;
  }
  for (const auto& [key, value] : out->params) {
    // Paths are checked once they are made absolute.
    bool isPath = false;
    for (const std::string& pathKey : out->pathKeys) isPath |= pathKey == key;
    if (isPath) continue;
    if (std::string why = RefusedValue(value); !why.empty()) {
      *error = "the value of " + OptionFor(*out, key) + " " + why;
      return false;
    }
  }
  return true;
}

std::string UsageLine() {
  return "usage: orvrun blurbo|pmovion|sweepo [options]   (orvrun --help)";
}

std::string HelpText(const std::string& version) {
  std::string text =
      "orvrun " + version +
      ": runs an Orvane plug-in from a shell, as Orvane does.\n"
      "\n" +
      UsageLine() +
      "\n"
      "\n"
      "orvrun writes the plug-in's parameter file into the working directory,\n"
      "starts the plug-in there with the argument Exec, passes its console\n"
      "through, reads its completion marker and exit code, says in words what\n"
      "went wrong, and removes the files it put there. Paths are given as "
      "this\n"
      "system writes them, relative ones too.\n";
  const char* current = "";
  for (const Option& option : kOptions) {
    if (std::strcmp(current, option.plugin) != 0) {
      current = option.plugin;
      text += std::string("\n") + current + " options (parameter file key):\n";
    }
    std::string left = std::string("  ") + option.name;
    if (option.kind == Kind::kPath || option.kind == Kind::kList)
      left += " FILE";
    if (option.kind == Kind::kChar) left += " CHAR";
    if (left.size() < 26)
      left.append(26 - left.size(), ' ');
    else
      left += ' ';
    std::string key = option.key;
    if (option.kind == Kind::kChar) key = "Check1, Edit1";
    if (option.kind == Kind::kList) key = "blurbor.dsc";
    text += left + option.help + (key.empty() ? "" : " (" + key + ")") + "\n";
  }
  text +=
      "\nEvery plug-in:\n"
      "  --param KEY=VALUE         any key of the parameter file: Edit1 to "
      "Edit4,\n"
      "                            Check1 to Check4, Radio, SquishPath\n"
      "  --workdir DIR             run the plug-in in DIR (default: here)\n"
      "  --plugin PATH             the plug-in program (default: the one in\n"
      "                            " ORVRUN_PLUGIN_DIR
      " from orvrun's\n"
      "                            directory or, where that is missing, beside "
      "it)\n"
      "  --keep                    leave the parameter file, marker and list "
      "copy\n"
      "  --dry-run                 show what a run would change, change "
      "nothing\n"
      "  --undo                    put back what the last run through orvrun "
      "on\n"
      "                            that file changed\n"
      "  --keep-backups N          before the run, remove the oldest backups "
      "of\n"
      "                            the plug-in's kind beside the file, so that "
      "N\n"
      "                            stand after it (1 to 35)\n"
      "  --quiet                   show the plug-in's console only when the "
      "run\n"
      "                            fails; the summary line still comes\n"
      "  -h, --help                this text\n"
      "  --version                 orvrun's version\n"
      "\n"
      "A value is cut at 255 characters and trimmed by the plug-in, so orvrun\n"
      "refuses one that is longer, has blanks at either end or a line break.\n"
      "While it runs, orvrun locks the parameter file in the working "
      "directory,\n"
      "so two runs there wait for each other. No pause is asked for unless an\n"
      "option asks; a pause changes how a failing run ends. After a completed\n"
      "run, one line on standard error says what changed, names the backup "
      "and\n"
      "the command that takes the run back.\n"
      "\n"
      "Each plug-in keeps the old file under one of 36 backup names beside "
      "it,\n"
      "shared by every file of that directory it edits: "
      "squish.cfg.areas<c>.bak\n"
      "(blurbo), squish.cfg.<c>.bak (pmovion), 'goldarea.inc. <c>.bak' "
      "(sweepo).\n"
      "A run that changes nothing keeps none; when all 36 are taken the run\n"
      "changes nothing and fails, so a nightly job gives --keep-backups.\n"
      "\n"
      "FILES\n"
      "  Blurbor.dat, Movionr.dat, Sweepor.dat   parameter files (working "
      "dir)\n"
      "  Blurbor.End, Movionr.End, Sweepor.End   completion markers\n"
      "  blurbor.dsc                             blurbo's description list\n"
      "  FILE.PLUGIN.undo   beside the edited file: what --undo needs\n"
      "\n"
      "EXIT STATUS\n"
      "  0  the plug-in completed (marker 00); the preview shown; the undo "
      "done\n"
      "  1  the Squish configuration cannot be opened (marker 01)\n"
      "  2  a wrong command line: unknown plug-in or option, a missing value,\n"
      "     or a value that would not reach the plug-in whole\n"
      "  3  the parameter file cannot be opened (marker 03)\n"
      "  4  the edited file was left alone, or sweepo's include file cannot "
      "be\n"
      "     opened (marker 04)\n"
      "  5  blurbo's description list cannot be opened (marker 05)\n"
      "  6  the plug-in failed with no code: a file or console failure (exit "
      "101)\n"
      "  7  the plug-in ended on an I/O error at once, or was killed\n"
      "  8  orvrun could not do its part: the working directory, the lock, "
      "the\n"
      "     plug-in missing, nothing to undo or an undo refused\n"
      "  9  orvrun could not write its output\n"
      "\n"
      "Examples:\n"
      "  orvrun blurbo --config /srv/fido/squish.cfg --list fidonet.na "
      "--replace\n"
      "  orvrun pmovion --config squish.cfg --dot _ --dry-run\n"
      "  orvrun sweepo --config squish.cfg --include golded/goldarea.inc "
      "--summary\n"
      "  orvrun pmovion --config squish.cfg --undo\n"
      "  cd /srv/fido && orvrun sweepo --config squish.cfg \\\n"
      "      --include golded/goldarea.inc --keep-backups 10 --quiet\n";
  return text;
}

}  // namespace orvrun
