// The rows of what orvrun does differently for each plug-in.
#include "orvrun/traits.h"

#include <iterator>

namespace orvrun {
namespace {

// --list has an empty key because it sets no parameter. The list is copied into the working
// directory instead.
constexpr Option kBlurboOptions[] = {
    {"--config", "SquishPath", OptionKind::kPath,
     "the Squish configuration to describe"},
    {"--list", "", OptionKind::kList,
     "the description list, copied in as blurbor.dsc"},
    {"--replace", "Check1", OptionKind::kFlag,
     "replace descriptions the areas have already"},
    {"--tag-as-description", "Check2", OptionKind::kFlag,
     "use the tag where the list has no description"},
};

// --dot is the one kChar option: it sets Check1 to TRUE and puts the given character in Edit1.
constexpr Option kPmovionOptions[] = {
    {"--config", "SquishPath", OptionKind::kPath,
     "the Squish configuration whose bases are renamed"},
    {"--all-areas", "Check3", OptionKind::kFlag,
     "rename every echo area's base, not only AUTO ones"},
    {"--dot", "Check1", OptionKind::kChar,
     "put CHAR for every dot of a tag (Check1=TRUE, Edit1=CHAR)"},
    {"--pause", "Check2", OptionKind::kPause, "pause at the end for Enter"},
};

// --summary and --pause both set Check1. Only their kinds tell apart a pause answered at once from
// one the user answers.
constexpr Option kSweepoOptions[] = {
    {"--config", "SquishPath", OptionKind::kPath,
     "the Squish configuration, only read"},
    {"--include", "Edit1", OptionKind::kPath,
     "the GoldED area include file to clean"},
    {"--summary", "Check1", OptionKind::kSummary,
     "print Deleted/Total (the pause is answered at once)"},
    {"--pause", "Check1", OptionKind::kPause,
     "print Deleted/Total and pause for Enter"},
};

// In the order of plugins::kTable.
constexpr Traits kTraits[] = {
    {.plugin = &plugins::kBlurbo,
     .options = kBlurboOptions,
     .counted = Counted::kLinesChanged,
     .takesList = true,
     .movesBases = false,
     .editsAreaInclude = false},
    {.plugin = &plugins::kPmovion,
     .options = kPmovionOptions,
     .counted = Counted::kAreasRenamed,
     .takesList = false,
     .movesBases = true,
     .editsAreaInclude = false},
    {.plugin = &plugins::kSweepo,
     .options = kSweepoOptions,
     .counted = Counted::kAreasDeleted,
     .takesList = false,
     .movesBases = false,
     .editsAreaInclude = true},
};
// These checks make row i belong to plugins::kTable[i], which TraitsOf's index arithmetic depends
// on. Adding a plug-in to the kernel without a row here fails to compile.
static_assert(std::size(kTraits) == std::size(plugins::kTable));
static_assert(kTraits[0].plugin == &plugins::kTable[0] &&
                  kTraits[1].plugin == &plugins::kTable[1] &&
                  kTraits[2].plugin == &plugins::kTable[2],
              "one row for each plug-in, in the kernel's order");

}  // namespace

const Traits& TraitsOf(const plugins::Plugin& plugin) {
  // Subtracting the table's start from the plug-in's address gives its index, so &kTable[2] yields
  // kTraits[2]. A Plugin that is not an element of kTable gives an out-of-range index.
  return kTraits[&plugin - plugins::kTable];
}

}  // namespace orvrun
