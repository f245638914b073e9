// The operating system calls of the plug-ins on Windows.
//
// Paths go to the system as the configuration writes them, through the
// ANSI ("A") functions, so that their bytes are those of the node's 8-bit
// code page. Files and the console are read and written with ReadFile and
// WriteFile: no C runtime sits between, so no CR LF is ever added or taken.
#include "host_platform.h"
#include "platform.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
// windows.h defines the types that every other Windows header uses, so it
// comes first, whatever order a formatter would choose.
// clang-format off
#include <windows.h>
#include <bcrypt.h>
#include <winternl.h>
// clang-format on
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {

// The most that one ReadFile or WriteFile on a file moves: a DWORD counts
// the bytes.
constexpr DWORD kMaxTransfer = 1u << 30;

// The console of older Windows versions refuses larger writes than this.
constexpr DWORD kMaxConsoleWrite = 16 * 1024;

// The error of the call that just failed. A failure must never read as
// success, so a call that fails without saying why still gives a number.
int LastError() {
  DWORD error = GetLastError();
  return error != 0 ? static_cast<int>(error) : ERROR_GEN_FAILURE;
}

HANDLE ToHandle(Handle handle) { return reinterpret_cast<HANDLE>(handle); }

Handle FromHandle(HANDLE handle) { return reinterpret_cast<Handle>(handle); }

// The system reads a name up to its first NUL, so a name holding one would
// reach another file.
bool NamesNoFile(const std::string& path) {
  return path.find('\0') != std::string::npos;
}

// Other programs may read a file the run opens, and it may be renamed
// while open, as on POSIX; but nobody else writes it: a configuration
// changed under a run would be lost when the run replaces it.
constexpr DWORD kShareWithReaders = FILE_SHARE_READ | FILE_SHARE_DELETE;

constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

int OpenWith(const std::string& path, DWORD access, DWORD disposition,
             Handle* handle) {
  *handle = kNoHandle;
  if (NamesNoFile(path)) return ERROR_INVALID_NAME;
  HANDLE h = CreateFileA(path.c_str(), access, kShareWithReaders, nullptr,
                         disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(h, &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    CloseHandle(h);
    return ERROR_ACCESS_DENIED;
  }
  *handle = FromHandle(h);
  return 0;
}

int Describe(HANDLE h, FileInfo* info) {
  BY_HANDLE_FILE_INFORMATION data;
  if (!GetFileInformationByHandle(h, &data)) return LastError();
  info->device = data.dwVolumeSerialNumber;
  info->file = (static_cast<std::uint64_t>(data.nFileIndexHigh) << 32) |
               data.nFileIndexLow;
  info->links = data.nNumberOfLinks;
  info->mode = 0;
  info->owner = 0;
  info->group = 0;
  info->size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) |
               data.nFileSizeLow;
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
      data.ftLastWriteTime.dwLowDateTime;
  info->modified = static_cast<std::int64_t>(ticks) * 100;
  info->regular = (data.dwFileAttributes &
                   (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                    FILE_ATTRIBUTE_DEVICE)) == 0;
  return 0;
}

// The final path of an open file as the system writes it, without the
// "\\?\" prefix that the ANSI calls of the plug-ins need not see.
int FinalPathOf(HANDLE h, std::string* path) {
  std::string final(MAX_PATH, '\0');
  for (;;) {
    DWORD n = GetFinalPathNameByHandleA(h, final.data(),
                                        static_cast<DWORD>(final.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return LastError();
    if (n < final.size()) {
      final.resize(n);
      break;
    }
    // Too small a buffer gives the size it needs, its NUL counted by
    // Windows but not by Wine.
    final.resize(n + 1);
  }
  const std::string kUnc = "\\\\?\\UNC\\";
  const std::string kLong = "\\\\?\\";
  if (final.compare(0, kUnc.size(), kUnc) == 0)
    *path = "\\\\" + final.substr(kUnc.size());
  else if (final.compare(0, kLong.size(), kLong) == 0)
    *path = final.substr(kLong.size());
  else
    *path = final;
  return 0;
}

// The lock file of the directory holding `path`.
std::string LockPathFor(const std::string& path) {
  const std::string kName = "orvane.lck";
  std::size_t cut = path.find_last_of("\\/");
  if (cut == std::string::npos) return kName;
  return path.substr(0, cut + 1) + kName;
}

int WriteAll(HANDLE h, const char* data, std::size_t size, DWORD most) {
  while (size > 0) {
    DWORD chunk = size < most ? static_cast<DWORD>(size) : most;
    DWORD written = 0;
    if (!WriteFile(h, data, chunk, &written, nullptr)) return LastError();
    if (written == 0) return ERROR_WRITE_FAULT;
    data += written;
    size -= written;
  }
  return 0;
}

// A handle that standard input or output may lack when the process was
// started without a console.
HANDLE StandardHandle(DWORD which) {
  HANDLE h = GetStdHandle(which);
  return h == nullptr ? INVALID_HANDLE_VALUE : h;
}

// A virus scanner, or the tosser reading a file, holds it for a moment:
// a call it refuses is tried again until the wait runs out. A refusal of
// access is never a holder's, and fails at once.
constexpr DWORD kHeldRetryMs = 100;

bool IsHeld(int error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// Calls `call` until it succeeds, fails for another reason than a holder,
// or kHeldWaitMs have passed. 0, or the error of its last failure.
template <typename Call>
int WaitingForHolders(Call&& call) {
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    if (call()) return 0;
    const int error = LastError();
    if (!IsHeld(error) || GetTickCount64() - start >= kHeldWaitMs) return error;
    Sleep(kHeldRetryMs);
  }
}

// Opens the file for deletion with the given sharing, waiting for a holder,
// and closes it again: a file that opens so may be deleted, moved or
// replaced as far as other programs' handles go.
int CheckHolders(const std::string& path, DWORD share) {
  if (NamesNoFile(path)) return ERROR_INVALID_NAME;
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return ERROR_FILE_READ_ONLY;
  HANDLE h = INVALID_HANDLE_VALUE;
  const int error = WaitingForHolders([&] {
    h = CreateFileA(path.c_str(), DELETE, share, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    return h != INVALID_HANDLE_VALUE;
  });
  if (error != 0) return IsHeld(error) ? ERROR_SHARING_VIOLATION : error;
  CloseHandle(h);
  return 0;
}

bool IsNoSuchName(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
         error == ERROR_INVALID_NAME || error == ERROR_INVALID_DRIVE;
}

}  // namespace

int OpenRead(const std::string& path, Handle* handle) {
  if (int error = OpenWith(path, GENERIC_READ, OPEN_EXISTING, handle))
    return error;
  // A device such as NUL or CON, or a pipe, opens at once but holds no
  // configuration, and its first read may wait for ever.
  if (GetFileType(ToHandle(*handle)) != FILE_TYPE_DISK) {
    CloseHandle(ToHandle(*handle));
    *handle = kNoHandle;
    return ERROR_ACCESS_DENIED;
  }
  return 0;
}

int OpenWrite(const std::string& path, Handle* handle) {
  return OpenWith(path, GENERIC_WRITE, CREATE_ALWAYS, handle);
}

int CreateExclusive(const std::string& path, Handle* handle) {
  *handle = kNoHandle;
  if (NamesNoFile(path)) return ERROR_INVALID_NAME;
  // CREATE_NEW fails on any name that stands, but a symbolic link that
  // leads nowhere would be followed and its target created.
  HANDLE h = CreateFileA(
      path.c_str(), GENERIC_WRITE, kShareWithReaders, nullptr, CREATE_NEW,
      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  *handle = FromHandle(h);
  return 0;
}

int KeepOwnerAndMode(Handle, const FileInfo&) { return 0; }

int Inspect(Handle handle, FileInfo* info) {
  return Describe(ToHandle(handle), info);
}

int InspectPath(const std::string& path, FileInfo* info) {
  if (NamesNoFile(path)) return ERROR_INVALID_NAME;
  // No access asked, so that a file open elsewhere, under any sharing, can
  // still be described; directories open only with backup semantics.
  HANDLE h = CreateFileA(
      path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  int error = Describe(h, info);
  CloseHandle(h);
  return error;
}

int ResolveLinks(const std::string& path, std::string* target) {
  if (NamesNoFile(path)) return ERROR_INVALID_NAME;
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    *target = path;
    return 0;
  }
  HANDLE h = CreateFileA(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  int error = FinalPathOf(h, target);
  CloseHandle(h);
  return error;
}

int CheckWritable(const std::string& path) {
  if (NamesNoFile(path)) return ERROR_INVALID_NAME;
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return ERROR_ACCESS_DENIED;
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, kShareAll, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    return 0;
  }
  // The file system checks the sharing of a file only once it has granted
  // the access asked for: when another program's handle lets nobody write
  // meanwhile, the rights are there all the same.
  if (GetLastError() == ERROR_SHARING_VIOLATION) return 0;
  return LastError();
}

int CheckReplaceable(const std::string& path) {
  // Any handle of another program, with whatever sharing, makes a replace
  // fail: only a handle that shares nothing can be had then.
  return CheckHolders(path, 0);
}

int CheckMovable(const std::string& path) {
  return CheckHolders(path, kShareAll);
}

int ReadOnlyError() { return ERROR_FILE_READ_ONLY; }

int HeldOpenError() { return ERROR_SHARING_VIOLATION; }

int LockDirectoryOf(const std::string& path, int seconds, Handle* lock) {
  *lock = kNoHandle;
  if (NamesNoFile(path)) return ERROR_INVALID_NAME;
  // Nobody reads the lock file, so it may share everything: the tosser and
  // the editor read the configuration beside it as before.
  HANDLE h = CreateFileA(LockPathFor(path).c_str(),
                         GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  const ULONGLONG start = GetTickCount64();
  const ULONGLONG wait = seconds > 0 ? 1000ull * seconds : 0;
  for (;;) {
    // The system drops the lock with the handle, so a run that was killed
    // never keeps the next one waiting.
    OVERLAPPED at = {};
    if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                   0, &at)) {
      *lock = FromHandle(h);
      return 0;
    }
    int error = LastError();
    if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
      CloseHandle(h);
      return error;
    }
    if (GetTickCount64() - start >= wait) {
      CloseHandle(h);
      return LockBusyError();
    }
    Sleep(50);
  }
}

int Unlock(Handle lock) {
  // Closing the handle frees the lock too, but only when the system gets
  // round to it; the next run should not wait for that.
  UnlockFile(ToHandle(lock), 0, 0, 1, 0);
  UnlockFile(ToHandle(lock), 0xFFFFFFFEu, 0x7FFFFFFFu, 1,
             0);  // LockNamedFile's
  return Close(lock);
}

int LockBusyError() { return ERROR_LOCK_VIOLATION; }

bool FileNamesIgnoreCase() { return true; }

bool KeepsLfLineEnds() { return false; }

void PrepareProcess() {
  // Whatever the C runtime may still write goes out byte for byte as well.
  _setmode(0, _O_BINARY);
  _setmode(1, _O_BINARY);
}

int Read(Handle handle, char* buffer, std::size_t capacity, std::size_t* got) {
  *got = 0;
  DWORD chunk =
      capacity < kMaxTransfer ? static_cast<DWORD>(capacity) : kMaxTransfer;
  DWORD n = 0;
  if (!ReadFile(ToHandle(handle), buffer, chunk, &n, nullptr)) {
    // The writing end of a pipe went away: that is its end of file.
    if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
    return LastError();
  }
  *got = n;
  return 0;
}

int Write(Handle handle, const char* data, std::size_t size) {
  return WriteAll(ToHandle(handle), data, size, kMaxTransfer);
}

int Sync(Handle handle) {
  // Consoles and pipes have nothing to make durable.
  if (GetFileType(ToHandle(handle)) != FILE_TYPE_DISK) return 0;
  return FlushFileBuffers(ToHandle(handle)) ? 0 : LastError();
}

int Close(Handle handle) {
  return CloseHandle(ToHandle(handle)) ? 0 : LastError();
}

int Delete(const std::string& path) {
  if (NamesNoFile(path)) return ERROR_INVALID_NAME;
  return WaitingForHolders([&] { return DeleteFileA(path.c_str()); });
}

int Move(const std::string& from, const std::string& to) {
  if (NamesNoFile(from) || NamesNoFile(to)) return ERROR_INVALID_NAME;
  return WaitingForHolders([&] { return MoveFileA(from.c_str(), to.c_str()); });
}

int Link(const std::string& existing, const std::string& link) {
  if (NamesNoFile(existing) || NamesNoFile(link)) return ERROR_INVALID_NAME;
  return CreateHardLinkA(link.c_str(), existing.c_str(), nullptr) ? 0
                                                                  : LastError();
}

int NameTakenError() { return ERROR_ALREADY_EXISTS; }

int Replace(const std::string& from, const std::string& to) {
  if (NamesNoFile(from) || NamesNoFile(to)) return ERROR_INVALID_NAME;
  return WaitingForHolders([&] {
    return MoveFileExA(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  });
}

int SyncDirectoryOf(const std::string& path) {
  return NamesNoFile(path) ? ERROR_INVALID_NAME : 0;
}

bool IsMissing(int error) { return IsNoSuchName(static_cast<DWORD>(error)); }

int ListDirectory(const std::string& dir, std::vector<std::string>* names) {
  names->clear();
  if (NamesNoFile(dir)) return ERROR_INVALID_NAME;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((dir + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    // A drive's empty root has not even "." and "..".
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? 0 : LastError();
  }
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") names->push_back(name);
  } while (FindNextFileA(search, &found));
  int error = GetLastError() == ERROR_NO_MORE_FILES ? 0 : LastError();
  FindClose(search);
  return error;
}

int ConsoleWrite(const char* data, std::size_t size) {
  return WriteAll(StandardHandle(STD_OUTPUT_HANDLE), data, size,
                  kMaxConsoleWrite);
}

int ReadInputLine() {
  HANDLE in = StandardHandle(STD_INPUT_HANDLE);
  // Without any standard input there is nobody to press Enter.
  if (in == INVALID_HANDLE_VALUE) return 0;
  for (;;) {
    char c;
    DWORD n = 0;
    if (!ReadFile(in, &c, 1, &n, nullptr)) {
      if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
      return LastError();
    }
    if (n == 0 || c == '\n') return 0;
  }
}

std::string ExecutablePath() {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    DWORD n = GetModuleFileNameA(nullptr, path.data(),
                                 static_cast<DWORD>(path.size()));
    if (n == 0) return "";
    // A full buffer may hold a cut path: try again with a larger one.
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    if (path.size() >= 32768) return "";
    path.resize(path.size() * 2);
  }
}

int RandomBelow(std::uint32_t bound, std::uint32_t* value) {
  // Draws above the largest multiple of bound are thrown away, so that
  // every value stays equally likely.
  const std::uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
  for (;;) {
    std::uint32_t draw;
    NTSTATUS status =
        BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&draw), sizeof draw,
                        BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status < 0) {
      ULONG error = RtlNtStatusToDosError(status);
      return error != 0 ? static_cast<int>(error) : ERROR_GEN_FAILURE;
    }
    if (draw >= limit) continue;
    *value = draw % bound;
    return 0;
  }
}

std::string ErrorText(int error) {
  char* text = nullptr;
  DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER |
                               FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, static_cast<DWORD>(error), 0,
                           reinterpret_cast<LPSTR>(&text), 0, nullptr);
  if (n == 0 || text == nullptr) return "system error " + std::to_string(error);
  std::string message(text, n);
  LocalFree(text);
  // The message lands inside one console line: its own line ends go.
  for (char& c : message)
    if (c == '\r' || c == '\n') c = ' ';
  while (!message.empty() && message.back() == ' ') message.pop_back();
  return message;
}

void Exit(int code) {
  std::fflush(nullptr);
  std::exit(code);
}

}  // namespace platform

// The host's side of the hand-off (host_platform.h).
namespace platform {
namespace {

// One argument as the C runtime of the started program splits its command
// line again: in quotes when it holds a blank or a quote, with each quote
// and the backslashes before a quote doubled as that rule asks.
std::string QuotedArgument(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos)
    return arg;
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"')
      quoted.append(2 * backslashes + 1, '\\');
    else
      quoted.append(backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, '\\');
  quoted += '"';
  return quoted;
}

// A copy of a standard handle that a started program inherits.
HANDLE InheritableCopy(HANDLE h) {
  HANDLE copy = nullptr;
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0,
                       TRUE, DUPLICATE_SAME_ACCESS))
    return nullptr;
  return copy;
}

// Starts `program`: 0 or the error number. A start that failed for
// another reason than the program itself (a scanner holding the .exe, a
// loader short of something for a moment) ran nothing, so it is tried
// again a few times before it counts.
int StartProcess(const std::string& program, std::string& commandLine,
                 const std::string& workdir, STARTUPINFOA* startup,
                 PROCESS_INFORMATION* process) {
  int error = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0) Sleep(kHeldRetryMs);
    if (CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr,
                       TRUE, 0, nullptr, workdir.c_str(), startup, process))
      return 0;
    error = LastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
        error == ERROR_ACCESS_DENIED || error == ERROR_BAD_EXE_FORMAT)
      break;
  }
  return error;
}

}  // namespace

int RunProgram(const std::string& program, const std::vector<std::string>& args,
               const std::string& workdir, bool passInput,
               const std::string& outputPath, ProgramEnd* end) {
  if (NamesNoFile(program) || NamesNoFile(workdir) || NamesNoFile(outputPath))
    return ERROR_INVALID_NAME;
  std::string commandLine = QuotedArgument(program);
  for (const std::string& arg : args) {
    commandLine += ' ';
    commandLine += QuotedArgument(arg);
  }
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE input = passInput ? InheritableCopy(GetStdHandle(STD_INPUT_HANDLE))
                           : CreateFileA("NUL", GENERIC_READ, kShareAll,
                                         &inherit, OPEN_EXISTING, 0, nullptr);
  if (input == INVALID_HANDLE_VALUE) input = nullptr;
  HANDLE output = nullptr;
  HANDLE error = nullptr;
  if (outputPath.empty()) {
    output = InheritableCopy(GetStdHandle(STD_OUTPUT_HANDLE));
    error = InheritableCopy(GetStdHandle(STD_ERROR_HANDLE));
  } else {
    output =
        CreateFileA(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                    &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (output == INVALID_HANDLE_VALUE) {
      const int failed = LastError();
      if (input != nullptr) CloseHandle(input);
      return failed;
    }
    error = InheritableCopy(output);
  }
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = error;
  PROCESS_INFORMATION process = {};
  // Ctrl-C reaches the plug-in, which ends by its own rules; this side
  // stays to report how it ended.
  SetConsoleCtrlHandler(nullptr, TRUE);
  const int startError =
      StartProcess(program, commandLine, workdir, &startup, &process);
  const BOOL started = startError == 0;
  for (HANDLE h : {input, output, error})
    if (h != nullptr) CloseHandle(h);
  int result = startError;
  if (started) {
    CloseHandle(process.hThread);
    DWORD code = 0;
    if (WaitForSingleObject(process.hProcess, INFINITE) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(process.hProcess, &code)) {
      result = LastError();
    } else {
      end->signaled = false;
      end->code = static_cast<int>(code);
    }
    CloseHandle(process.hProcess);
  }
  SetConsoleCtrlHandler(nullptr, FALSE);
  return result;
}

char NativeSeparator() { return '\\'; }

int AbsolutePath(const std::string& path, std::string* absolute) {
  if (NamesNoFile(path)) return ERROR_INVALID_NAME;
  std::string full(MAX_PATH, '\0');
  for (;;) {
    DWORD n = GetFullPathNameA(path.c_str(), static_cast<DWORD>(full.size()),
                               full.data(), nullptr);
    if (n == 0) return LastError();
    if (n < full.size()) {
      full.resize(n);
      *absolute = full;
      return 0;
    }
    full.resize(n + 1);
  }
}

int ChangeDirectory(const std::string& dir) {
  if (NamesNoFile(dir)) return ERROR_INVALID_NAME;
  return SetCurrentDirectoryA(dir.c_str()) ? 0 : LastError();
}

int MakeTemporaryDirectory(std::string* dir) {
  std::string base(MAX_PATH + 1, '\0');
  DWORD n = GetTempPathA(static_cast<DWORD>(base.size()), base.data());
  if (n == 0 || n > base.size()) return LastError();
  base.resize(n);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::uint32_t draw = 0;
    if (int error = RandomBelow(0xFFFFFFFFu, &draw)) return error;
    char name[32];
    std::snprintf(name, sizeof name, "orvrun-%08x", draw);
    const std::string path = base + name;
    // The new directory inherits the permissions of the user's own place
    // for temporary files, which others may not enter.
    if (CreateDirectoryA(path.c_str(), nullptr)) {
      *dir = path;
      return 0;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) return LastError();
  }
  return ERROR_ALREADY_EXISTS;
}

int RemoveEmptyDirectory(const std::string& dir) {
  if (NamesNoFile(dir)) return ERROR_INVALID_NAME;
  return RemoveDirectoryA(dir.c_str()) ? 0 : LastError();
}

int LockNamedFile(const std::string& path, int seconds, Handle* lock) {
  *lock = kNoHandle;
  if (NamesNoFile(path)) return ERROR_INVALID_NAME;
  const ULONGLONG start = GetTickCount64();
  const ULONGLONG wait = seconds > 0 ? 1000ull * seconds : 0;
  for (;;) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      // A file that a holder deleted stays until its last handle closes,
      // and nobody may open it until then.
      if (GetLastError() != ERROR_ACCESS_DENIED ||
          GetTickCount64() - start >= wait)
        return LastError();
      Sleep(50);
      continue;
    }
    // The lock stands far past the end of the file, so that the bytes
    // themselves stay free for the plug-in to read.
    for (;;) {
      OVERLAPPED at = {};
      at.Offset = 0xFFFFFFFEu;
      at.OffsetHigh = 0x7FFFFFFFu;
      if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                     1, 0, &at))
        break;
      int error = LastError();
      if ((error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) ||
          GetTickCount64() - start >= wait) {
        CloseHandle(h);
        return error == ERROR_IO_PENDING ? LockBusyError() : error;
      }
      Sleep(50);
    }
    FileInfo held;
    FileInfo named;
    if (Describe(h, &held) == 0 && InspectPath(path, &named) == 0 &&
        SameFile(held, named)) {
      *lock = FromHandle(h);
      return 0;
    }
    CloseHandle(h);
  }
}

}  // namespace platform
