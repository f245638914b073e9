// The floor of a plug-in's run, for bench/run: the least file work that
// any program doing the same job must do, in one process, so that a
// plug-in is timed against its work and not against the starting of tools.
//
//   floor STEP...
//
// The steps run in the order given:
//
//   read FILE          reads FILE to its end in 64 KiB blocks
//   write FILE BYTES   creates FILE, writes BYTES bytes to it in 64 KiB
//                      blocks, flushes it to disk and closes it
//   journal LIST FILE  takes the moves of LIST, a line "FROM TO" each, and
//                      writes LIST's bytes to the new file FILE, flushed to
//                      disk with its directory: a mover that survives a
//                      crash has its plan on disk before a name changes
//   link               gives every FROM its second name TO, then flushes
//                      each directory that got a name
//   unlink             removes every FROM, then flushes each directory
//                      that lost one
//   remove FILE        removes FILE
//
// A plug-in reads every file it reads in 64 KiB blocks, and writes its
// new file and flushes it, as the steps do; it does more than the steps
// (it parses, keeps a backup, replaces in one step), and that is what the
// ratio to this floor measures. The exit status is 0, or 1 after a message
// naming the step and the file.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t kBlock = std::size_t{64} * 1024;

using Moves = std::vector<std::pair<std::string, std::string>>;

[[noreturn]] void Fail(const char* step, const std::string& path) {
  std::fprintf(stderr, "floor: %s %s: %s\n", step, path.c_str(),
               std::strerror(errno));
  std::exit(1);
}

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: floor [read FILE] [write FILE BYTES] "
               "[journal LIST FILE] [link] [unlink] [remove FILE] ...\n");
  std::exit(2);
}

// Reads the file to its end; its bytes, when `keep` is given.
void ReadFile(const std::string& path, std::string* keep = nullptr) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("read", path);
  std::vector<char> block(kBlock);
  for (;;) {
    const ssize_t got = ::read(fd, block.data(), block.size());
    if (got < 0) Fail("read", path);
    if (got == 0) break;
    if (keep != nullptr)
      keep->append(block.data(), static_cast<std::size_t>(got));
  }
  ::close(fd);
}

void WriteAll(int fd, const char* data, std::size_t size,
              const std::string& path) {
  while (size > 0) {
    const ssize_t put = ::write(fd, data, size);
    if (put < 0) Fail("write", path);
    data += put;
    size -= static_cast<std::size_t>(put);
  }
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

void SyncDirectory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) Fail("sync directory", dir);
  ::close(fd);
}

// A new file of `bytes` bytes of text, on disk when this returns.
void WriteFile(const std::string& path, std::size_t bytes) {
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) Fail("write", path);
  std::string block;
  while (block.size() < kBlock)
    block += "EchoArea FLOOR.AREA mail\\floor -$\r\n";
  for (std::size_t left = bytes; left > 0;) {
    const std::size_t size = left < kBlock ? left : kBlock;
    WriteAll(fd, block.data(), size, path);
    left -= size;
  }
  if (::fsync(fd) != 0) Fail("sync", path);
  if (::close(fd) != 0) Fail("close", path);
}

// The moves of the list, which becomes the journal as it stands.
Moves WriteJournal(const std::string& list, const std::string& path) {
  std::string text;
  ReadFile(list, &text);
  Moves moves;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::size_t blank = text.find(' ', at);
    if (blank == std::string::npos || blank > end) {
      errno = EINVAL;
      Fail("journal", list);
    }
    moves.emplace_back(text.substr(at, blank - at),
                       text.substr(blank + 1, end - blank - 1));
    at = end + 1;
  }
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) Fail("journal", path);
  for (std::size_t at = 0; at < text.size(); at += kBlock)
    WriteAll(fd, text.data() + at, std::min(kBlock, text.size() - at), path);
  if (::fsync(fd) != 0) Fail("sync", path);
  if (::close(fd) != 0) Fail("close", path);
  SyncDirectory(DirectoryOf(path));
  return moves;
}

void LinkAll(const Moves& moves) {
  std::set<std::string> dirs;
  for (const auto& [from, to] : moves) {
    if (::link(from.c_str(), to.c_str()) != 0) Fail("link", from);
    dirs.insert(DirectoryOf(to));
  }
  for (const std::string& dir : dirs) SyncDirectory(dir);
}

void UnlinkAll(const Moves& moves) {
  std::set<std::string> dirs;
  for (const auto& [from, to] : moves) {
    if (::unlink(from.c_str()) != 0) Fail("unlink", from);
    dirs.insert(DirectoryOf(from));
  }
  for (const std::string& dir : dirs) SyncDirectory(dir);
}

}  // namespace

int main(int argc, char** argv) {
  Moves moves;  // the journal's, for the link and unlink steps
  for (int i = 1; i < argc; ++i) {
    const std::string step = argv[i];
    const auto operand = [&]() -> std::string {
      if (i + 1 >= argc) Usage();
      return argv[++i];
    };
    if (step == "read") {
      ReadFile(operand());
    } else if (step == "write") {
      const std::string path = operand();
      WriteFile(path, std::strtoull(operand().c_str(), nullptr, 10));
    } else if (step == "journal") {
      const std::string list = operand();
      moves = WriteJournal(list, operand());
    } else if (step == "link") {
      LinkAll(moves);
    } else if (step == "unlink") {
      UnlinkAll(moves);
    } else if (step == "remove") {
      const std::string path = operand();
      if (::unlink(path.c_str()) != 0) Fail("remove", path);
    } else {
      Usage();
    }
  }
  return 0;
}
