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

// What RewriteAreaLine first works out of a compacted line: whether it
// defines an echo area, and its tag, which is looked up.
struct EchoArea {
  bool isArea = false;
  std::string_view tag;  // empty when the line is no echo area line
};
EchoArea EchoAreaOf(std::string_view line);

// RewriteAreaLine for a line whose look-up was done before: `area` is
// EchoAreaOf(line) and `description` what the list gives its tag. For a
// pass that looks the tags of several lines up before it rewrites the
// first.
void RewriteWithDescription(std::string_view line, const EchoArea& area,
                            std::string_view description, bool replace,
                            bool tagAsDescription, RewrittenLine& out);

}  // namespace blurbo

#endif  // ORVANE_BLURBO_AREA_LINE_H
