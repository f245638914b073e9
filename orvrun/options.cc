// The command line of orvrun.
#include "orvrun/options.h"

#include "kernel/sys_utils.h"
#include "orvrun/traits.h"

namespace orvrun {
namespace {

// RefusedValue turns away any value past this length, since the plug-in cuts at 255 characters:
// 255 passes, 256 is refused.
constexpr std::size_t kValueLimit = 255;

// Path, character and list options take an argument; flag, summary and pause options must have
// none, and NoValue refuses an inline "=value" for them.
bool TakesValue(OptionKind kind) {
  return kind == OptionKind::kPath || kind == OptionKind::kChar ||
         kind == OptionKind::kList;
}

// The key as the plug-ins spell it, matched in any case of a-z; empty
// for none of the ten.
std::string CanonicalKey(const std::string& key) {
  // Upper-cases both sides and returns the table's own spelling, so "edit1" and "EDIT1" become one
  // key and SetParam's exact comparison catches them as the same parameter.
  for (const char* known : plugins::kParameterKeys)
    if (sys_utils::UpperCase(key) == sys_utils::UpperCase(known)) return known;
  return "";
}

// Refuses any key already set, whichever option set it first: a character option sets Check1 and
// Edit1, so a --param Edit1=... before or after it fails. givenBy records the setting option for
// OptionFor's messages.
bool SetParam(Invocation* out, const std::string& key, const std::string& value,
              const std::string& from, std::string* error) {
  for (const auto& [k, v] : out->params) {
    if (k == key) {
      *error = from;
      *error += " sets " + key + ", which another option sets already";
      return false;
    }
  }
  out->params.emplace_back(key, value);
  out->givenBy[key] = from;
  return true;
}

const Option* FindOption(const PluginInfo& plugin, const std::string& name) {
  // Exact, case-sensitive match on the whole name, dashes included; nullptr sends ReadPluginOption
  // to its unknown-option message.
  for (const Option& option : TraitsOf(plugin).options)
    if (name == option.name) return &option;
  return nullptr;
}

// Help and version answer before anything else is looked at.
bool AnswersAtOnce(const std::vector<std::string>& args, Invocation* out) {
  // Scans every argument, the plug-in's name included, up to a bare "--", so "orvrun nosuch
  // --help" still shows help; whichever of help or version comes first wins.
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
  return false;
}

// The arguments after the plug-in's name, one option at a time: its name,
// and its value where "--name=value" gives it inline or the next argument
// is taken for it.
struct Arguments {
  const std::vector<std::string>& args;
  // Index of the next argument to read; ParseArguments starts it at 1, past the plug-in's name.
  std::size_t next;
  std::string name;
  std::string value;
  // True when Next found the value inside the argument itself; TakeValue then reads no further
  // argument.
  bool inlineValue;
  // Where TakeValue, NoValue and the option readers write their message.
  std::string* error;

  bool Next() {
    if (next >= args.size()) return false;
    name = args[next++];
    value.clear();
    inlineValue = false;
    // Only arguments starting with "--" are split, at the first '=': "--param=Edit1=a=b" gives
    // name "--param" and value "Edit1=a=b", while "-h=x" stays whole.
    if (std::size_t eq = name.find('=');
        name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      inlineValue = true;
    }
    return true;
  }
  bool TakeValue() {
    if (inlineValue) return true;
    if (next >= args.size()) {
      *error = name + " needs a value";
      return false;
    }
    // The next argument is taken whatever it looks like, so "--workdir --keep" makes "--keep" the
    // directory.
    value = args[next++];
    return true;
  }
  bool NoValue() {
    if (!inlineValue) return true;
    *error = name + " takes no value";
    return false;
  }
};

bool ReadKeepBackups(Arguments& arguments, Invocation* out) {
  const std::string& value = arguments.value;
  // At most two digits keeps std::stoi within range; "0", "00", "100" and "3x" all fall to the
  // same message.
  const bool digits =
      !value.empty() && value.size() <= 2 &&
      value.find_first_not_of("0123456789") == std::string::npos;
  out->keepBackups = digits ? std::stoi(value) : 0;
  if (out->keepBackups >= 1 && out->keepBackups <= kMostBackupsKept)
    return true;
  *arguments.error = "--keep-backups takes a number from 1 to " +
                     std::to_string(kMostBackupsKept);
  return false;
}

bool ReadParam(Arguments& arguments, Invocation* out) {
  const std::string& value = arguments.value;
  // Split at the first '=', so the value may itself hold '=' and may be empty: "edit1=a=b" sets
  // Edit1 to "a=b".
  const std::size_t eq = value.find('=');
  const std::string key =
      CanonicalKey(eq == std::string::npos ? value : value.substr(0, eq));
  if (eq == std::string::npos || key.empty()) {
    *arguments.error =
        "--param takes KEY=VALUE, KEY one of Edit1 to Edit4, "
        "Check1 to Check4, Radio and SquishPath";
    return false;
  }
  return SetParam(out, key, value.substr(eq + 1), "--param " + key,
                  arguments.error);
}

// The options every plug-in takes. *known tells whether the option was
// one of them; false for a wrong value of one.
bool ReadCommonOption(Arguments& arguments, Invocation* out, bool* known) {
  const std::string& name = arguments.name;
  *known = true;
  // A repeated --workdir or --plugin replaces the earlier value; repeated flags below simply stay
  // set.
  if (name == "--workdir" || name == "--plugin") {
    if (!arguments.TakeValue()) return false;
    (name == "--workdir" ? out->workdir : out->pluginPath) = arguments.value;
    return true;
  }
  bool* const flag = name == "--keep"      ? &out->keep
                     : name == "--dry-run" ? &out->dryRun
                     : name == "--quiet"   ? &out->quiet
                     : name == "--undo"    ? &out->undo
                                           : nullptr;
  if (flag != nullptr) {
    if (!arguments.NoValue()) return false;
    *flag = true;
    return true;
  }
  if (name == "--keep-backups")
    return arguments.TakeValue() && ReadKeepBackups(arguments, out);
  if (name == "--param")
    return arguments.TakeValue() && ReadParam(arguments, out);
  *known = false;
  return true;
}

bool ReadPluginOption(Arguments& arguments, Invocation* out) {
  const std::string& name = arguments.name;
  // Bound to arguments.value before TakeValue runs; as a reference it sees the value TakeValue
  // stores.
  const std::string& value = arguments.value;
  std::string* const error = arguments.error;
  const Option* option = FindOption(*out->plugin, name);
  if (option == nullptr) {
    *error = "unknown option '" + name + "' for " + out->plugin->name;
    return false;
  }
  if (TakesValue(option->kind) ? !arguments.TakeValue() : !arguments.NoValue())
    return false;
  switch (option->kind) {
    case OptionKind::kPath:
    case OptionKind::kList:
      // An empty file name reaches here only from an inline "--name=" or an empty next argument.
      if (value.empty()) {
        *error = name + " needs a file";
        return false;
      }
      if (option->kind == OptionKind::kList) {
        // The list is kept apart from params, so neither SetParam's duplicate check nor
        // GoTogether's value check applies; a later list option replaces it.
        out->list = value;
        return true;
      }
      // Recorded as a path key so GoTogether skips its value and HandOverParams checks it once it
      // is absolute.
      out->pathKeys.push_back(option->key);
      return SetParam(out, option->key, value, name, error);
    case OptionKind::kChar:
      // size counts bytes, so a character encoded in several bytes is refused.
      if (value.size() != 1) {
        *error = name + " takes one character";
        return false;
      }
      // Both keys go through SetParam, so either one already set by another option fails the
      // parse.
      return SetParam(out, "Check1", "TRUE", name, error) &&
             SetParam(out, "Edit1", value, name, error);
    case OptionKind::kFlag:
      return SetParam(out, option->key, "TRUE", name, error);
    case OptionKind::kSummary:
    case OptionKind::kPause:
      // The last summary or pause option given decides the input mode; each still sets its own
      // key.
      out->input =
          option->kind == OptionKind::kPause ? Input::kUser : Input::kNone;
      return SetParam(out, option->key, "TRUE", name, error);
  }
  // Reached only for a kind the switch does not list.
  return true;
}

// The options given go together, and every value but a path (checked once
// it is made absolute) reaches the plug-in whole.
bool GoTogether(const Invocation* out, std::string* error) {
  // Checked after every option is read, so the order the options were given in does not matter.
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
    bool isPath = false;
    for (const std::string& pathKey : out->pathKeys) isPath |= pathKey == key;
    if (isPath) continue;
    // Only the first reason found is reported, naming the option that set the key.
    if (std::string why = RefusedValue(value); !why.empty()) {
      *error = "the value of " + OptionFor(*out, key) + " " + why;
      return false;
    }
  }
  return true;
}

// orvrun's help, as it reads: one literal per line of output.
// clang-format off
constexpr const char* kHelpAbout =
    "\n"
    "orvrun writes the plug-in's parameter file into the working directory,\n"
    "starts the plug-in there with the argument Exec, passes its console\n"
    "through, reads its completion marker and exit code, says in words what\n"
    "went wrong, and removes the files it put there. Paths are given as this\n"
    "system writes them, relative ones too.\n";

// ORVRUN_PLUGIN_DIR joins the text by literal concatenation at compile time, so it must be defined
// as a string literal.
constexpr const char* kHelpCommon =
    "\n"
    "Every plug-in:\n"
    "  --param KEY=VALUE         any key of the parameter file: Edit1 to Edit4,\n"
    "                            Check1 to Check4, Radio, SquishPath\n"
    "  --workdir DIR             run the plug-in in DIR (default: here)\n"
    "  --plugin PATH             the plug-in program (default: the one in\n"
    "                            " ORVRUN_PLUGIN_DIR " from orvrun's\n"
    "                            directory or, where that is missing, beside it)\n"
    "  --keep                    leave the parameter file, marker and list copy\n"
    "  --dry-run                 show what a run would change, change nothing\n"
    "  --undo                    put back what the last run through orvrun on\n"
    "                            that file changed\n"
    "  --keep-backups N          before the run, remove the oldest backups of\n"
    "                            the plug-in's kind beside the file, so that N\n"
    "                            stand after it (1 to 35)\n"
    "  --quiet                   show the plug-in's console only when the run\n"
    "                            fails; the summary line still comes\n"
    "  -h, --help                this text\n"
    "  --version                 orvrun's version\n"
    "\n"
    "A value is cut at 255 characters and trimmed by the plug-in, so orvrun\n"
    "refuses one that is longer, has blanks at either end or a line break.\n"
    "While it runs, orvrun locks the parameter file in the working directory,\n"
    "so two runs there wait for each other. No pause is asked for unless an\n"
    "option asks; a pause changes how a failing run ends. After a completed\n"
    "run, one line on standard error says what changed, names the backup and\n"
    "the command that takes the run back.\n"
    "\n"
    "Each plug-in keeps the old file under one of 36 backup names beside it,\n"
    "shared by every file of that directory it edits: squish.cfg.areas<c>.bak\n"
    "(blurbo), squish.cfg.<c>.bak (pmovion), 'goldarea.inc. <c>.bak' (sweepo).\n"
    "A run that changes nothing keeps none; when all 36 are taken the run\n"
    "changes nothing and fails, so a nightly job gives --keep-backups.\n"
    "\n"
    "FILES\n"
    "  Blurbor.dat, Movionr.dat, Sweepor.dat   parameter files (working dir)\n"
    "  Blurbor.End, Movionr.End, Sweepor.End   completion markers\n"
    "  blurbor.dsc                             blurbo's description list\n"
    "  FILE.PLUGIN.undo   beside the edited file: what --undo needs\n"
    "\n"
    "EXIT STATUS\n"
    "  0  the plug-in completed (marker 00); the preview shown; the undo done\n"
    "  1  the Squish configuration cannot be opened (marker 01)\n"
    "  2  a wrong command line: unknown plug-in or option, a missing value,\n"
    "     or a value that would not reach the plug-in whole\n"
    "  3  the parameter file cannot be opened (marker 03)\n"
    "  4  the edited file was left alone, or sweepo's include file cannot be\n"
    "     opened (marker 04)\n"
    "  5  blurbo's description list cannot be opened (marker 05)\n"
    "  6  the plug-in failed with no code: a file or console failure (exit 101)\n"
    "  7  the plug-in ended on an I/O error at once, was killed, or would not\n"
    "     run (exit code 0: not the plug-in it was taken for)\n"
    "  8  orvrun could not do its part: the working directory, the lock, the\n"
    "     plug-in missing, nothing to undo or an undo refused\n"
    "  9  orvrun could not write its output\n"
    "\n"
    "Examples:\n"
    "  orvrun blurbo --config /srv/fido/squish.cfg --list fidonet.na --replace\n"
    "  orvrun pmovion --config squish.cfg --dot _ --dry-run\n"
    "  orvrun sweepo --config squish.cfg --include golded/goldarea.inc --summary\n"
    "  orvrun pmovion --config squish.cfg --undo\n"
    "  cd /srv/fido && orvrun sweepo --config squish.cfg \\\n"
    "      --include golded/goldarea.inc --keep-backups 10 --quiet\n";
// clang-format on

// One line of a plug-in's options: the option and its argument, padded to
// a column, what it does and the parameter it sets.
std::string HelpLine(const Option& option) {
  std::string left = std::string("  ") + option.name;
  if (option.kind == OptionKind::kPath || option.kind == OptionKind::kList)
    left += " FILE";
  if (option.kind == OptionKind::kChar) left += " CHAR";
  // Pads to column 26, and a left part of 26 or more gets a single space: "  --name FILE" is 13
  // characters and gets 13 spaces.
  if (left.size() < 26)
    left.append(26 - left.size(), ' ');
  else
    left += ' ';
  std::string key = option.key;
  // A character option sets two keys and a list option fills a file rather than a key, so their
  // shown names are set here; an empty key shows no parentheses.
  if (option.kind == OptionKind::kChar) key = "Check1, Edit1";
  if (option.kind == OptionKind::kList) key = "blurbor.dsc";
  return left + option.help + (key.empty() ? "" : " (" + key + ")") + "\n";
}

}  // namespace

const PluginInfo* FindPlugin(const std::string& name) {
  return plugins::Find(name);
}

std::string OptionFor(const Invocation& invocation, const std::string& key) {
  auto it = invocation.givenBy.find(key);
  // Falls back to the bare key when no option recorded it.
  return it == invocation.givenBy.end() ? key : it->second;
}

std::string RefusedValue(const std::string& value) {
  // The checks run in this order and return the first reason only; an empty value passes all
  // three.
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
  // SetParam refuses duplicates, so the first match is the only one; an absent key and an empty
  // value both give "", which PrepareJob reads as not named.
  for (const auto& [k, v] : invocation.params)
    if (k == key) return v;
  return "";
}

bool ParseArguments(const std::vector<std::string>& args, Invocation* out,
                    std::string* error) {
  *out = Invocation();
  // Help and version need no plug-in name and skip every other check, even of an otherwise
  // malformed command line.
  if (AnswersAtOnce(args, out)) return true;
  if (args.empty()) {
    *error = "no plug-in named";
    return false;
  }
  // The plug-in's name must be the first argument; nothing before it is read as an option.
  out->plugin = FindPlugin(args[0]);
  if (out->plugin == nullptr) {
    *error = "unknown plug-in '" + args[0] + "' (blurbo, pmovion or sweepo)";
    return false;
  }
  // Starts at index 1 with no value pending, writing errors to the caller's string.
  Arguments arguments{args, 1, {}, {}, false, error};
  while (arguments.Next()) {
    bool known = false;
    // A false return is a wrong value of a common option; known false hands the argument on to the
    // plug-in's own options.
    if (!ReadCommonOption(arguments, out, &known)) return false;
    if (!known && !ReadPluginOption(arguments, out)) return false;
  }
  // Combination and value checks come only after the whole line is read.
  return GoTogether(out, error);
}

std::string UsageLine() {
  return "usage: orvrun blurbo|pmovion|sweepo [options]   (orvrun --help)";
}

std::string HelpText(const std::string& version) {
  std::string text = "orvrun " + version +
                     ": runs an Orvane plug-in from a shell, as Orvane does.\n"
                     "\n" +
                     UsageLine() + "\n" + kHelpAbout;
  // One section per plug-in in table order, each listing its options in TraitsOf's order, before
  // the common part.
  for (const plugins::Plugin& plugin : plugins::kTable) {
    text +=
        std::string("\n") + plugin.name + " options (parameter file key):\n";
    for (const Option& option : TraitsOf(plugin).options)
      text += HelpLine(option);
  }
  return text + kHelpCommon;
}

}  // namespace orvrun
