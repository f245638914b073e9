// The description pass.
#include "blurbo/description_pass.h"

#include "blurbo/area_line.h"
#include "blurbo/description_list.h"
#include "kernel/folded_index.h"
#include "kernel/line_path.h"
#include "kernel/orvKernel.h"
#include "kernel/plugins.h"
#include "kernel/safe_edit.h"
#include "kernel/textio.h"

namespace blurbo {

namespace {

// How many lines are taken from the configuration's buffer at a time:
// enough for the index slots of all their tags to be fetched side by side,
// few enough that the slots are still in the cache when the lines are
// rewritten.
constexpr std::size_t kBatch = 16;

// Copies the configuration into the temporary file, every line compacted
// and every echo area line given its description; the list goes once the
// last line is done.
void DescribeLines(safe_edit::Edit& edit, const orvKernel::Params& params) {
  const DescriptionList list = ReadDescriptionList();
  // The buffers live for the whole pass, so that a line costs no
  // allocation once the longest lines have been met.
  std::string lines[kBatch];
  std::string_view read[kBatch];
  EchoArea areas[kBatch];
  folded_index::FoldedIndex::HashedKey tags[kBatch];
  std::string_view descriptions[kBatch];
  RewrittenLine rewritten;
  textio::ConsoleBlock echoes;
  while (const std::size_t n =
             textio::ReadLines(edit.input, read, kBatch, textio::kUnchecked)) {
    // The tags come in the configuration's order, each to a slot anywhere
    // in an index larger than the cache and from there to an entry
    // anywhere in a text larger than the cache: the slots of a batch's
    // tags are fetched together, then their entries, and the look-ups,
    // in a loop of their own, overlap what is still on its way.
    for (std::size_t i = 0; i < n; ++i) {
      // Compacted out of the file's buffer, with no copy before.
      line_path::CompactBlanks(read[i], lines[i]);
      areas[i] = EchoAreaOf(lines[i]);
      if (!areas[i].isArea) continue;
      tags[i] = folded_index::FoldedIndex::Hash(areas[i].tag);
      list.Prefetch(tags[i]);
    }
    for (std::size_t i = 0; i < n; ++i)
      if (areas[i].isArea) list.PrefetchEntry(tags[i]);
    for (std::size_t i = 0; i < n; ++i)
      descriptions[i] =
          areas[i].isArea ? list.Find(tags[i]) : std::string_view();
    for (std::size_t i = 0; i < n; ++i) {
      RewriteWithDescription(lines[i], areas[i], descriptions[i], params.Check1,
                             params.Check2, rewritten);
      if (rewritten.isArea) echoes.Line("Echo:", rewritten.tag);
      textio::WriteLine(edit.output, rewritten.line, textio::kUnchecked);
    }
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
