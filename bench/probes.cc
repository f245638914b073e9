// Probe lengths of the folded index (kernel/folded_index) on lists of
// tags, for bench/run: how many slots a look-up reads, for the tags the
// index holds and for those it lacks. A hash that crowds a family of tags
// such as FIDO.TALK0 to FIDO.TALK199999 into a few runs of slots shows
// here as long chains before it shows as time.
//
//   probes [FILE ...]
//
// Each FILE holds a tag a line. Every third tag is left out of the index
// and looked up as one it lacks, as a description list lacks areas of the
// configuration; the others go in, into an index sized for them as blurbo
// sizes its own, and are looked up as found. Without a FILE the tags are
// one numbered family, FIDO.TALK0 to FIDO.TALK199999. Each list gives a
// row of a Markdown table: the list, the keys held, then the mean and the
// longest probe of the found tags and of the lacking ones.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/folded_index.h"

namespace {

struct Probes {
  double mean = 0;
  std::size_t longest = 0;
};

Probes Measure(const folded_index::FoldedIndex& index,
               const std::vector<std::string>& keys) {
  Probes probes;
  if (keys.empty()) return probes;
  double total = 0;
  for (const std::string& key : keys) {
    const std::size_t n = folded_index::ProbesOf(index, key);
    total += static_cast<double>(n);
    probes.longest = std::max(probes.longest, n);
  }
  probes.mean = total / static_cast<double>(keys.size());
  return probes;
}

void Row(const std::string& name, const std::vector<std::string>& tags) {
  std::vector<std::string> held;
  std::vector<std::string> lacking;
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    if (i % 3 == 2) {
      lacking.push_back(tags[i]);
      continue;
    }
    held.push_back(tags[i]);
    bytes += tags[i].size();
  }
  folded_index::FoldedIndex index;
  index.Reserve(held.size(), bytes);
  for (std::size_t i = 0; i < held.size(); ++i)
    index.Insert(held[i], static_cast<std::uint32_t>(i));
  const Probes found = Measure(index, held);
  const Probes missed = Measure(index, lacking);
  std::printf("| %s | %zu | %.2f | %zu | %.2f | %zu |\n", name.c_str(),
              index.size(), found.mean, found.longest, missed.mean,
              missed.longest);
}

}  // namespace

int main(int argc, char** argv) {
  std::printf(
      "| tags | keys | found: mean | found: longest | lacking: mean"
      " | lacking: longest |\n|---|--:|--:|--:|--:|--:|\n");
  if (argc < 2) {
    std::vector<std::string> family;
    family.reserve(200000);
    for (int i = 0; i < 200000; ++i)
      family.push_back("FIDO.TALK" + std::to_string(i));
    Row("FIDO.TALK0 to FIDO.TALK199999", family);
    return 0;
  }
  for (int a = 1; a < argc; ++a) {
    std::ifstream in(argv[a], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "probes: cannot open %s\n", argv[a]);
      return 1;
    }
    std::vector<std::string> tags;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      tags.push_back(line);
    }
    Row(argv[a], tags);
  }
  return 0;
}
