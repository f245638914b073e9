// Squish message bases and the new names of their files.
#include "pmovion/message_base.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string_view>

#include "kernel/line_path.h"
#include "kernel/platform.h"
#include "kernel/sys_utils.h"
#include "kernel/textio.h"

namespace pmovion::message_base {
namespace {

const char* const kDevices[] = {"CON", "PRN",    "AUX",
                                "NUL", "CONIN$", "CONOUT$"};

// COM and LPT with one digit name ports. Windows reserves 0 as well, and
// takes the superscripts one to three of its code page (B9, B2, B3) for
// digits: a base named COM\xB9 would be the port COM1.
bool IsPortName(const std::string& stem) {
  if (stem.size() != 4) return false;
  if (stem.compare(0, 3, "COM") != 0 && stem.compare(0, 3, "LPT") != 0)
    return false;
  const auto digit = static_cast<unsigned char>(stem[3]);
  return (digit >= '0' && digit <= '9') || digit == 0xB9 || digit == 0xB2 ||
         digit == 0xB3;
}

// One byte as FoldedName folds it: a-z as A-Z, '/' as '\\'.
char FoldedByte(char c) { return c == '/' ? '\\' : sys_utils::UpperAscii(c); }

// Orders names as their FoldedName would order them, without folded copies.
bool FoldedLess(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto x = static_cast<unsigned char>(FoldedByte(a[i]));
    const auto y = static_cast<unsigned char>(FoldedByte(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

bool HasBaseExtension(const std::string& name) {
  if (name.size() < 4) return false;
  const std::string extension = FoldedName(name.substr(name.size() - 4));
  for (const char* base : kExtensions)
    if (extension == FoldedName(base)) return true;
  return false;
}

const Listing& ListingOf(Directories& directories, const std::string& dir) {
  auto [it, added] = directories.try_emplace(dir);
  if (!added) return it->second;
  Listing& listing = it->second;
  std::vector<std::string>& names = listing.names;
  listing.error = platform::ListDirectory(dir, &names);
  if (platform::IsMissing(listing.error)) {
    listing.error = 0;
    listing.missing = true;
  }
  names.erase(std::remove_if(names.begin(), names.end(),
                             [](const std::string& name) {
                               return !HasBaseExtension(name);
                             }),
              names.end());
  names.shrink_to_fit();
  std::sort(names.begin(), names.end(), FoldedLess);
  return listing;
}

// The names under which the file `leaf` + `extension` stands, in any case:
// a run of the sorted listing, empty when there is none.
std::pair<const std::string*, const std::string*> NamesOf(
    const Listing& listing, const std::string& leaf, const char* extension) {
  const std::string name = leaf + extension;
  auto range = std::equal_range(listing.names.begin(), listing.names.end(),
                                name, FoldedLess);
  return {listing.names.data() + (range.first - listing.names.begin()),
          listing.names.data() + (range.second - listing.names.begin())};
}

}  // namespace

const char* const kExtensions[4] = {".sqd", ".sqi", ".sql", ".sqp"};

std::string FoldedName(const std::string& path) {
  std::string folded = path;
  for (char& c : folded) c = FoldedByte(c);
  return folded;
}

void NamedPaths::Add(const std::string& path) {
  spans_.push_back({text_.size(), path.size()});
  text_ += FoldedName(path);
}

void NamedPaths::Seal() {
  std::sort(spans_.begin(), spans_.end(), [this](Span a, Span b) {
    return std::string_view(text_).substr(a.at, a.size) <
           std::string_view(text_).substr(b.at, b.size);
  });
}

std::size_t NamedPaths::Count(const std::string& path) const {
  const std::string key = FoldedName(path);
  const std::string_view text(text_);
  const auto textOf = [text](Span span) {
    return text.substr(span.at, span.size);
  };
  auto it = std::lower_bound(
      spans_.begin(), spans_.end(), key,
      [&](Span span, const std::string& k) { return textOf(span) < k; });
  std::size_t count = 0;
  for (; it != spans_.end() && textOf(*it) == key; ++it) ++count;
  return count;
}

bool IsSafeBaseName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name)
    if (c < 32 || c == 127 || std::strchr("\\/:*?\"<>|", c) != nullptr)
      return false;
  // Windows takes a device name for the device, whatever follows its dot.
  const std::string stem = FoldedName(name.substr(0, name.find('.')));
  for (const char* device : kDevices)
    if (stem == device) return false;
  return !IsPortName(stem);
}

Found PlanBaseMove(Directories& directories, const std::string& oldBase,
                   const std::string& newBase, BaseMove* move) {
  *move = BaseMove{oldBase, newBase, {}};
  const std::string oldDir = line_path::DirectoryPrefix(oldBase);
  const std::string newDir = line_path::DirectoryPrefix(newBase);
  move->files.reserve(4);
  const Listing& from = ListingOf(directories, oldDir);
  const Listing& to = ListingOf(directories, newDir);
  // A directory that cannot be read may hold the base, or a file in the
  // way: taking either for absent would orphan the mail.
  if (from.error != 0 || to.error != 0) return Found::kUnsearchable;
  if (from.missing) return Found::kNoDirectory;
  if (from.names.empty()) return Found::kNoBases;
  const std::string oldLeaf = oldBase.substr(oldDir.size());
  const std::string newLeaf = newBase.substr(newDir.size());
  for (const char* extension : kExtensions) {
    auto [first, last] = NamesOf(to, newLeaf, extension);
    if (first != last) return Found::kTargetTaken;
  }
  for (const char* extension : kExtensions) {
    auto [first, last] = NamesOf(from, oldLeaf, extension);
    if (first == last) continue;
    if (last - first > 1) return Found::kCaseClash;
    move->files.push_back({*first, false});
  }
  for (const FileMove& file : move->files)
    if (platform::CheckMovable(OldPath(*move, file)) != 0)
      return Found::kUnmovable;
  return Found::kReady;
}

std::string OldPath(const BaseMove& move, const FileMove& file) {
  return line_path::DirectoryPrefix(move.oldBase) + file.name;
}

std::string NewPath(const BaseMove& move, const FileMove& file) {
  const std::size_t size = file.name.size();
  return move.newBase + file.name.substr(size < 4 ? 0 : size - 4);
}

bool FileOfPaths(const BaseMove& move, const std::string& from,
                 const std::string& to, FileMove* file) {
  const std::string dir = line_path::DirectoryPrefix(move.oldBase);
  if (from.size() < dir.size() + 4 || from.compare(0, dir.size(), dir) != 0)
    return false;
  *file = {from.substr(dir.size()), false};
  return file->name.find_first_of("\\/") == std::string::npos &&
         OldPath(move, *file) == from && NewPath(move, *file) == to;
}

Renamed RenameMessageBase(BaseMove& move) {
  for (std::size_t i = 0; i < move.files.size(); ++i) {
    FileMove& file = move.files[i];
    const std::string from = OldPath(move, file);
    const std::string to = NewPath(move, file);
    int error = platform::Link(from, to);
    file.linked = error == 0;
    // FAT, many network shares and protected links give no second name;
    // there the file moves, and a crash is mended by the next run.
    if (error != 0 && error != platform::NameTakenError())
      error = platform::Move(from, to);
    if (error == 0) continue;
    BaseMove done{move.oldBase, move.newBase, {}};
    done.files.assign(move.files.begin(),
                      move.files.begin() + static_cast<std::ptrdiff_t>(i));
    return TakeBack(done) ? Renamed::kNotRenamed : Renamed::kSplit;
  }
  return Renamed::kRenamed;
}

bool TakeBack(const BaseMove& move) {
  bool whole = true;
  for (auto it = move.files.rbegin(); it != move.files.rend(); ++it) {
    const std::string from = OldPath(move, *it);
    const std::string to = NewPath(move, *it);
    const int error =
        it->linked ? platform::Delete(to) : platform::Move(to, from);
    if (error == 0 || (it->linked && platform::IsMissing(error))) continue;
    textio::Fail(error, it->linked ? "remove" : "move back", to);
    whole = false;
  }
  return whole;
}

bool DropOldNames(const BaseMove& move) {
  bool dropped = true;
  for (const FileMove& file : move.files) {
    if (!file.linked) continue;
    const std::string from = OldPath(move, file);
    const int error = platform::Delete(from);
    if (error == 0 || platform::IsMissing(error)) continue;
    textio::Fail(error, "remove", from);
    dropped = false;
  }
  return dropped;
}

int SyncDirectories(const std::vector<BaseMove>& moves) {
  std::set<std::string> done;
  int first = 0;
  for (const BaseMove& move : moves) {
    if (move.files.empty()) continue;
    // Every file of a base lies in the old base's directory, and takes
    // its new name in the new base's.
    const FileMove& file = move.files.front();
    for (const std::string& path : {OldPath(move, file), NewPath(move, file)}) {
      if (!done.insert(line_path::DirectoryPrefix(path)).second) continue;
      const int error = platform::SyncDirectoryOf(path);
      if (first == 0) first = error;
    }
  }
  return first;
}

}  // namespace pmovion::message_base
