// The area line rewrite: gives one compacted line of the Squish
// configuration, when it defines an echo area, its description option.
#ifndef ORVANE_BLURBO_AREA_LINE_H
#define ORVANE_BLURBO_AREA_LINE_H

#include <string>
#include <string_view>

#include "blurbo/description_list.h"

namespace blurbo {

// The outcome for one line. Kept from line to line by the pass, so that
// the buffer a changed line is built in is allocated once.
struct RewrittenLine {
  bool isArea = false;    // the line defines an echo area
  std::string_view tag;   // its area tag as the line spells it; empty otherwise
  std::string_view line;  // the line to write: the one given, or `rewritten`
  std::string rewritten;  // where a line that gets an option is built
};

// Recognises an ECHOAREA line (not EchoAreaDefaults), looks its tag up in
// `list` and inserts or, with `replace` (Check1), replaces its
// "-$n" or "-d" option; with `tagAsDescription` (Check2) the tag stands in
// for a description the list does not give. Every other line, and an area
// line that gets no option, comes back unchanged. `out.tag` and `out.line`
// may point into `line`, which must outlive them. Touches no file.
void RewriteAreaLine(std::string_view line, const DescriptionList& list,
                     bool replace, bool tagAsDescription, RewrittenLine& out);

// The tag of a line as the file holds it, not compacted, when the line
// starts with ECHOAREA; empty otherwise. For fetching the list's entries
// of the lines ahead, where a wrong guess costs only a fetch.
std::string_view AreaTagAhead(std::string_view line);

}  // namespace blurbo

#endif  // ORVANE_BLURBO_AREA_LINE_H
