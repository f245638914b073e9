// A unified diff of two texts, line by line, as `diff -u` prints one.
#ifndef ORVANE_ORVRUN_UNIFIED_DIFF_H
#define ORVANE_ORVRUN_UNIFIED_DIFF_H

#include <string>
#include <vector>

namespace orvrun {

// The hunks that turn `before` into `after`, with three lines of context,
// under the headers "--- beforeName" and "+++ afterName"; empty when the
// two are the same. Lines are compared whole, as the plug-ins read them.
//
// The plug-ins never move a line, only change or drop it, so the pairing
// looks ahead a bounded way for the next line the two share instead of
// searching for the shortest script: the time stays in step with the
// lines, also when every line of a hub's configuration changed.
std::string UnifiedDiff(const std::vector<std::string>& before,
                        const std::vector<std::string>& after,
                        const std::string& beforeName,
                        const std::string& afterName);

}  // namespace orvrun

#endif  // ORVANE_ORVRUN_UNIFIED_DIFF_H
