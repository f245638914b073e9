// Fuzzes blurbo's area line rewrite (RewriteAreaLine) against a reference
// of its rules, with a description list and flags drawn from the input.
//
// Input: one byte of flags (bit 0 Check1, bit 1 Check2), then lines cut at
// LF: configuration lines up to a line "%%", description list entries
// after it. Each configuration line is compacted, as the pass hands it
// over, and rewritten through one RewrittenLine, as the pass reuses it.
//
// What must hold for every line:
// - a line that is no area line (not ECHOAREA..., or EchoAreaDefaults)
//   comes back unchanged, with no tag;
// - an area line's tag is the first word of the 255 characters after its
//   first word, and a view into the line;
// - the line is changed exactly when the decision table says so: a
//   description from the list (the first entry whose tag matches, a-z
//   folded) or, with Check2 and none there, the tag; an old option stays
//   unless Check1 replaces it with a description of the list; a -$n line
//   without a "-$" flag word gets no option but in place of an old one;
// - a changed line is the input with exactly two edits, and every byte
//   outside them kept in order:
//   1. the old option, when it is replaced, taken out at the position P of
//      the first "-$N" ("-$n" style) or "-D " ("-d" style, a line with
//      "-A " or "-B "), a-z folded. What goes is the option and its value,
//      and nothing else: through the first closing quote of a quoted value
//      (only the option and its opening quote when none closes it), the
//      word at P for an unquoted -$n value, "-d", its blank and the value
//      word for an unquoted -d value, or "-d" alone when the next word is
//      an option or there is none;
//   2. the new option (" -$n\"D\" " or " -d \"D\" ") put in at one place of
//      what is left: after the blank that ends the first word that begins
//      with "-$" ("-$n" style), or in front of the first option from the
//      eleventh byte on ("-d" style), else where the old option stood, else
//      ("-d" style) at the end.
//   So the result with the new option taken out and the old one put back
//   at P is the input, byte for byte.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "blurbo/area_line.h"
#include "blurbo/description_list.h"
#include "fuzz/fuzz_util.h"
#include "kernel/line_path.h"

namespace {

using fuzz::Blank;
using fuzz::Require;
using fuzz::Upper;

constexpr std::size_t kNone = std::string::npos;

// The description the list gives a tag, by a plain walk from the list's
// top: the rest of the first entry whose tag, after any indent, equals the
// tag a-z folded, at most 255 characters of it, trimmed.
std::string LookUp(const std::vector<std::string>& entries,
                   const std::string& tag) {
  const std::string wanted = Upper(tag);
  for (const std::string& entry : entries) {
    const fuzz::Word w = fuzz::WordAt(entry, 0);
    if (Upper(entry.substr(w.start, w.end - w.start)) != wanted) continue;
    return fuzz::TrimRef(entry.substr(w.end, 255));
  }
  return {};
}

// True when `block`, taken out at `p` of `line`, is exactly the old
// option and its value, as the header describes them.
bool IsOldOption(const std::string& line, std::size_t p,
                 const std::string& block, bool dashD) {
  const bool quoted = p + 3 < line.size() && line[p + 3] == '"';
  const std::size_t after = p + block.size();
  const bool endsWord = after >= line.size() || Blank(line[after]);
  if (quoted) {
    if (block.size() == 4) return line.find('"', p + 4) == kNone;
    return block.size() > 4 && block.back() == '"' &&
           block.find('"', 4) == block.size() - 1;
  }
  if (!dashD)
    return block.size() >= 3 && fuzz::FirstWordRef(block) == block && endsWord;
  if (block.size() == 2) return p + 3 >= line.size() || line[p + 3] == '-';
  // "-d", its blank and the value word, which may be empty where a control
  // byte follows the blank.
  const std::string value = block.substr(3);
  return (value.empty() ||
          (value[0] != '-' && fuzz::FirstWordRef(value) == value)) &&
         endsWord;
}

// Where the new option goes in the line left after the removal; kNone for
// a -$n line that takes none.
std::size_t Placement(const std::string& rest, bool dashD, std::size_t old) {
  if (dashD) {
    for (std::size_t i = 10; i + 1 < rest.size(); ++i)
      if (Blank(rest[i]) && rest[i + 1] == '-') return i + 1;
    return old != kNone ? old : rest.size();
  }
  for (std::size_t q = 0; q + 1 < rest.size(); ++q) {
    if (rest.compare(q, 2, "-$") != 0 || (q > 0 && !Blank(rest[q - 1])))
      continue;
    const fuzz::Word w = fuzz::WordAt(rest, q);
    return std::min(w.end + 1, rest.size());
  }
  return old;
}

void CheckLine(const std::string& line, const std::vector<std::string>& list,
               const blurbo::DescriptionList& descriptions, bool check1,
               bool check2, blurbo::RewrittenLine& out) {
  blurbo::RewriteAreaLine(line, descriptions, check1, check2, out);
  const std::string got(out.line);
  const std::string upper = Upper(line);
  const fuzz::Word keyword = fuzz::WordAt(line, 0);
  const bool isArea =
      upper.compare(0, 8, "ECHOAREA") == 0 &&
      upper.substr(keyword.start, keyword.end - keyword.start) !=
          "ECHOAREADEFAULTS";
  Require(out.isArea == isArea, "area lines are told apart");
  if (!isArea) {
    Require(out.tag.empty() && got == line, "other lines stay as they are");
    return;
  }
  const std::string tag =
      fuzz::FirstWordRef(std::string_view(line).substr(keyword.end, 255));
  Require(out.tag == tag, "the tag is the word after the keyword");
  Require(tag.empty() ||
              (out.tag.data() >= line.data() &&
               out.tag.data() + out.tag.size() <= line.data() + line.size()),
          "the tag is a view into the line");

  const bool dashD = upper.find("-A ") != kNone || upper.find("-B ") != kNone;
  const std::size_t old = upper.find(dashD ? "-D " : "-$N");
  std::string description = LookUp(list, tag);
  bool changes;
  if (old != kNone) {
    changes = check1 && !description.empty();
  } else {
    if (description.empty() && check2) description = tag;
    changes = !description.empty();
  }
  if (!dashD && old == kNone && changes)
    changes = Placement(line, false, kNone) != kNone;
  if (!changes) {
    Require(got == line, "a line without a new option stays as it is");
    return;
  }

  const std::string option =
      (dashD ? " -d \"" : " -$n\"") + description + "\" ";
  Require(line.size() + option.size() >= got.size(),
          "nothing but the option comes in");
  const std::size_t removed = line.size() + option.size() - got.size();
  Require(old != kNone || removed == 0, "without an old option nothing goes");
  std::string rest = line;
  if (old != kNone) {
    Require(removed >= 2 && removed <= line.size() - old,
            "the old option lies within the line");
    Require(IsOldOption(line, old, line.substr(old, removed), dashD),
            "exactly the old option and its value go");
    rest.erase(old, removed);
  }
  const std::size_t at = Placement(rest, dashD, old);
  Require(at != kNone && at <= rest.size(), "the option has a place");
  Require(got == rest.substr(0, at) + option + rest.substr(at),
          "every other byte of the line is kept, in order");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return 0;
  const bool check1 = (data[0] & 1) != 0;
  const bool check2 = (data[0] & 2) != 0;
  std::vector<std::string> lines =
      fuzz::SplitAtLf(fuzz::Bytes(data + 1, size - 1));
  std::vector<std::string> list;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != "%%") continue;
    list.assign(lines.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                lines.end());
    lines.resize(i);
    break;
  }
  const blurbo::DescriptionList descriptions(list);
  blurbo::RewrittenLine out;
  for (std::string& line : lines) {
    line_path::CompactBlanks(line);
    CheckLine(line, list, descriptions, check1, check2, out);
  }
  return 0;
}
