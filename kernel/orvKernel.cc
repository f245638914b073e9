// The plug-in run protocol.
#include "orvKernel.h"

#include <cstring>
#include <iterator>

#include "cfgfile.h"
#include "platform.h"
#include "textio.h"

namespace orvKernel {
namespace {

// State shared by every call below: StartPlugin or SetPluginParams sets the stem, and
// ReadPluginParams and FinishPlugin build their file names from it, so it must be set before
// either of them runs.
Params params;     // the parameter set of this run
std::string stem;  // the running plug-in's file name stem

}  // namespace

const Params& PluginParams() { return params; }

void SetPluginParams(const Params& values, const std::string& pluginStem) {
  params = values;
  stem = pluginStem;
}

// Keys are compared exactly, as plugins::kParameterKeys spells them: the text keys are tried
// first, then the flags, then Radio.
bool StoreParam(Params& into, const std::string& key,
                const std::string& value) {
  std::string* const texts[] = {&into.Edit1, &into.Edit2, &into.Edit3,
                                &into.Edit4, &into.SquishPath};
  const char* const textKeys[] = {"Edit1", "Edit2", "Edit3", "Edit4",
                                  "SquishPath"};
  bool* const flags[] = {&into.Check1, &into.Check2, &into.Check3,
                         &into.Check4};
  const char* const flagKeys[] = {"Check1", "Check2", "Check3", "Check4"};
  for (std::size_t i = 0; i < std::size(textKeys); ++i)
    if (key == textKeys[i]) {
      *texts[i] = value;
      return true;
    }
  for (std::size_t i = 0; i < std::size(flagKeys); ++i)
    if (key == flagKeys[i]) {
      *flags[i] = value == "TRUE";
      return true;
    }
  if (key != "Radio") return false;
  std::int32_t radio = 0;
  // A value that ParseInteger refuses, such as "12a", stores 0 rather than leaving the previous
  // Radio in place.
  if (!cfgfile::ParseInteger(value, &radio)) radio = 0;
  // Casting through uint16_t keeps only the low 16 bits: "$12345" is 0x12345 and is stored as
  // 0x2345.
  into.Radio = static_cast<std::int16_t>(static_cast<std::uint16_t>(radio));
  return true;
}

void StartPlugin(const plugins::Plugin& plugin, int argc, char** argv) {
  platform::PrepareProcess();
  // Set before anything else, so that the marker deleted here and the parameter file read below
  // share this plug-in's stem.
  stem = plugin.stem;
  // A marker found after the run must come from this run; that there was
  // none to delete is the usual case and no failure.
  textio::DeleteFile(stem + ".End", textio::kUnchecked);
  textio::ClearFailure();
  textio::ConsoleLine(std::string(plugin.banner) + "\r");
  // A missing first argument or a null argv[1] counts as an empty argument, so such a run ends
  // with the "Run Orvane" line.
  const char* argument = argc > 1 && argv[1] != nullptr ? argv[1] : "";
  if (std::strcmp(argument, "Exec") != 0) {
    textio::ConsoleLine("Run Orvane, then " + platform::ExecutablePath() +
                        " !!!");
    platform::Exit(0);
  }
  ReadPluginParams();
}

void ReadPluginParams() {
  // FinishPlugin never returns, so the loop below never runs without an open file.
  if (!cfgfile::OpenKeywordFile(stem + ".dat"))
    FinishPlugin(kParametersNotOpened);
  // StoreParam's result is ignored, since every key in this list is one that it knows.
  for (const char* key : plugins::kParameterKeys)
    StoreParam(params, key, cfgfile::ReadKeyString(key));
  cfgfile::CloseKeywordFile();
}

void EndOfRunPause(const std::string& summary) {
  textio::ConsoleLine("-------------------");
  if (!summary.empty()) textio::ConsoleLine(summary);
  textio::ConsoleLine("");
  textio::ConsoleLine("Press Enter to Continue...");
  textio::ReadInputLine();
}

void FinishPlugin(const std::string& code) {
  textio::TextFile marker(16);
  textio::CreateForWriting(marker, stem + ".End", textio::kUnchecked);
  // A failure that is pending, whether from creating the marker or from earlier, exits with 101
  // before the code is written, so the marker may stand empty.
  if (textio::ReadAndClearFailure() != 0) platform::Exit(101);
  textio::Write(marker, code);
  textio::Close(marker);
  // Exit code 100 means that the marker holds the code.
  platform::Exit(100);
}

}  // namespace orvKernel
