// The description pass.
#include "blurbo/description_pass.h"

#include "blurbo/area_line.h"
#include "blurbo/description_list.h"
#include "kernel/line_path.h"
#include "kernel/orvKernel.h"
#include "kernel/plugins.h"
#include "kernel/safe_edit.h"
#include "kernel/textio.h"

namespace blurbo {

namespace {

// Copies the configuration into the temporary file, every line compacted
// and every echo area line given its description; the list goes once the
// last line is done.
void DescribeLines(safe_edit::Edit& edit, const orvKernel::Params& params) {
  const DescriptionList list = ReadDescriptionList();
  // Both buffers live for the whole pass, so that a line costs no
  // allocation once the longest line has been met.
  std::string line;
  RewrittenLine rewritten;
  textio::ConsoleBlock echoes;
  // The tags come in the configuration's order, each to an entry anywhere
  // in an index larger than the cache: the entries of the tags a few lines
  // on are fetched while this line is rewritten.
  textio::LookAhead lookAhead;
  const auto fetchEntry = [&list](std::string_view ahead) {
    const std::string_view tag = AreaTagAhead(ahead);
    if (!tag.empty()) list.Prefetch(tag);
  };
  while (!textio::AtEof(edit.input, textio::kUnchecked)) {
    // Compacted out of the file's buffer, with no copy before.
    line_path::CompactBlanks(textio::ReadLine(edit.input, textio::kUnchecked),
                             line);
    lookAhead.Next(edit.input, fetchEntry);
    RewriteAreaLine(line, list, params.Check1, params.Check2, rewritten);
    if (rewritten.isArea) echoes.Line("Echo:", rewritten.tag);
    textio::WriteLine(edit.output, rewritten.line, textio::kUnchecked);
  }
  // Out before anything below can end the run, so no line is lost.
  echoes.Flush();
}

}  // namespace

void RunDescriptionPass() {
  const orvKernel::Params& params = orvKernel::PluginParams();
  safe_edit::Edit edit;
  safe_edit::FinishUnlessReady(safe_edit::Open(edit, params.SquishPath),
                               orvKernel::kConfigurationNotOpened);
  const std::string backup =
      safe_edit::SettleBackupName(edit, plugins::kBlurbo);
  safe_edit::FinishUnlessReady(
      safe_edit::CreateTemporary(edit, plugins::kBlurbo.tempName),
      orvKernel::kFileLeftAlone);
  DescribeLines(edit, params);
  safe_edit::Commit(edit, backup);
}

}  // namespace blurbo
