// The operating system calls of the plug-ins on Linux: POSIX, and the calls
// only Linux has (getrandom, pipe2, renameat2, /proc/self/exe). The build
// takes it for Linux alone and stops on any other system.
#if !defined(__linux__)
#error "kernel/platform_linux.cc is Linux's platform layer"
#endif

#include <dirent.h>
#include <fcntl.h>
#include <linux/limits.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "host_platform.h"
#include "platform.h"

namespace platform {
namespace {

// Waits up to `seconds` for flock(fd) to be had. 0, LockBusyError() when
// the wait ran out, or another error number.
int FlockWithin(int fd, int seconds) {
  struct timespec start;
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno != EWOULDBLOCK && errno != EINTR) return errno;
    struct timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const long long waitedMs = (now.tv_sec - start.tv_sec) * 1000LL +
                               (now.tv_nsec - start.tv_nsec) / 1000000;
    if (waitedMs >= seconds * 1000LL) return EWOULDBLOCK;
    struct timespec pause = {0, 20L * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
}

// The configuration names Windows paths; here every backslash is a
// separator and a leading drive letter names the one file system. A NUL
// would cut the name short and so name another file: no such path maps.
bool MapPath(const std::string& path, std::string* mapped) {
  if (path.find('\0') != std::string::npos) return false;
  *mapped = path;
  if (mapped->size() >= 2 && (*mapped)[1] == ':' &&
      (((*mapped)[0] >= 'A' && (*mapped)[0] <= 'Z') ||
       ((*mapped)[0] >= 'a' && (*mapped)[0] <= 'z')))
    mapped->erase(0, 2);
  for (char& c : *mapped)
    if (c == '\\') c = '/';
  return true;
}

// 0 for a call that succeeded, its errno otherwise.
int ResultOf(int result) { return result == 0 ? 0 : errno; }

int OpenFd(const std::string& path, int flags, mode_t mode, int* fd) {
  std::string mapped;
  if (!MapPath(path, &mapped)) return EINVAL;
  do {
    *fd = ::open(mapped.c_str(), flags | O_CLOEXEC, mode);
  } while (*fd < 0 && errno == EINTR);
  return *fd < 0 ? errno : 0;
}

void Describe(const struct stat& st, FileInfo* info) {
  info->device = static_cast<std::uint64_t>(st.st_dev);
  info->file = static_cast<std::uint64_t>(st.st_ino);
  info->links = static_cast<std::uint32_t>(st.st_nlink);
  info->mode = static_cast<std::uint32_t>(st.st_mode & 07777);
  info->owner = static_cast<std::uint32_t>(st.st_uid);
  info->group = static_cast<std::uint32_t>(st.st_gid);
  info->size = static_cast<std::uint64_t>(st.st_size);
  info->modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 +
                   st.st_mtim.tv_nsec;
  info->regular = S_ISREG(st.st_mode);
}

std::string DirectoryOf(const std::string& mapped) {
  std::size_t slash = mapped.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return mapped.substr(0, slash);
}

constexpr unsigned kRenameNoReplace = 1;  // RENAME_NOREPLACE

}  // namespace

int OpenRead(const std::string& path, Handle* handle) {
  *handle = kNoHandle;
  // Without O_NONBLOCK the open of a FIFO would wait for a writer for ever.
  int fd;
  if (int error = OpenFd(path, O_RDONLY | O_NONBLOCK, 0, &fd)) return error;
  struct stat st;
  int error = ::fstat(fd, &st) == 0 ? 0 : errno;
  if (error == 0 && !S_ISREG(st.st_mode))
    error = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
  if (error == 0 && ::fcntl(fd, F_SETFL, 0) != 0) error = errno;
  if (error != 0) {
    ::close(fd);
    return error;
  }
  *handle = fd;
  return 0;
}

int OpenWrite(const std::string& path, Handle* handle) {
  *handle = kNoHandle;
  int fd;
  if (int error = OpenFd(path, O_WRONLY | O_CREAT | O_TRUNC, 0666, &fd))
    return error;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return EISDIR;
  }
  *handle = fd;
  return 0;
}

int CreateExclusive(const std::string& path, Handle* handle) {
  *handle = kNoHandle;
  int fd;
  if (int error =
          OpenFd(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600, &fd))
    return error;
  *handle = fd;
  return 0;
}

int KeepOwnerAndMode(Handle handle, const FileInfo& like) {
  int fd = static_cast<int>(handle);
  // The owner comes first: a change of owner clears the set-id bits that
  // the mode then sets.
  if (::fchown(fd, like.owner, like.group) != 0) return errno;
  return ResultOf(::fchmod(fd, static_cast<mode_t>(like.mode)));
}

int Inspect(Handle handle, FileInfo* info) {
  struct stat st;
  if (::fstat(static_cast<int>(handle), &st) != 0) return errno;
  Describe(st, info);
  return 0;
}

int InspectPath(const std::string& path, FileInfo* info) {
  std::string mapped;
  if (!MapPath(path, &mapped)) return EINVAL;
  struct stat st;
  if (::lstat(mapped.c_str(), &st) != 0) return errno;
  Describe(st, info);
  return 0;
}

int ResolveLinks(const std::string& path, std::string* target) {
  std::string mapped;
  if (!MapPath(path, &mapped)) return EINVAL;
  struct stat st;
  if (::lstat(mapped.c_str(), &st) != 0) return errno;
  if (!S_ISLNK(st.st_mode)) {
    *target = path;
    return 0;
  }
  char* resolved = ::realpath(mapped.c_str(), nullptr);
  if (resolved == nullptr) return errno;
  *target = resolved;
  std::free(resolved);
  return 0;
}

int CheckWritable(const std::string& path) {
  std::string mapped;
  if (!MapPath(path, &mapped)) return EINVAL;
  struct stat st;
  if (::stat(mapped.c_str(), &st) != 0) return errno;
  // Root may write any file, but a file that nobody may write is one its
  // owner meant to stay as it is.
  if ((st.st_mode & 0222) == 0) return EACCES;
  return ResultOf(::access(mapped.c_str(), W_OK));
}

// A POSIX file is renamed, unlinked and replaced whoever holds it open,
// and its mode does not forbid it: that is its directory's to say. Only a
// name that reaches no file is refused, as every call refuses it.
int CheckReplaceable(const std::string& path) {
  std::string mapped;
  return MapPath(path, &mapped) ? 0 : EINVAL;
}

int CheckMovable(const std::string& path) {
  std::string mapped;
  return MapPath(path, &mapped) ? 0 : EINVAL;
}

int ReadOnlyError() { return EROFS; }

int HeldOpenError() { return ETXTBSY; }

int LockDirectoryOf(const std::string& path, int seconds, Handle* lock) {
  *lock = kNoHandle;
  std::string mapped;
  if (!MapPath(path, &mapped)) return EINVAL;
  // The directory outlives every replace inside it, and flock on it needs
  // no file of its own that could be planted, left behind or unreadable.
  int fd;
  do {
    fd =
        ::open(DirectoryOf(mapped).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  if (int error = FlockWithin(fd, seconds)) {
    ::close(fd);
    return error;
  }
  *lock = fd;
  return 0;
}

int Unlock(Handle lock) {
  // Let go of the lock first: a close that reports a failure must not
  // leave the next run waiting on a lock nobody holds any more.
  ::flock(static_cast<int>(lock), LOCK_UN);
  return Close(lock);
}

int LockBusyError() { return EWOULDBLOCK; }

bool FileNamesIgnoreCase() { return false; }

bool KeepsLfLineEnds() { return true; }

void PrepareProcess() {
  // A console that closes early (a pipe into head or less) must fail the
  // next write, so that the run ends by its own rules and not half way.
  std::signal(SIGPIPE, SIG_IGN);
}

int Read(Handle handle, char* buffer, std::size_t capacity, std::size_t* got) {
  *got = 0;
  for (;;) {
    ssize_t n = ::read(static_cast<int>(handle), buffer, capacity);
    if (n >= 0) {
      *got = static_cast<std::size_t>(n);
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

int Write(Handle handle, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(static_cast<int>(handle), data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

int Sync(Handle handle) {
  if (::fsync(static_cast<int>(handle)) != 0) {
    // Character devices and pipes have nothing to make durable.
    if (errno == EINVAL || errno == EROFS) return 0;
    return errno;
  }
  return 0;
}

int Close(Handle handle) {
  // POSIX leaves the descriptor closed even when close reports EINTR.
  if (::close(static_cast<int>(handle)) != 0 && errno != EINTR) return errno;
  return 0;
}

int Delete(const std::string& path) {
  std::string mapped;
  if (!MapPath(path, &mapped)) return EINVAL;
  return ResultOf(::unlink(mapped.c_str()));
}

int Move(const std::string& from, const std::string& to) {
  std::string src;
  std::string dst;
  if (!MapPath(from, &src) || !MapPath(to, &dst)) return EINVAL;
  if (::syscall(SYS_renameat2, AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(),
                kRenameNoReplace) == 0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system that refuses the flag, or a kernel before 3.15, has no
  // exclusive rename; without one, a new link fails on an existing name just
  // the same, and the old name goes only once the new one stands.
  if (::link(src.c_str(), dst.c_str()) != 0) return errno;
  if (::unlink(src.c_str()) != 0) {
    int error = errno;
    ::unlink(dst.c_str());
    return error;
  }
  return 0;
}

int Link(const std::string& existing, const std::string& link) {
  std::string src;
  std::string dst;
  if (!MapPath(existing, &src) || !MapPath(link, &dst)) return EINVAL;
  return ResultOf(::link(src.c_str(), dst.c_str()));
}

int NameTakenError() { return EEXIST; }

int Replace(const std::string& from, const std::string& to) {
  std::string src;
  std::string dst;
  if (!MapPath(from, &src) || !MapPath(to, &dst)) return EINVAL;
  return ResultOf(::rename(src.c_str(), dst.c_str()));
}

int SyncDirectoryOf(const std::string& path) {
  std::string mapped;
  if (!MapPath(path, &mapped)) return EINVAL;
  int fd =
      ::open(DirectoryOf(mapped).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
  ::close(fd);
  return error;
}

bool IsMissing(int error) { return error == ENOENT || error == ENOTDIR; }

int ListDirectory(const std::string& dir, std::vector<std::string>* names) {
  names->clear();
  std::string mapped;
  if (!MapPath(dir, &mapped)) return EINVAL;
  DIR* stream = ::opendir(mapped.empty() ? "." : mapped.c_str());
  if (stream == nullptr) return errno;
  int error = 0;
  for (;;) {
    errno = 0;
    const struct dirent* entry = ::readdir(stream);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names->push_back(name);
  }
  ::closedir(stream);
  return error;
}

int ConsoleWrite(const char* data, std::size_t size) {
  return Write(STDOUT_FILENO, data, size);
}

int ReadInputLine() {
  char c;
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0 || c == '\n') return 0;
  }
}

std::string ExecutablePath() {
  char buffer[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  if (n > 0) return std::string(buffer, static_cast<std::size_t>(n));
  return "";
}

int RandomBelow(std::uint32_t bound, std::uint32_t* value) {
  // Draws above the largest multiple of bound are thrown away, so that
  // every value stays equally likely.
  const std::uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
  for (;;) {
    std::uint32_t draw;
    ssize_t n = ::getrandom(&draw, sizeof draw, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n != sizeof draw) continue;
    if (draw >= limit) continue;
    *value = draw % bound;
    return 0;
  }
}

std::string ErrorText(int error) { return std::strerror(error); }

void Exit(int code) {
  std::fflush(nullptr);
  std::exit(code);
}

}  // namespace platform

// The host's side of the hand-off (host_platform.h).
namespace platform {
namespace {

// Marks every descriptor above the standard three close-on-exec, so that
// none this process holds reaches the started program: not the report
// pipe, and not one that orvrun's own parent left open to it.
void CloseOnExecAboveStandard() {
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  // Kernels before 5.11 lack the flag: mark each possible descriptor.
  const long most = ::sysconf(_SC_OPEN_MAX);
  for (long fd = 3; fd < (most > 0 ? most : 1024); ++fd)
    ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
}

// The child's side of RunProgram: puts the program's directory and
// standard descriptors in place and starts it. Only when that fails does
// it come back, to tell the error through `report` and end.
[[noreturn]] void StartInChild(const std::string& program, char* const* argv,
                               const std::string& dir, bool passInput,
                               const std::string& output, int report) {
  int error = 0;
  if (::chdir(dir.c_str()) != 0) error = errno;
  if (error == 0 && !passInput) {
    int empty = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (empty < 0 || ::dup2(empty, 0) < 0) error = errno;
  }
  if (error == 0 && !output.empty()) {
    int out =
        ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) error = errno;
  }
  if (error == 0) {
    CloseOnExecAboveStandard();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGQUIT, SIG_DFL);
    std::signal(SIGPIPE, SIG_DFL);
    ::execv(program.c_str(), argv);
    error = errno;
  }
  ssize_t ignored = ::write(report, &error, sizeof error);
  (void)ignored;
  ::_exit(127);
}

}  // namespace

int RunProgram(const std::string& program, const std::vector<std::string>& args,
               const std::string& workdir, bool passInput,
               const std::string& outputPath, ProgramEnd* end) {
  std::string mappedProgram;
  std::string mappedDir;
  std::string mappedOutput;
  if (!MapPath(program, &mappedProgram) || !MapPath(workdir, &mappedDir) ||
      !MapPath(outputPath, &mappedOutput))
    return EINVAL;
  std::vector<std::string> words = {mappedProgram};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // The child tells a failed start through this pipe; a started program
  // closes it unseen by exec.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return errno;
  const pid_t pid = ::fork();
  if (pid < 0) {
    int error = errno;
    ::close(report[0]);
    ::close(report[1]);
    return error;
  }
  if (pid == 0)
    StartInChild(mappedProgram, argv.data(), mappedDir, passInput, mappedOutput,
                 report[1]);
  ::close(report[1]);
  // Ctrl-C reaches the plug-in, which ends by its own rules; this side
  // stays to report how it ended.
  struct sigaction ignore = {};
  struct sigaction oldInt;
  struct sigaction oldQuit;
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGINT, &ignore, &oldInt);
  ::sigaction(SIGQUIT, &ignore, &oldQuit);
  int status = 0;
  pid_t waited;
  do {
    waited = ::waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  const int waitError = waited < 0 ? errno : 0;
  // Read only once the child has ended, and without waiting: whatever it
  // wrote is in the pipe by then, and no end of the pipe is waited for,
  // which a write end still open here would put off for ever.
  int startError = 0;
  ssize_t n = -1;
  if (::fcntl(report[0], F_SETFL, O_NONBLOCK) == 0) {
    do {
      n = ::read(report[0], &startError, sizeof startError);
    } while (n < 0 && errno == EINTR);
  }
  ::close(report[0]);
  ::sigaction(SIGINT, &oldInt, nullptr);
  ::sigaction(SIGQUIT, &oldQuit, nullptr);
  if (n == static_cast<ssize_t>(sizeof startError) && startError != 0)
    return startError;
  if (waitError != 0) return waitError;
  end->signaled = WIFSIGNALED(status);
  end->code = end->signaled ? WTERMSIG(status) : WEXITSTATUS(status);
  return 0;
}

char NativeSeparator() { return '/'; }

int AbsolutePath(const std::string& path, std::string* absolute) {
  if (path.find('\0') != std::string::npos) return EINVAL;
  if (!path.empty() && path[0] == '/') {
    *absolute = path;
    return 0;
  }
  std::string dir(PATH_MAX, '\0');
  if (::getcwd(dir.data(), dir.size()) == nullptr) return errno;
  dir.resize(std::strlen(dir.c_str()));
  std::string rest = path;
  while (rest.rfind("./", 0) == 0) rest.erase(0, 2);
  if (rest == ".") rest.clear();
  *absolute = dir == "/" ? "/" + rest : rest.empty() ? dir : dir + "/" + rest;
  return 0;
}

int ChangeDirectory(const std::string& dir) {
  std::string mapped;
  if (!MapPath(dir, &mapped)) return EINVAL;
  return ResultOf(::chdir(mapped.c_str()));
}

int MakeTemporaryDirectory(std::string* dir) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
      "/orvrun-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return errno;
  *dir = pattern;
  return 0;
}

int RemoveEmptyDirectory(const std::string& dir) {
  std::string mapped;
  if (!MapPath(dir, &mapped)) return EINVAL;
  return ResultOf(::rmdir(mapped.c_str()));
}

int LockNamedFile(const std::string& path, int seconds, Handle* lock) {
  *lock = kNoHandle;
  struct timespec start;
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    int fd;
    if (int error = OpenFd(path, O_RDWR | O_CREAT | O_NOFOLLOW, 0644, &fd))
      return error;
    struct timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const int left = seconds - static_cast<int>(now.tv_sec - start.tv_sec);
    if (int error = FlockWithin(fd, left > 0 ? left : 0)) {
      ::close(fd);
      return error;
    }
    // The holder before may have removed the file: a lock on a name that
    // no longer leads to it would keep nobody out.
    FileInfo held;
    FileInfo named;
    if (Inspect(fd, &held) == 0 && InspectPath(path, &named) == 0 &&
        SameFile(held, named)) {
      *lock = fd;
      return 0;
    }
    ::close(fd);
  }
}

}  // namespace platform
