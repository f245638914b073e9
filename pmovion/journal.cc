// The journal of a rename run.
//
// It is a text file of CR LF lines, fields parted by a TAB (base paths are
// single words of the configuration and hold no blank):
//
//   Movionsmith journal 2
//   config <the configuration's file name>
//   base <old base path> <new base path>
//   file <old file path> <new file path>     (one per file of that base)
//   ...
//   end
//
// The last line is written with the rest and made durable before the first
// file moves, so a journal without it is one whose run changed nothing.
// Version 1 had no config line and was named pmovion.jnl for the whole
// directory; such a journal is still mended.
#include "pmovion/journal.h"

#include <algorithm>
#include <string_view>

#include "kernel/line_path.h"
#include "kernel/platform.h"
#include "kernel/sys_utils.h"

namespace pmovion::journal {
namespace {

const char kHeader[] = "Movionsmith journal 2";
const char kSharedHeader[] = "Movionsmith journal 1";
const char kEnd[] = "end";
const char kEnding[] = ".pmovion.jnl";
constexpr std::size_t kBlock = std::size_t{64} * 1024;

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    at = end + 1;
  }
  return lines;
}

// The two names after the line's keyword, or false when it has not both.
bool Fields(const std::string& line, std::string* first, std::string* second) {
  std::size_t tab1 = line.find('\t');
  std::size_t tab2 =
      tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
  if (tab2 == std::string::npos) return false;
  *first = line.substr(tab1 + 1, tab2 - tab1 - 1);
  *second = line.substr(tab2 + 1);
  return true;
}

// The file's first block into *text; the rest of it too only when its
// first line is one of our headers, which *ours then tells.
int ReadJournal(const std::string& path, std::string* text, bool* ours) {
  *ours = false;
  platform::Handle handle = platform::kNoHandle;
  if (int error = platform::OpenRead(path, &handle)) return error;
  int error = 0;
  std::vector<char> block(kBlock);
  for (bool first = true;; first = false) {
    std::size_t got = 0;
    error = platform::Read(handle, block.data(), block.size(), &got);
    if (error != 0 || got == 0) break;
    text->append(block.data(), got);
    if (!first) continue;
    const std::string head = text->substr(0, text->find('\n'));
    const std::string header = head.substr(0, head.find('\r'));
    *ours = header == kHeader || header == kSharedHeader;
    if (!*ours) break;
  }
  platform::Close(handle);
  return error;
}

// True when the text is the start of our header and no more, as a run
// stopped before its first write was whole leaves the journal.
bool CutInItsHeader(const std::string& text) {
  const std::string header = std::string(kHeader) + "\r\n";
  return text.size() < header.size() &&
         header.compare(0, text.size(), text) == 0;
}

// True when `path` is a file of the base `base`: the base's path, in any
// case of letters, and one of the four extensions.
bool OfBase(const std::string& path, const std::string& base) {
  const std::string folded = message_base::FoldedName(path);
  const std::string stem = message_base::FoldedName(base);
  if (folded.size() != stem.size() + 4 ||
      folded.compare(0, stem.size(), stem) != 0)
    return false;
  const std::string extension = folded.substr(stem.size());
  for (const char* known : message_base::kExtensions)
    if (extension == message_base::FoldedName(known)) return true;
  return false;
}

// A journal read whole.
struct Parsed {
  bool whole = false;   // it ends with its end line
  bool shared = false;  // the directory's journal of version 1
  std::string config;   // version 2: the configuration's name
  std::vector<PlannedBase> plan;
};

// The plan a journal holds. False when it is not one of ours at all: a
// line this program never writes, or a file outside its base.
bool Parse(const std::vector<std::string>& lines, Parsed* parsed) {
  if (lines.empty()) return false;
  parsed->shared = lines.front() == kSharedHeader;
  if (!parsed->shared && lines.front() != kHeader) return false;
  parsed->whole = lines.back() == kEnd;
  std::size_t i = 1;
  if (!parsed->shared) {
    if (lines.size() < 2 || lines[1].compare(0, 7, "config\t") != 0)
      return !parsed->whole;
    parsed->config = lines[1].substr(7);
    i = 2;
  }
  const std::size_t last = parsed->whole ? lines.size() - 1 : lines.size();
  for (; i < last; ++i) {
    std::string first;
    std::string second;
    // A journal cut short may end in the middle of a line.
    if (!Fields(lines[i], &first, &second))
      return !parsed->whole && i + 1 == last;
    if (lines[i].compare(0, 5, "base\t") == 0) {
      parsed->plan.push_back({first, second, {}});
    } else if (lines[i].compare(0, 5, "file\t") == 0 && !parsed->plan.empty()) {
      // Only the paths this program plans: a file of the base, and its
      // new name a file of the new base.
      PlannedBase& base = parsed->plan.back();
      if (!OfBase(first, base.oldBase) || !OfBase(second, base.newBase))
        return false;
      base.files.emplace_back(first, second);
    } else {
      return false;
    }
  }
  return true;
}

// Keeps the file under `keep`, the name the configuration uses, and lets
// `other` go only where that loses nothing.
int Mend(const std::string& keep, const std::string& other,
         std::string* stuck) {
  platform::FileInfo left;
  int error = platform::InspectPath(other, &left);
  if (platform::IsMissing(error)) return 0;
  *stuck = other;
  if (error != 0) return error;
  platform::FileInfo kept;
  error = platform::InspectPath(keep, &kept);
  if (platform::IsMissing(error)) return platform::Move(other, keep);
  *stuck = keep;
  if (error != 0) return error;
  // Two different files: the tosser may have made a fresh base under the
  // name the configuration did not use, and only the sysop can merge them.
  if (!platform::SameFile(kept, left) || left.links < 2) return 0;
  *stuck = other;
  error = platform::Delete(other);
  return platform::IsMissing(error) ? 0 : error;
}

// Makes the directory entries of every directory the plan touched durable.
int SyncDirectories(const std::vector<PlannedBase>& plan) {
  std::vector<std::string> done;
  int first = 0;
  for (const PlannedBase& base : plan) {
    for (const auto& [from, to] : base.files) {
      for (const std::string& path : {from, to}) {
        const std::string dir = line_path::DirectoryPrefix(path);
        if (std::find(done.begin(), done.end(), dir) != done.end()) continue;
        done.push_back(dir);
        const int error = platform::SyncDirectoryOf(path);
        if (first == 0) first = error;
      }
    }
  }
  return first;
}

// True when the configuration names one of the plan's base paths.
bool NamesABase(const std::vector<PlannedBase>& plan,
                const message_base::NamedPaths& named) {
  for (const PlannedBase& base : plan)
    if (named.Count(base.oldBase) > 0 || named.Count(base.newBase) > 0)
      return true;
  return false;
}

bool SameName(const std::string& a, const std::string& b) {
  if (!platform::FileNamesIgnoreCase()) return a == b;
  return sys_utils::UpperCase(a) == sys_utils::UpperCase(b);
}

// Every planned file under the name the standing configuration gives its
// base; then the journal goes.
Recovered MendAll(const std::string& path, const Parsed& parsed,
                  const message_base::NamedPaths& named) {
  Recovered result;
  for (const PlannedBase& base : parsed.plan) {
    const bool oldNamed = named.Count(base.oldBase) > 0;
    const bool newNamed = named.Count(base.newBase) > 0;
    // A configuration that names both, or neither, says nothing of where
    // this base belongs; its files stay where they are.
    if (oldNamed == newNamed) continue;
    for (const auto& [from, to] : base.files) {
      result.error = newNamed ? Mend(to, from, &result.stuck)
                              : Mend(from, to, &result.stuck);
      if (result.error != 0) return result;
    }
  }
  result.stuck = path;
  if ((result.error = SyncDirectories(parsed.plan)) != 0) return result;
  result.error = Remove(path);
  if (result.error == 0) result.stuck.clear();
  return result;
}

// Mends from the journal at `path`, when it is one of ours that this run
// may mend.
Recovered RecoverFrom(const std::string& path, const std::string& config,
                      const message_base::NamedPaths& named) {
  const std::string configName = line_path::FileName(config);
  std::string text;
  bool ours = false;
  Recovered result;
  result.error = ReadJournal(path, &text, &ours);
  if (platform::IsMissing(result.error)) return {};
  result.stuck = path;
  if (result.error != 0) return result;
  // A run stopped before the header was whole wrote nothing else.
  if (!ours && CutInItsHeader(text) && path == PathFor(config)) {
    result.error = Remove(path);
    if (result.error == 0) result.stuck.clear();
    return result;
  }
  // Not ours: a sysop's notes under the name, say. It stops no run.
  if (!ours) return {};
  Parsed parsed;
  if (!Parse(SplitLines(text), &parsed)) return {};
  // The directory's shared journal is another configuration's unless this
  // one names one of its bases. A journal named after this configuration
  // is its own, but one that says it is another's is left as it stands.
  if (parsed.shared ? !NamesABase(parsed.plan, named)
                    : parsed.whole && !SameName(parsed.config, configName))
    return {};
  // Stopped while the journal was written: not a file had moved yet.
  if (!parsed.whole) {
    result.error = Remove(path);
    if (result.error == 0) result.stuck.clear();
    return result;
  }
  return MendAll(path, parsed, named);
}

// Writes the journal's text in blocks as it is made: a hub's plan runs to
// tens of megabytes, which a text made whole first would hold twice over.
class Writer {
 public:
  explicit Writer(platform::Handle handle) : handle_(handle) {}
  void Line(std::string_view a, std::string_view b = {},
            std::string_view c = {}) {
    text_.append(a);
    if (!b.empty() || !c.empty())
      text_.append("\t").append(b).append("\t").append(c);
    text_.append("\r\n");
    if (text_.size() >= kBlock) Flush();
  }
  int Finish() {
    Flush();
    return error_;
  }

 private:
  void Flush() {
    if (error_ == 0 && !text_.empty())
      error_ = platform::Write(handle_, text_.data(), text_.size());
    text_.clear();
  }
  platform::Handle handle_;
  std::string text_;
  int error_ = 0;
};

// Creates the journal, lets `fill` write its lines between the header and
// the end line, and makes it durable; removes it again on any failure.
template <typename Fill>
int WriteJournal(const std::string& config, Fill&& fill) {
  const std::string path = PathFor(config);
  platform::Handle handle = platform::kNoHandle;
  if (int error = platform::CreateExclusive(path, &handle)) return error;
  Writer writer(handle);
  writer.Line(kHeader);
  writer.Line(std::string("config\t") + line_path::FileName(config));
  fill(writer);
  writer.Line(kEnd);
  int error = writer.Finish();
  if (error == 0) error = platform::Sync(handle);
  const int closed = platform::Close(handle);
  if (error == 0) error = closed;
  if (error == 0) error = platform::SyncDirectoryOf(path);
  if (error != 0) platform::Delete(path);
  return error;
}

}  // namespace

std::string PathFor(const std::string& config) {
  return line_path::SiblingPath(config, line_path::FileName(config) + kEnding);
}

int Write(const std::string& config,
          const std::vector<message_base::BaseMove>& moves) {
  return WriteJournal(config, [&moves](Writer& writer) {
    for (const message_base::BaseMove& move : moves) {
      writer.Line("base", move.oldBase, move.newBase);
      for (const message_base::FileMove& file : move.files)
        writer.Line("file", message_base::OldPath(move, file),
                    message_base::NewPath(move, file));
    }
  });
}

int Write(const std::string& config, const std::vector<PlannedBase>& plan) {
  return WriteJournal(config, [&plan](Writer& writer) {
    for (const PlannedBase& base : plan) {
      writer.Line("base", base.oldBase, base.newBase);
      for (const auto& [from, to] : base.files) writer.Line("file", from, to);
    }
  });
}

int Remove(const std::string& path) {
  if (int error = platform::Delete(path)) return error;
  return platform::SyncDirectoryOf(path);
}

Recovered Recover(const std::string& config,
                  const message_base::NamedPaths& named) {
  Recovered own = RecoverFrom(PathFor(config), config, named);
  if (own.error != 0) return own;
  return RecoverFrom(line_path::SiblingPath(config, kSharedName), config,
                     named);
}

bool NameTaken(const std::string& config) {
  const std::string path = PathFor(config);
  platform::FileInfo info;
  const int error = platform::InspectPath(path, &info);
  if (platform::IsMissing(error)) return false;
  std::string text;
  bool ours = false;
  if (error != 0 || ReadJournal(path, &text, &ours) != 0) return true;
  // A journal Recover takes for this configuration is no file in the way.
  if (!ours) return !CutInItsHeader(text);
  Parsed parsed;
  if (!Parse(SplitLines(text), &parsed) || parsed.shared) return true;
  return parsed.whole && !SameName(parsed.config, line_path::FileName(config));
}

std::vector<std::string> ListedFiles(const std::string& config) {
  std::vector<std::string> files;
  for (const std::string& path :
       {PathFor(config), line_path::SiblingPath(config, kSharedName)}) {
    std::string text;
    bool ours = false;
    Parsed parsed;
    if (ReadJournal(path, &text, &ours) != 0 || !ours ||
        !Parse(SplitLines(text), &parsed))
      continue;
    for (const PlannedBase& base : parsed.plan) {
      for (const auto& [from, to] : base.files) {
        files.push_back(from);
        files.push_back(to);
      }
    }
  }
  return files;
}

bool Pending(const std::string& config) {
  for (const std::string& path :
       {PathFor(config), line_path::SiblingPath(config, kSharedName)}) {
    std::string text;
    bool ours = false;
    if (ReadJournal(path, &text, &ours) == 0 && ours) return true;
  }
  return false;
}

}  // namespace pmovion::journal
