// The area line rewrite.
#include "blurbo/area_line.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>

#include <bit>
#endif

#include "blurbo/description_list.h"
#include "kernel/sys_utils.h"

namespace blurbo {
namespace {

constexpr std::size_t kNone = std::string::npos;
constexpr std::size_t kTagLimit = 255;
// The "-d" option goes in front of the first option after the tag; the
// search for it starts at the line's eleventh character, past the keyword.
constexpr std::size_t kOptionSearchStart = 10;

enum class Style {
  kDollarN,  // Squish's own -$n"..."
  kDashD,    // fidoconfig's -d "...", on lines with -a or -b
};

// Where the options that decide the rewrite first occur, a-z folded: one
// scan of the line's dashes for all of them, instead of an upper-cased
// copy of the line and a search per option.
struct OptionMarks {
  bool listsLinks = false;      // "-A " or "-B ": a fidoconfig line
  std::size_t dashD = kNone;    // the first "-D "
  std::size_t dollarN = kNone;  // the first "-$N"
};

// Gives `visit` the position of every '-' in the line, in order, until it
// returns false. Sixteen bytes at a time where the processor has SSE2: a
// hub's area lines are long with links and options, and a search call per
// dash was a twentieth of a run.
template <typename Visit>
void ForEachDash(std::string_view line, Visit&& visit) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i dash = _mm_set1_epi8('-');
  for (; line.size() - i >= 16; i += 16) {
    unsigned found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + i)),
        dash)));
    for (; found != 0; found &= found - 1)
      if (!visit(i + static_cast<std::size_t>(std::countr_zero(found)))) return;
  }
#endif
  for (; i < line.size(); ++i)
    if (line[i] == '-' && !visit(i)) return;
}

OptionMarks FindOptions(std::string_view line) {
  OptionMarks marks;
  ForEachDash(line, [&](std::size_t p) {
    if (p + 2 >= line.size()) return false;
    const char letter = sys_utils::UpperAscii(line[p + 1]);
    const char after = line[p + 2];
    if ((letter == 'A' || letter == 'B') && after == ' ')
      marks.listsLinks = true;
    if (letter == 'D' && after == ' ' && marks.dashD == kNone) marks.dashD = p;
    if (letter == '$' && sys_utils::UpperAscii(after) == 'N' &&
        marks.dollarN == kNone)
      marks.dollarN = p;
    return true;
  });
  return marks;
}

// The line comes compacted, so a line that starts with the keyword has its
// first word at its very start.
bool IsEchoAreaLine(std::string_view line) {
  if (!sys_utils::StartsWithFolded(line, "ECHOAREA")) return false;
  // fidoconfig's defaults for the echo areas that follow, not an area: a
  // description there would become every area's default.
  return !(sys_utils::SkipWord(line, 8) == 16 &&
           sys_utils::StartsWithFolded(line, "ECHOAREADEFAULTS"));
}

// The first word after the keyword, looked for within the 255 characters
// that follow it.
std::string_view AreaTag(std::string_view line) {
  // The keyword's eight letters are no blanks.
  std::string_view window =
      line.substr(sys_utils::SkipWord(line, 8)).substr(0, kTagLimit);
  const std::size_t start = sys_utils::SkipBlanks(window);
  return window.substr(start, sys_utils::SkipWord(window, start) - start);
}

// Takes the old option that starts at `p` out of the line, value included;
// the blanks on either side of it stay.
void RemoveOption(std::string& line, std::size_t p, Style style) {
  if (p + 3 < line.size() && line[p + 3] == '"') {
    std::size_t close = line.find('"', p + 4);
    // Without a closing quote only the option and its opening quote go:
    // the old text stays rather than the rest of the line going with it.
    line.erase(p, close == kNone ? 4 : close - p + 1);
    return;
  }
  if (style == Style::kDollarN) {
    line.erase(p, sys_utils::SkipWord(line, p) - p);
    return;
  }
  // An unquoted -d value is the one word after "-d ", which would be left
  // behind as a stray word; a next word that is an option is no value.
  std::size_t value = p + 3;
  if (value < line.size() && line[value] != '-') {
    line.erase(p, sys_utils::SkipWord(line, value) - p);
    return;
  }
  line.erase(p, 2);
}

// The first "-$" that begins a word: a "-$" inside a path is no flag.
std::size_t FindSquishFlag(const std::string& line) {
  for (std::size_t q = line.find("-$"); q != kNone; q = line.find("-$", q + 1))
    if (q == 0 || sys_utils::IsBlank(line[q - 1])) return q;
  return kNone;
}

// Where a new -$n option goes: after the blank that ends the first "-$"
// word, so that a flag such as -$m100 stays whole. A line without "-$" is a
// *.MSG area, which -$n would turn into a Squish one: it gets no option,
// unless one was just taken out, and then the new one takes its place.
std::size_t DollarNPlace(const std::string& line, std::size_t removedAt) {
  std::size_t q = FindSquishFlag(line);
  if (q == kNone) return removedAt;
  return std::min(sys_utils::SkipWord(line, q) + 1, line.size());
}

// Where a new -d option goes: in front of the line's first option. A line
// with no option there keeps its words and gets the option at the end,
// which fidoconfig reads the same, or where an old one was taken out.
std::size_t DashDPlace(const std::string& line, std::size_t removedAt) {
  for (std::size_t i = kOptionSearchStart; i + 1 < line.size(); ++i)
    if (sys_utils::IsBlank(line[i]) && line[i + 1] == '-') return i + 1;
  return removedAt != kNone ? removedAt : line.size();
}

}  // namespace

EchoArea EchoAreaOf(std::string_view line) {
  if (!IsEchoAreaLine(line)) return {};
  return {true, AreaTag(line)};
}

void RewriteAreaLine(std::string_view line, const DescriptionList& list,
                     bool replace, bool tagAsDescription, RewrittenLine& out) {
  const EchoArea area = EchoAreaOf(line);
  RewriteWithDescription(line, area,
                         area.isArea ? list.Find(area.tag) : std::string_view(),
                         replace, tagAsDescription, out);
}

void RewriteWithDescription(std::string_view line, const EchoArea& area,
                            std::string_view description, bool replace,
                            bool tagAsDescription, RewrittenLine& out) {
  out.isArea = area.isArea;
  out.tag = area.tag;
  out.line = line;
  if (!area.isArea) return;

  const OptionMarks marks = FindOptions(line);
  const Style style = marks.listsLinks ? Style::kDashD : Style::kDollarN;
  const std::size_t old = style == Style::kDashD ? marks.dashD : marks.dollarN;
  if (old != kNone && (description.empty() || !replace)) return;
  // The tag stands in only where the line has no description at all.
  if (description.empty()) {
    if (!tagAsDescription || out.tag.empty()) return;
    description = out.tag;
  }

  std::string& text = out.rewritten;
  text.assign(line);
  if (old != kNone) RemoveOption(text, old, style);
  const std::size_t at =
      style == Style::kDashD ? DashDPlace(text, old) : DollarNPlace(text, old);
  if (at == kNone) return;
  // One opening for the whole option, filled in place: the line moves once.
  const std::string_view opening = style == Style::kDashD ? " -d \"" : " -$n\"";
  const std::string_view closing = "\" ";
  text.insert(at, opening.size() + description.size() + closing.size(), ' ');
  char* to = text.data() + at;
  to = std::copy(opening.begin(), opening.end(), to);
  to = std::copy(description.begin(), description.end(), to);
  std::copy(closing.begin(), closing.end(), to);
  out.line = text;
}

}  // namespace blurbo
