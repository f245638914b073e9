// The unified diff.
#include "orvrun/unified_diff.h"

#include <algorithm>

namespace orvrun {
namespace {

constexpr std::size_t kLookAhead = 64;
constexpr std::size_t kContext = 3;

enum class Op { kKeep, kDrop, kAdd };

struct Step {
  Op op;
  std::size_t line;  // in `before` for kKeep and kDrop, in `after` for kAdd
};

// Pairs the two texts: equal lines are kept; otherwise the nearer of the
// next line of `before` further on in `after`, or of the next line of
// `after` further on in `before`, decides what was added or dropped; with
// neither in reach, the line changed.
std::vector<Step> Pair(const std::vector<std::string>& a,
                       const std::vector<std::string>& b) {
  std::vector<Step> steps;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() || j < b.size()) {
    if (i < a.size() && j < b.size() && a[i] == b[j]) {
      steps.push_back({Op::kKeep, i});
      ++i;
      ++j;
      continue;
    }
    std::size_t added = 0;
    std::size_t dropped = 0;
    for (std::size_t k = 1; k <= kLookAhead && added == 0 && dropped == 0;
         ++k) {
      if (i < a.size() && j + k < b.size() && a[i] == b[j + k])
        added = k;
      else if (j < b.size() && i + k < a.size() && a[i + k] == b[j])
        dropped = k;
    }
    if (added == 0 && dropped == 0) {
      if (i < a.size()) steps.push_back({Op::kDrop, i++});
      if (j < b.size()) steps.push_back({Op::kAdd, j++});
      continue;
    }
    for (; added > 0; --added) steps.push_back({Op::kAdd, j++});
    for (; dropped > 0; --dropped) steps.push_back({Op::kDrop, i++});
  }
  // Within a run of changes the dropped lines come first, as diff shows
  // them.
  for (std::size_t s = 0; s < steps.size();) {
    if (steps[s].op == Op::kKeep) {
      ++s;
      continue;
    }
    std::size_t e = s;
    while (e < steps.size() && steps[e].op != Op::kKeep) ++e;
    std::stable_partition(
        steps.begin() + static_cast<long>(s),
        steps.begin() + static_cast<long>(e),
        [](const Step& step) { return step.op == Op::kDrop; });
    s = e;
  }
  return steps;
}

// "start,count" of a hunk's side, as diff counts: from 1, and the line
// before an empty side.
std::string Range(std::size_t first, std::size_t count) {
  const std::size_t start = count == 0 ? first : first + 1;
  std::string range = std::to_string(start);
  if (count != 1) {
    range += ',';
    range += std::to_string(count);
  }
  return range;
}

}  // namespace

std::string UnifiedDiff(const std::vector<std::string>& before,
                        const std::vector<std::string>& after,
                        const std::string& beforeName,
                        const std::string& afterName) {
  const std::vector<Step> steps = Pair(before, after);
  std::string out;
  std::size_t s = 0;
  // Where each step stands in the two texts.
  std::vector<std::size_t> posA(steps.size() + 1);
  std::vector<std::size_t> posB(steps.size() + 1);
  for (std::size_t k = 0; k < steps.size(); ++k) {
    posA[k + 1] = posA[k] + (steps[k].op != Op::kAdd);
    posB[k + 1] = posB[k] + (steps[k].op != Op::kDrop);
  }
  while (s < steps.size()) {
    while (s < steps.size() && steps[s].op == Op::kKeep) ++s;
    if (s == steps.size()) break;
    // A hunk runs from some context before the first change to the last
    // change whose next one is more than two contexts away, and some
    // context after it.
    const std::size_t begin = s >= kContext ? s - kContext : 0;
    std::size_t end = s;
    for (;;) {
      while (end < steps.size() && steps[end].op != Op::kKeep) ++end;
      std::size_t keep = end;
      while (keep < steps.size() && steps[keep].op == Op::kKeep) ++keep;
      if (keep < steps.size() && keep - end <= 2 * kContext) {
        end = keep;
        continue;
      }
      end = std::min(end + kContext, keep);
      break;
    }
    if (out.empty()) {
      out.append("--- ").append(beforeName).append("\n");
      out.append("+++ ").append(afterName).append("\n");
    }
    out.append("@@ -").append(Range(posA[begin], posA[end] - posA[begin]));
    out.append(" +").append(Range(posB[begin], posB[end] - posB[begin]));
    out.append(" @@\n");
    for (std::size_t k = begin; k < end; ++k) {
      const Step& step = steps[k];
      const char mark = step.op == Op::kKeep   ? ' '
                        : step.op == Op::kDrop ? '-'
                                               : '+';
      out += mark;
      out += step.op == Op::kAdd ? after[step.line] : before[step.line];
      out += '\n';
    }
    s = end;
  }
  return out;
}

}  // namespace orvrun
