// The three plug-ins run for real on hostile inputs: a configuration of
// 50 MB, one area line of 10 MB, NUL bytes and bytes 128 to 255 in every
// file, files of only CRs or of one Ctrl-Z, a parameter file of 100,000
// lines and a description list of 200,000 entries. Each run must end with
// its marker, exit code and files as on any other input, hold memory in
// step with its input (its peak resident memory is measured), and, in the
// sanitizer build, raise no sanitizer report. The inputs are made here,
// never stored.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e.h"

namespace {

using Tree = std::map<std::string, std::string>;
using Params = std::vector<std::pair<std::string, std::string>>;

constexpr std::size_t kMb = std::size_t{1024} * 1024;
const char* const kExts[] = {".sqd", ".sqi", ".sql", ".sqp"};

const std::string kBlurboStart =
    e2e::BannerLine("Blurbosmith v1.0 for Orvane") + "\r\n" +
    "reading descriptions...\r\n";
const std::string kPmovionStart =
    e2e::BannerLine("Movionsmith v1.1 for Orvane") + "\r\n";
const std::string kSweepoStart =
    e2e::BannerLine("Sweeposmith Plug v1.1 for Orvane");

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// The most memory a run may hold, in KB, for `heldBytes`, what the
// plug-in keeps at once by its design: blurbo streams the configuration and
// holds its description list and one line; sweepo streams the include file
// and holds the configuration's area names and one line of each file;
// pmovion holds the plan of every area line, counted here as the whole
// configuration. The bound is three times that, and 64 MB for the program,
// its buffers and its runtime. Under AddressSanitizer (the sanitize build
// runs these programs too) every byte allocated costs shadow and redzones
// besides, and freed blocks wait in a quarantine of up to 256 MB before
// they are used again: there the bound is twice as much, and the
// quarantine on top.
long MemoryBoundKb(std::size_t heldBytes) {
  std::size_t bound = 3 * heldBytes + 64 * kMb;
  if (kSanitized) bound = 2 * bound + 256 * kMb;
  return static_cast<long>(bound / 1024);
}

// Under a runner (Wine) the figure is the runner's process, with its own
// libraries and heap: what a run that does no work takes there (one
// without "Exec") is measured once and allowed on top of the bound.
long RunnerBaselineKb() {
  if (!e2e::UnderRunner()) return 0;
  static const long baseline = [] {
    e2e::Scratch node;
    e2e::RunOptions options;
    options.args = {};
    options.measurePeakMemory = true;
    return node.Run("sweepo", options).peakKb;
  }();
  return baseline;
}

// Runs the plug-in in the node and measures its peak memory.
e2e::Result RunMeasured(const e2e::Scratch& node, const std::string& program,
                        e2e::RunOptions options = {}) {
  options.measurePeakMemory = true;
  return node.Run(program, options);
}

void ExpectMemoryWithin(const e2e::Result& r, std::size_t heldBytes) {
  ASSERT_GT(r.peakKb, 0) << "the peak memory was not measured";
  EXPECT_LE(r.peakKb, MemoryBoundKb(heldBytes) + RunnerBaselineKb())
      << "peak " << r.peakKb << " KB where it holds " << heldBytes / 1024
      << " KB";
}

// The files of the node, each drawn backup name given as "<backup>".
Tree Left(const e2e::Scratch& node) {
  static const std::regex kBackup(
      "(squish\\.cfg\\.areas|squish\\.cfg\\.|goldarea\\.inc\\. )"
      "[1234567890_abcdefghijklmnopstuvwxyz]?\\.bak");
  Tree out;
  for (const auto& [name, bytes] : node.Tree())
    out[std::regex_match(name, kBackup) ? "<backup>" : name] = bytes;
  return out;
}

// A literal's bytes, NULs included.
template <std::size_t N>
std::string Text(const char (&bytes)[N]) {
  return std::string(bytes, N - 1);
}

// Every '%' of the text becomes the scratch directory as a Windows path.
std::string Fill(const e2e::Scratch& node, const std::string& text) {
  std::string out;
  for (char c : text) out += c == '%' ? node.WinPath() : std::string(1, c);
  return out;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The length of the longest line of the text.
std::size_t LongestLine(const std::string& text) {
  std::size_t longest = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    longest = std::max(longest, end - start);
    start = end + 1;
  }
  return longest;
}

// Writes the four files of a base, each holding its own name, and adds
// them to `tree`.
void MakeBase(const e2e::Scratch& node, const std::string& base, Tree* tree) {
  for (const char* ext : kExts) {
    node.Write(base + ext, base + ext);
    (*tree)[base + ext] = base + ext;
  }
}

// The base files of `from` in `tree` under the name `to`.
void Moved(Tree& tree, const std::string& from, const std::string& to) {
  for (const char* ext : kExts) {
    tree[to + ext] = tree[from + ext];
    tree.erase(from + ext);
  }
}

// A hub's configuration of echo areas, Squish style, with a comment before
// every hundredth line. Each area line is head + tail, where head ends
// with its "-$" flag word and blurbo puts its option in between.
struct Hub {
  std::vector<std::string> tags;
  std::vector<std::string> heads;   // "EchoArea TAG D:\Msg\Hn -$ "
  std::vector<std::string> tails;   // "-$m200 -p... links"
  std::vector<std::size_t> areaAt;  // where in `lines` each area stands
  std::vector<std::string> lines;   // the comments and area lines

  std::string Config() const { return Lines(lines); }
};

Hub MakeHub(std::size_t bytes) {
  Hub hub;
  std::size_t size = 0;
  char buffer[200];
  for (unsigned n = 0; size < bytes; ++n) {
    if (n % 100 == 0) {
      hub.lines.push_back("; group " + std::to_string(n / 100));
      size += hub.lines.back().size() + 2;
    }
    std::snprintf(buffer, sizeof buffer, "HUB.AREA.%06u", n);
    hub.tags.push_back(buffer);
    std::snprintf(buffer, sizeof buffer,
                  "EchoArea HUB.AREA.%06u D:\\Msg\\H%06u -$ ", n, n);
    hub.heads.push_back(buffer);
    std::snprintf(buffer, sizeof buffer,
                  "-$m200 -p2:5020/%u 2:5020/1 2:5020/2 2:5020/3 2:5020/4 "
                  "2:5020/5 2:5020/6",
                  n);
    hub.tails.push_back(buffer);
    hub.areaAt.push_back(hub.lines.size());
    hub.lines.push_back(hub.heads.back() + hub.tails.back());
    size += hub.lines.back().size() + 2;
  }
  return hub;
}

// Show that a 50 MB configuration of some 430,000 areas comes out right from
// each plug-in, with memory in step with it.
class BigConfiguration : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { hub_ = new Hub(MakeHub(50 * kMb)); }
  static void TearDownTestSuite() {
    delete hub_;
    hub_ = nullptr;
  }
  static Hub* hub_;
};
Hub* BigConfiguration::hub_ = nullptr;

TEST_F(BigConfiguration, Blurbo) {
  const Hub& hub = *hub_;
  e2e::Scratch node;
  const std::string old = hub.Config();
  // Every 997th area has a description.
  std::string list;
  std::vector<std::string> expected = hub.lines;
  std::string console = kBlurboStart;
  for (std::size_t i = 0; i < hub.tags.size(); ++i) {
    console += "Echo:" + hub.tags[i] + "\r\n";
    if (i % 997 != 0) continue;
    const std::string text = "Description of " + std::to_string(i);
    list += hub.tags[i] + "  " + text + "\r\n";
    expected[hub.areaAt[i]] =
        hub.heads[i] + " -$n\"" + text + "\" " + hub.tails[i];
  }
  node.Write("squish.cfg", old);
  node.Write("blurbor.dsc", list);
  node.Write("Blurbor.dat",
             e2e::Params({{"SquishPath", node.WinPath("squish.cfg")}}));
  Tree tree = Left(node);

  const e2e::Result r = RunMeasured(node, "blurbo");
  EXPECT_EQ(100, r.exitCode);
  EXPECT_TRUE(r.out == console) << "the console differs";
  tree["squish.cfg"] = Lines(expected);
  tree["<backup>"] = old;
  tree["Blurbor.End"] = "00";
  EXPECT_TRUE(Left(node) == tree) << "the files differ";
  ExpectMemoryWithin(r, list.size() + LongestLine(old));
}

TEST_F(BigConfiguration, Pmovion) {
  const Hub& hub = *hub_;
  e2e::Scratch node;
  Tree tree;
  // Three auto-named areas among the others, at the start, in the middle
  // and at the end; only they get new paths.
  std::vector<std::string> lines = hub.lines;
  std::string console = kPmovionStart;
  std::vector<std::string> expected = hub.lines;
  const std::size_t picks[] = {0, hub.tags.size() / 2, hub.tags.size() - 1};
  for (std::size_t k = 0; k < 3; ++k) {
    const std::size_t i = picks[k];
    const std::string base = "AUTO000" + std::to_string(k);
    const std::string at = node.WinPath(base);
    lines[hub.areaAt[i]] =
        "EchoArea " + hub.tags[i] + " " + at + " -$ " + hub.tails[i];
    expected[hub.areaAt[i]] = "EchoArea " + hub.tags[i] + " " +
                              node.WinPath(hub.tags[i]) + " -$ " + hub.tails[i];
    MakeBase(node, base, &tree);
    Moved(tree, base, hub.tags[i]);
    console += at + " -> " + hub.tags[i] + " :Renamed 4 files\r\n";
  }
  const std::string old = Lines(lines);
  node.Write("squish.cfg", old);
  node.Write("Movionr.dat",
             e2e::Params({{"SquishPath", node.WinPath("squish.cfg")}}));
  tree["Movionr.dat"] = node.Read("Movionr.dat");

  const e2e::Result r = RunMeasured(node, "pmovion");
  EXPECT_EQ(100, r.exitCode);
  EXPECT_EQ(console, r.out);
  tree["squish.cfg"] = Lines(expected);
  tree["<backup>"] = old;
  tree["Movionr.End"] = "00";
  EXPECT_TRUE(Left(node) == tree) << "the files differ";
  ExpectMemoryWithin(r, old.size());
}

TEST_F(BigConfiguration, Sweepo) {
  const Hub& hub = *hub_;
  e2e::Scratch node;
  // An AREADEF line for every thousandth area, in reverse order, and for
  // areas the configuration lacks, which go.
  std::vector<std::string> include = {"; GoldED areas"};
  std::vector<std::string> kept = include;
  std::string console = kSweepoStart;
  for (std::size_t i = hub.tags.size(); i-- > 0;) {
    if (i % 1000 != 0) continue;
    const std::string line = "AREADEF " + hub.tags[i] + " \"Area " +
                             std::to_string(i) + "\" 0 Echo Squish D:\\Msg\\H";
    include.push_back(line);
    kept.push_back(line);
    include.push_back("AREADEF GONE." + std::to_string(i) + " x 0 Echo");
    console += "Processing " + hub.tags[i] + "\r\nProcessing GONE." +
               std::to_string(i) + "\r\n";
  }
  const std::string squish = hub.Config();
  const std::string old = Lines(include);
  std::size_t names = 0;
  for (const std::string& tag : hub.tags) names += tag.size();
  node.Write("squish.cfg", squish);
  node.Write("GOLDAREA.INC", old);
  node.Write("Sweepor.dat",
             e2e::Params({{"SquishPath", node.WinPath("squish.cfg")},
                          {"Edit1", node.WinPath("GOLDAREA.INC")}}));
  Tree tree = Left(node);

  const e2e::Result r = RunMeasured(node, "sweepo");
  EXPECT_EQ(100, r.exitCode);
  EXPECT_EQ(console, r.out);
  tree["GOLDAREA.INC"] = Lines(kept);
  tree["<backup>"] = old;
  tree["Sweepor.End"] = "00";
  EXPECT_TRUE(Left(node) == tree) << "the files differ";
  ExpectMemoryWithin(r, names + LongestLine(squish) + LongestLine(old));
}

// Links enough for a line of about `bytes` bytes, one blank apart.
std::string ManyLinks(std::size_t bytes) {
  std::string links = "1:2/3";
  for (unsigned n = 4; links.size() < bytes; ++n)
    links += " 2:5020/" + std::to_string(n);
  return links;
}

// Show that a single area line of 10 MB stays whole: each plug-in changes
// only what it changes near its start, and every byte after that stands
// as it stood.
TEST(HugeLine, EachPluginKeepsItWhole) {
  const std::string links = ManyLinks(10 * kMb);
  {
    SCOPED_TRACE("blurbo puts its option in after the -$ flag");
    e2e::Scratch node;
    const std::string head = "EchoArea BIG.AREA D:\\Msg\\Big -$ ";
    const std::string old = "; before\r\n" + head + links + "\r\n; after\r\n";
    node.Write("squish.cfg", old);
    node.Write("blurbor.dsc", "BIG.AREA The big one\r\n");
    node.Write("Blurbor.dat",
               e2e::Params({{"SquishPath", node.WinPath("squish.cfg")}}));
    const e2e::Result r = RunMeasured(node, "blurbo");
    EXPECT_EQ(100, r.exitCode);
    EXPECT_EQ(kBlurboStart + "Echo:BIG.AREA\r\n", r.out);
    EXPECT_EQ("00", node.Read("Blurbor.End"));
    const std::string written = node.Read("squish.cfg");
    const std::string option = " -$n\"The big one\" ";
    const std::size_t at = std::string("; before\r\n").size() + head.size();
    ASSERT_EQ(old.size() + option.size(), written.size());
    EXPECT_EQ(old.substr(0, at), written.substr(0, at));
    EXPECT_EQ(option, written.substr(at, option.size()));
    EXPECT_TRUE(written.compare(at + option.size(), std::string::npos, old, at,
                                std::string::npos) == 0)
        << "the rest of the line is not byte for byte the same";
    ExpectMemoryWithin(r, LongestLine(old));
  }
  {
    SCOPED_TRACE("pmovion gives it a new path and keeps what follows it");
    e2e::Scratch node;
    Tree tree;
    MakeBase(node, "AUTO0001", &tree);
    const std::string old =
        Fill(node, "EchoArea BIG.AREA %\\AUTO0001 -$ ") + links + "\r\n";
    node.Write("squish.cfg", old);
    node.Write("Movionr.dat",
               e2e::Params({{"SquishPath", node.WinPath("squish.cfg")}}));
    tree["Movionr.dat"] = node.Read("Movionr.dat");
    const e2e::Result r = RunMeasured(node, "pmovion");
    EXPECT_EQ(100, r.exitCode);
    EXPECT_EQ(kPmovionStart +
                  Fill(node, "%\\AUTO0001 -> BIG.AREA :Renamed 4 files\r\n"),
              r.out);
    Moved(tree, "AUTO0001", "BIG.AREA");
    tree["squish.cfg"] =
        Fill(node, "EchoArea BIG.AREA %\\BIG.AREA -$ ") + links + "\r\n";
    tree["<backup>"] = old;
    tree["Movionr.End"] = "00";
    EXPECT_TRUE(Left(node) == tree) << "the files differ";
    ExpectMemoryWithin(r, old.size());
  }
  {
    SCOPED_TRACE("sweepo keeps a huge AREADEF line of a huge area line");
    e2e::Scratch node;
    const std::string squish =
        "EchoArea BIG.AREA D:\\Msg\\Big -$ " + links + "\r\n";
    const std::string kept =
        "AREADEF BIG.AREA \"" + links + "\" 0 Echo Squish D:\\Msg\\Big";
    const std::string old = kept + "\r\nAREADEF GONE x 0 Echo\r\n";
    node.Write("squish.cfg", squish);
    node.Write("GOLDAREA.INC", old);
    node.Write("Sweepor.dat",
               e2e::Params({{"SquishPath", node.WinPath("squish.cfg")},
                            {"Edit1", node.WinPath("GOLDAREA.INC")}}));
    const e2e::Result r = RunMeasured(node, "sweepo");
    EXPECT_EQ(100, r.exitCode);
    EXPECT_EQ(kSweepoStart + "Processing BIG.AREA\r\nProcessing GONE\r\n",
              r.out);
    EXPECT_EQ("00", node.Read("Sweepor.End"));
    EXPECT_TRUE(node.Read("GOLDAREA.INC") == kept + "\r\n")
        << "the kept line is not byte for byte the same";
    ExpectMemoryWithin(r, LongestLine(squish) + LongestLine(old));
  }
}

// Show that NUL bytes and bytes 128 to 255 pass through blurbo as any
// other byte: a NUL is a blank (code 0), so it ends a word and is trimmed
// at either end of a line, and it stays inside a line and a description;
// letters above 127 are never folded, so they match only themselves.
TEST(OddBytes, Blurbo) {
  e2e::Scratch node;
  const std::string list = Text(
      "T\xE4G.\x80\xFF  Beschreibung\0mit \xFC\0\r\n"
      "a  letter a\r\n"
      "\0\0\r\n");
  const std::string old = Text(
      "\0\0EchoArea T\xE4G.\x80\xFF D:\\Msg\\\xE4 -$ 1:2/3\0\r\n"
      "EchoArea t\xC4G.\x80\xFF D:\\x -$\r\n"
      "EchoArea A\0B D:\\x -$\r\n"
      "; \xA9 \0 comment\0\r\n"
      "\0\0\0\r\n");
  node.Write("squish.cfg", old);
  node.Write("blurbor.dsc", list);
  node.Write("Blurbor.dat",
             e2e::Params({{"SquishPath", node.WinPath("squish.cfg")},
                          {"Edit2", "\xE9t\xE9"}}));
  Tree tree = Left(node);
  const e2e::Result r = RunMeasured(node, "blurbo");
  EXPECT_EQ(100, r.exitCode);
  EXPECT_EQ(kBlurboStart +
                "Echo:T\xE4G.\x80\xFF\r\nEcho:t\xC4G.\x80\xFF\r\n"
                "Echo:A\r\n",
            r.out);
  tree["squish.cfg"] = Text(
      "EchoArea T\xE4G.\x80\xFF D:\\Msg\\\xE4 -$  -$n\"Beschreibung\0mit "
      "\xFC\" 1:2/3\r\n"
      "EchoArea t\xC4G.\x80\xFF D:\\x -$\r\n"
      "EchoArea A\0B D:\\x -$ -$n\"letter a\" \r\n"
      "; \xA9 \0 comment\r\n"
      "\r\n");
  tree["<backup>"] = old;
  tree["Blurbor.End"] = "00";
  EXPECT_EQ(tree, Left(node));
  ExpectMemoryWithin(r, list.size() + LongestLine(old));
}

// The same for pmovion: a tag of high bytes names the new base as it
// stands, a NUL ends a word, and a DEL byte makes no base name.
TEST(OddBytes, Pmovion) {
  if (e2e::UnderRunner())
    GTEST_SKIP() << "Wine gives names of bytes above 127 to the file system "
                    "in UTF-8, not as the bytes the configuration holds";
  e2e::Scratch node;
  Tree tree;
  MakeBase(node, "AUTO0001", &tree);
  MakeBase(node, "AUTO0002", &tree);
  const std::string old =
      Fill(node, Text("\0EchoArea R\xFC.\xE4rger %\\AUTO0001 -$\0 1:2/3\r\n"
                      "EchoArea A\0B %\\AUTO0003 -$\r\n"
                      "EchoArea DEL\x7F %\\AUTO0002 -$\r\n"
                      "; \xA9\0\xFF\r\n"));
  node.Write("squish.cfg", old);
  node.Write("Movionr.dat",
             e2e::Params({{"SquishPath", node.WinPath("squish.cfg")}}));
  tree["Movionr.dat"] = node.Read("Movionr.dat");
  const e2e::Result r = RunMeasured(node, "pmovion");
  EXPECT_EQ(100, r.exitCode);
  EXPECT_EQ(
      kPmovionStart + Fill(node,
                           "%\\AUTO0001 -> R\xFC.\xE4rger :Renamed 4 files\r\n"
                           "%\\AUTO0002 -> DEL\x7F :Not renamed\r\n"),
      r.out);
  Moved(tree, "AUTO0001", "R\xFC.\xE4rger");
  // "A" is the tag and "B" the path, which is no auto-named one.
  tree["squish.cfg"] =
      Fill(node, Text("EchoArea R\xFC.\xE4rger %\\R\xFC.\xE4rger -$\0 1:2/3\r\n"
                      "EchoArea A\0B %\\AUTO0003 -$\r\n"
                      "EchoArea DEL\x7F %\\AUTO0002 -$\r\n"
                      "; \xA9\0\xFF\r\n"));
  tree["<backup>"] = old;
  tree["Movionr.End"] = "00";
  EXPECT_EQ(tree, Left(node));
  ExpectMemoryWithin(r, old.size());
}

// The same for sweepo, the include file's name included: configuration
// lines are taken as they stand, so a NUL before the keyword hides an
// area; include lines are trimmed first, so NULs around them go.
TEST(OddBytes, Sweepo) {
  e2e::Scratch node;
  // Wine would look for a name of bytes above 127 in UTF-8.
  const std::string includeName =
      e2e::UnderRunner() ? "goldarea.inc" : "gold\xE4rea.inc";
  const std::string squish = Text(
      "EchoArea \xC4REA D:\\a\r\n"
      "EchoArea n\0x D:\\b\r\n"
      "NetArea \xE4\xF6\xFC D:\\c\r\n"
      "\0EchoArea HIDDEN D:\\h\r\n");
  const std::string old = Text(
      "AREADEF \xC4rea x\r\n"
      "AREADEF \xE4REA y\r\n"
      "AreaDef n\0tail\r\n"
      "\0\0AREADEF HIDDEN z\0\r\n"
      "; \xA9 comment \0\r\n"
      "AREADEF \xE4\xF6\xFC k\r\n");
  node.Write("squish.cfg", squish);
  node.Write(includeName, old);
  node.Write("Sweepor.dat",
             e2e::Params({{"SquishPath", node.WinPath("squish.cfg")},
                          {"Edit1", node.WinPath(includeName)}}));
  Tree tree = Left(node);
  const e2e::Result r = RunMeasured(node, "sweepo");
  EXPECT_EQ(100, r.exitCode);
  EXPECT_EQ(kSweepoStart +
                "Processing \xC4REA\r\nProcessing \xE4REA\r\nProcessing N\r\n"
                "Processing HIDDEN\r\nProcessing \xE4\xF6\xFC\r\n",
            r.out);
  tree[includeName] = Text(
      "AREADEF \xC4rea x\r\n"
      "AREADEF n\0tail\r\n"
      "; \xA9 comment\r\n"
      "AREADEF \xE4\xF6\xFC k\r\n");
  tree["<backup>"] = old;
  tree["Sweepor.End"] = "00";
  EXPECT_EQ(tree, Left(node));
  ExpectMemoryWithin(r, squish.size() + LongestLine(old));
}

// Show that a path that holds a NUL names no file, however the parameter
// file brings it: the run ends with "01" and changes nothing.
TEST(OddBytes, NulInSquishPath) {
  for (const char* program : {"blurbo", "pmovion", "sweepo"}) {
    SCOPED_TRACE(program);
    e2e::Scratch node;
    node.Write("squish.cfg", "EchoArea A D:\\a -$\r\n");
    node.Write("squish", "EchoArea A D:\\a -$\r\n");
    node.Write("blurbor.dsc", "A a\r\n");
    node.Write("GOLDAREA.INC", "AREADEF A x\r\n");
    const std::string params =
        e2e::Params({{"SquishPath", node.WinPath("squish") + Text("\0.cfg")},
                     {"Edit1", node.WinPath("GOLDAREA.INC")}});
    for (const char* name : {"Blurbor.dat", "Movionr.dat", "Sweepor.dat"})
      node.Write(name, params);
    Tree tree = node.Tree();
    const e2e::Result r = node.Run(program);
    EXPECT_EQ(100, r.exitCode);
    const std::string marker = std::string(program) == "blurbo" ? "Blurbor.End"
                               : std::string(program) == "pmovion"
                                   ? "Movionr.End"
                                   : "Sweepor.End";
    tree[marker] = "01";
    EXPECT_EQ(tree, node.Tree());
  }
}

// Show what a file of only CRs and a file of one Ctrl-Z give, in each file
// a plug-in reads. Lone CRs are dropped from a line, so CRs alone make one
// empty line, written back with CR LF as a file with no LF is. A Ctrl-Z
// where a line begins ends the file, and is kept after the last line.
TEST(OddFiles, OnlyCrsOrOneCtrlZ) {
  const std::string crs(1000, '\r');
  const std::string ctrlZ = "\x1a";
  const std::string area = "EchoArea A.B D:\\x -$\r\n";
  struct Row {
    const char* name;
    const char* program;
    std::map<std::string, std::string> files;  // besides the parameters
    Params params;                             // '%' is the node
    std::string console;                       // after the banner
    Tree changed;  // files the run changes or adds, besides the marker
    const char* marker;
  };
  const Row kRows[] = {
      {"blurbo: a configuration of CRs",
       "blurbo",
       {{"squish.cfg", crs}, {"blurbor.dsc", "A.B x\r\n"}},
       {{"SquishPath", "%\\squish.cfg"}},
       "\r\nreading descriptions...\r\n",
       {{"squish.cfg", "\r\n"}, {"<backup>", crs}},
       "00"},
      {"blurbo: a configuration of one Ctrl-Z",
       "blurbo",
       {{"squish.cfg", ctrlZ}, {"blurbor.dsc", "A.B x\r\n"}},
       {{"SquishPath", "%\\squish.cfg"}},
       "\r\nreading descriptions...\r\n",
       {{"squish.cfg", ctrlZ}},  // written back as it stood: no backup
       "00"},
      // One empty entry: no area has the empty tag.
      {"blurbo: a description list of CRs",
       "blurbo",
       {{"squish.cfg", area}, {"blurbor.dsc", crs}},
       {{"SquishPath", "%\\squish.cfg"}, {"Check2", "TRUE"}},
       "\r\nreading descriptions...\r\nEcho:A.B\r\n",
       {{"squish.cfg", "EchoArea A.B D:\\x -$ -$n\"A.B\" \r\n"},
        {"<backup>", area}},
       "00"},
      {"blurbo: a description list of one Ctrl-Z",
       "blurbo",
       {{"squish.cfg", area}, {"blurbor.dsc", ctrlZ}},
       {{"SquishPath", "%\\squish.cfg"}},
       "\r\nreading descriptions...\r\nEcho:A.B\r\n",
       {{"squish.cfg", area}},
       "00"},
      {"pmovion: a configuration of CRs",
       "pmovion",
       {{"squish.cfg", crs}},
       {{"SquishPath", "%\\squish.cfg"}},
       "\r\n",
       {{"squish.cfg", "\r\n"}, {"<backup>", crs}},
       "00"},
      {"pmovion: a configuration of one Ctrl-Z",
       "pmovion",
       {{"squish.cfg", ctrlZ}},
       {{"SquishPath", "%\\squish.cfg"}},
       "\r\n",
       {{"squish.cfg", ctrlZ}},
       "00"},
      // No area: the AREADEF line goes.
      {"sweepo: a configuration of CRs",
       "sweepo",
       {{"squish.cfg", crs}, {"GOLDAREA.INC", "AREADEF A.B x\r\n"}},
       {{"SquishPath", "%\\squish.cfg"}, {"Edit1", "%\\GOLDAREA.INC"}},
       "Processing A.B\r\n",
       {{"GOLDAREA.INC", ""}, {"<backup>", "AREADEF A.B x\r\n"}},
       "00"},
      {"sweepo: an include file of CRs",
       "sweepo",
       {{"squish.cfg", area}, {"GOLDAREA.INC", crs}},
       {{"SquishPath", "%\\squish.cfg"}, {"Edit1", "%\\GOLDAREA.INC"}},
       "",
       {{"GOLDAREA.INC", "\r\n"}, {"<backup>", crs}},
       "00"},
      {"sweepo: an include file of one Ctrl-Z",
       "sweepo",
       {{"squish.cfg", area}, {"GOLDAREA.INC", ctrlZ}},
       {{"SquishPath", "%\\squish.cfg"}, {"Edit1", "%\\GOLDAREA.INC"}},
       "",
       {{"GOLDAREA.INC", ctrlZ}},
       "00"},
      // A parameter file of CRs or one Ctrl-Z holds no parameter: there is
      // no configuration to open.
      {"blurbo: a parameter file of CRs",
       "blurbo",
       {{"Blurbor.dat", crs}},
       {},
       "\r\n",
       {},
       "01"},
      {"pmovion: a parameter file of one Ctrl-Z",
       "pmovion",
       {{"Movionr.dat", ctrlZ}},
       {},
       "\r\n",
       {},
       "01"},
      {"sweepo: a parameter file of CRs",
       "sweepo",
       {{"Sweepor.dat", crs}},
       {},
       "",
       {},
       "01"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    e2e::Scratch node;
    const std::string program = row.program;
    const std::string stem = program == "blurbo"    ? "Blurbor"
                             : program == "pmovion" ? "Movionr"
                                                    : "Sweepor";
    Params params;
    for (const auto& [key, value] : row.params)
      params.push_back({key, Fill(node, value)});
    node.Write(stem + ".dat", e2e::Params(params));
    for (const auto& [name, bytes] : row.files) node.Write(name, bytes);
    Tree tree = Left(node);
    const e2e::Result r = RunMeasured(node, program);
    EXPECT_EQ(100, r.exitCode);
    const std::string banner =
        program == "blurbo"    ? "Blurbosmith v1.0 for Orvane"
        : program == "pmovion" ? "Movionsmith v1.1 for Orvane"
                               : "Sweeposmith Plug v1.1 for Orvane";
    EXPECT_EQ(e2e::BannerLine(banner) + row.console, r.out);
    for (const auto& [name, bytes] : row.changed) tree[name] = bytes;
    tree[stem + ".End"] = row.marker;
    EXPECT_EQ(tree, Left(node));
    ExpectMemoryWithin(r, crs.size());
  }
}

// A parameter file of 100,000 lines, the real parameters last: decoys
// that are no key (a shorter word, a key with no separator, comments),
// then the keys, then later lines for the same keys, which lose.
std::string LongParameterFile(const Params& real) {
  std::string text;
  const char* const kDecoys[] = {
      "SquishPat=C:\\wrong.cfg", "Edit",     "Check1",
      "; Check1=TRUE",           "Radi=$1F", ""};
  for (int i = 0; i < 100000 - 2 * static_cast<int>(real.size()); ++i)
    text += std::string(kDecoys[i % 6]) + "\r\n";
  text += e2e::Params(real);
  for (const auto& [key, value] : real)
    text.append(key).append("=").append(value).append(".later\r\n");
  return text;
}

// Show that a parameter file of 100,000 lines is read as a short one: each
// plug-in finds its parameters, the first line of a key wins, and memory
// stays that of one line.
TEST(LongParameterFile, EachPluginFindsItsParameters) {
  {
    SCOPED_TRACE("blurbo");
    e2e::Scratch node;
    const std::string old = "EchoArea A.B D:\\x -$\r\n";
    node.Write("squish.cfg", old);
    node.Write("blurbor.dsc", "");
    const std::string params = LongParameterFile(
        {{"SquishPath", node.WinPath("squish.cfg")}, {"Check2", "TRUE"}});
    node.Write("Blurbor.dat", params);
    Tree tree = Left(node);
    const e2e::Result r = RunMeasured(node, "blurbo");
    EXPECT_EQ(100, r.exitCode);
    EXPECT_EQ(kBlurboStart + "Echo:A.B\r\n", r.out);
    tree["squish.cfg"] = "EchoArea A.B D:\\x -$ -$n\"A.B\" \r\n";
    tree["<backup>"] = old;
    tree["Blurbor.End"] = "00";
    EXPECT_EQ(tree, Left(node));
    ExpectMemoryWithin(r, LongestLine(params) + old.size());
  }
  {
    SCOPED_TRACE("pmovion");
    e2e::Scratch node;
    Tree tree;
    MakeBase(node, "AUTO0001", &tree);
    const std::string old = Fill(node, "EchoArea A.B %\\AUTO0001 -$\r\n");
    node.Write("squish.cfg", old);
    const std::string params =
        LongParameterFile({{"SquishPath", node.WinPath("squish.cfg")},
                           {"Check1", "TRUE"},
                           {"Edit1", "_"}});
    node.Write("Movionr.dat", params);
    tree["Movionr.dat"] = params;
    const e2e::Result r = RunMeasured(node, "pmovion");
    EXPECT_EQ(100, r.exitCode);
    EXPECT_EQ(
        kPmovionStart + Fill(node, "%\\AUTO0001 -> A.B :Renamed 4 files\r\n"),
        r.out);
    Moved(tree, "AUTO0001", "A_B");
    tree["squish.cfg"] = Fill(node, "EchoArea A.B %\\A_B -$\r\n");
    tree["<backup>"] = old;
    tree["Movionr.End"] = "00";
    EXPECT_EQ(tree, Left(node));
    ExpectMemoryWithin(r, LongestLine(params) + old.size());
  }
  {
    SCOPED_TRACE("sweepo");
    e2e::Scratch node;
    const std::string old = "AREADEF A.B x\r\nAREADEF GONE y\r\n";
    node.Write("squish.cfg", "EchoArea A.B D:\\x -$\r\n");
    node.Write("GOLDAREA.INC", old);
    const std::string params =
        LongParameterFile({{"SquishPath", node.WinPath("squish.cfg")},
                           {"Edit1", node.WinPath("GOLDAREA.INC")},
                           {"Check1", "TRUE"}});
    node.Write("Sweepor.dat", params);
    Tree tree = Left(node);
    e2e::RunOptions options;
    options.stdinText = "\r\n";
    const e2e::Result r = RunMeasured(node, "sweepo", options);
    EXPECT_EQ(100, r.exitCode);
    EXPECT_EQ(kSweepoStart +
                  "Processing A.B\r\nProcessing GONE\r\n"
                  "-------------------\r\nDeleted/Total: 1/2\r\n\r\n"
                  "Press Enter to Continue...\r\n",
              r.out);
    tree["GOLDAREA.INC"] = "AREADEF A.B x\r\n";
    tree["<backup>"] = old;
    tree["Sweepor.End"] = "00";
    EXPECT_EQ(tree, Left(node));
    ExpectMemoryWithin(r, LongestLine(params) + old.size());
  }
}

// Show that a description list of 200,000 entries gives each area the
// description of the first entry with its tag, wherever that stands.
TEST(LongDescriptionList, FirstEntryOfATagWins) {
  e2e::Scratch node;
  std::string list;
  char entry[80];
  for (unsigned n = 0; n < 200000; ++n) {
    // The 150,000th entry repeats the tag of the tenth, and loses.
    const unsigned tag = n == 150000 ? 10 : n;
    std::snprintf(entry, sizeof entry, "LIST.%06u  Description number %u\r\n",
                  tag, n);
    list += entry;
  }
  const std::string old =
      "EchoArea list.000000 D:\\a -$\r\n"
      "EchoArea LIST.000010 D:\\b -$\r\n"
      "EchoArea LIST.199999 D:\\c -$\r\n"
      "EchoArea LIST.200000 D:\\d -$\r\n";
  node.Write("squish.cfg", old);
  node.Write("blurbor.dsc", list);
  node.Write("Blurbor.dat",
             e2e::Params({{"SquishPath", node.WinPath("squish.cfg")}}));
  Tree tree = Left(node);
  const e2e::Result r = RunMeasured(node, "blurbo");
  EXPECT_EQ(100, r.exitCode);
  EXPECT_EQ(kBlurboStart +
                "Echo:list.000000\r\nEcho:LIST.000010\r\nEcho:LIST.199999\r\n"
                "Echo:LIST.200000\r\n",
            r.out);
  tree["squish.cfg"] =
      "EchoArea list.000000 D:\\a -$ -$n\"Description number 0\" \r\n"
      "EchoArea LIST.000010 D:\\b -$ -$n\"Description number 10\" \r\n"
      "EchoArea LIST.199999 D:\\c -$ -$n\"Description number 199999\" \r\n"
      "EchoArea LIST.200000 D:\\d -$\r\n";
  tree["<backup>"] = old;
  tree["Blurbor.End"] = "00";
  EXPECT_EQ(tree, Left(node));
  ExpectMemoryWithin(r, list.size() + LongestLine(old));
}

}  // namespace
