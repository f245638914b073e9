// The end-to-end runner.
#include "tests/e2e.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace e2e {
namespace {

std::string Env(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void RemoveTree(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    if (DIR* d = ::opendir(path.c_str())) {
      while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..")
          RemoveTree(std::string(path).append("/").append(name));
      }
      ::closedir(d);
    }
    ::rmdir(path.c_str());
    return;
  }
  ::unlink(path.c_str());
}

void Walk(const std::string& root, const std::string& rel,
          std::map<std::string, std::string>& out) {
  DIR* d = ::opendir((root + "/" + rel).c_str());
  if (d == nullptr) return;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == ".." || name == "orvane.lck") continue;
    const std::string child =
        rel.empty() ? name : std::string(rel).append("/").append(name);
    const std::string path = std::string(root).append("/").append(child);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      out[child] = "<dir>";
      Walk(root, child, out);
    } else if (S_ISLNK(st.st_mode)) {
      out[child] = "<link>";
    } else {
      out[child] = ReadAll(path);
    }
  }
  ::closedir(d);
}

// Pointers to the strings, ending with a null pointer, for exec.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The environment a program starts with: ours, but under strace without
// the leak checker of a sanitizer build, which stops itself under ptrace.
std::vector<std::string> Environment(bool traced) {
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e)
    if (!traced || std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0)
      environment.emplace_back(*e);
  if (traced) environment.emplace_back("ASAN_OPTIONS=detect_leaks=0");
  return environment;
}

// Held while a scratch file is open for writing and while a program is
// forked. The fault matrix writes and starts programs from several threads
// at once: a child forked meanwhile would hold the file open for writing
// until its own exec, and a script written by one thread and started by it
// at once would fail with "Text file busy".
std::mutex& WriteOrForkLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

Scratch::Scratch(const std::string& parent) {
  std::string pattern = parent + "/orvane-e2e-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("mkdtemp failed in " + parent);
  dir_ = pattern;
}

Scratch::~Scratch() { RemoveTree(dir_); }

std::string Scratch::Path(const std::string& name) const {
  return name.empty() ? dir_ : dir_ + "/" + name;
}

std::string Scratch::WinPath(const std::string& name) const {
  std::string path = Path(name);
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

void Scratch::Write(const std::string& name, const std::string& bytes) const {
  const std::lock_guard<std::mutex> hold(WriteOrForkLock());
  std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string Scratch::Read(const std::string& name) const {
  return ReadAll(Path(name));
}

bool Scratch::Has(const std::string& name) const {
  struct stat st;
  return ::lstat(Path(name).c_str(), &st) == 0;
}

void Scratch::MakeDir(const std::string& name) const {
  ::mkdir(Path(name).c_str(), 0777);
}

std::map<std::string, std::string> Scratch::Tree() const {
  std::map<std::string, std::string> out;
  Walk(dir_, "", out);
  return out;
}

Result Scratch::Run(const std::string& program,
                    const RunOptions& options) const {
  Result result = RunOnce(program, options);
  // Now and then, on a loaded machine, Wine ends a program it was to start
  // with exit code 1 before the program has printed a byte. None of ours
  // ends so: a plug-in prints its banner first, and orvrun says why it
  // fails. Such a start is made again, and the log says so.
  for (int retry = 0;
       retry < 2 && UnderRunner() && result.exitCode == 1 &&
       options.stdoutPath.empty() && result.out.empty() && result.err.empty();
       ++retry) {
    std::fprintf(stderr,
                 "e2e: %s under the runner ended at once with exit "
                 "code 1 and no output; started again\n",
                 program.c_str());
    result = RunOnce(program, options);
  }
  return result;
}

std::vector<std::string> Scratch::LaunchCommand(
    const std::string& program, const RunOptions& options,
    const std::string& peakReport) const {
  std::vector<std::string> traced = options.strace;
  if (!options.failWritesTo.empty()) {
    const std::string writes = "write,pwrite64,writev,pwritev";
    traced.insert(traced.end(),
                  {"-P", Path(options.failWritesTo), "-e", "trace=" + writes,
                   "-e", "inject=" + writes + ":error=ENOSPC"});
  }
  std::vector<std::string> command;
  if (!traced.empty()) {
    command = {"/usr/bin/strace", "-qq", "-o", "/dev/null"};
    if (options.traceChildren) command.insert(command.begin() + 1, "-f");
    command.insert(command.end(), traced.begin(), traced.end());
  }
  if (options.measurePeakMemory)
    command.insert(command.begin(), {ORVANE_PEAK_MEMORY_PROGRAM, peakReport});
  for (const std::string& c : Command(program)) command.push_back(c);
  for (const std::string& a : options.args) command.push_back(a);
  return command;
}

Result Scratch::RunOnce(const std::string& program,
                        const RunOptions& options) const {
  const std::string peakReport = dir_ + ".peak";
  std::vector<std::string> command =
      LaunchCommand(program, options, peakReport);
  const bool traced = std::find(command.begin(), command.end(),
                                "/usr/bin/strace") != command.end();
  std::string captured = dir_ + ".stdout";
  std::string capturedErr = dir_ + ".stderr";
  std::string input = dir_ + ".stdin";
  if (!options.stdinText.empty()) {
    std::ofstream in(input, std::ios::binary);
    in << options.stdinText;
  }
  std::string outPath =
      options.stdoutPath.empty() ? captured : options.stdoutPath;

  // Made before the fork: the fault matrix starts runs from several
  // threads at once, and the child of a threaded process must not take a
  // lock that another thread may have held at the fork.
  std::vector<std::string> environment = Environment(traced);
  const std::vector<char*> argv = Pointers(command);
  const std::vector<char*> envp = Pointers(environment);
  pid_t pid = -1;
  {
    const std::lock_guard<std::mutex> hold(WriteOrForkLock());
    pid = ::fork();
  }
  if (pid == 0) {
    int in = ::open(options.stdinText.empty() ? "/dev/null" : input.c_str(),
                    O_RDONLY);
    int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (in < 0 || out < 0 || ::chdir(dir_.c_str()) != 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    if (options.captureErr) {
      int err = ::open(capturedErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (err < 0) ::_exit(127);
      ::dup2(err, 2);
    }
    if (options.umask >= 0) ::umask(static_cast<mode_t>(options.umask));
    if (options.gid >= 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(options.gid) != 0))
      ::_exit(127);
    if (options.uid >= 0 && ::setuid(options.uid) != 0) ::_exit(127);
    // A run that blocks (on a FIFO, say) must fail its test, not hang it.
    ::alarm(120);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  Result result;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = options.stdoutPath.empty() ? ReadAll(captured) : std::string();
  if (options.captureErr) result.err = ReadAll(capturedErr);
  if (options.measurePeakMemory) {
    std::istringstream(ReadAll(peakReport)) >> result.peakKb;
    ::unlink(peakReport.c_str());
  }
  ::unlink(captured.c_str());
  ::unlink(capturedErr.c_str());
  ::unlink(input.c_str());
  return result;
}

Background::Background(const Scratch& dir, const std::string& program,
                       const std::vector<std::string>& args) {
  std::vector<std::string> command = Command(program);
  command.insert(command.end(), args.begin(), args.end());
  int in[2];
  int out[2];
  // Close-on-exec, so that no program started meanwhile keeps a pipe open.
  if (::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    throw std::runtime_error("pipe failed");
  }
  pid_t pid = -1;
  {
    const std::lock_guard<std::mutex> hold(WriteOrForkLock());
    pid = ::fork();
  }
  if (pid == 0) {
    if (::dup2(in[0], 0) < 0 || ::dup2(out[1], 1) < 0 ||
        ::chdir(dir.Dir().c_str()) != 0)
      ::_exit(127);
    ::alarm(120);  // a holder left waiting must not outlive its test
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (std::string& a : command) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  pid_ = pid;
  input_ = in[1];
  output_ = out[0];
  if (pid < 0) Finish();
}

Background::~Background() { Finish(); }

std::string Background::ReadLine(int seconds) {
  const auto until =
      std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    const std::size_t end = read_.find('\n');
    if (end != std::string::npos) {
      std::string line = read_.substr(0, end);
      read_.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (output_ < 0 || left.count() <= 0) return "";
    pollfd ready = {output_, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[256];
    const ssize_t got = ::read(output_, buffer, sizeof buffer);
    if (got <= 0) return "";
    read_.append(buffer, static_cast<std::size_t>(got));
  }
}

void Background::Send(const std::string& line) {
  const std::string text = line + "\n";
  if (input_ < 0) return;
  // A program that has ended already reads nothing more, and its pipe's
  // signal must not end the test.
  struct sigaction ignore = {};
  struct sigaction previous = {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);
  const ssize_t written = ::write(input_, text.data(), text.size());
  ::sigaction(SIGPIPE, &previous, nullptr);
  (void)written;
}

int Background::Finish() {
  if (input_ >= 0) ::close(input_);
  input_ = -1;
  if (pid_ > 0) {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
  }
  if (output_ >= 0) ::close(output_);
  output_ = -1;
  return exitCode_;
}

std::string Params(const std::vector<std::pair<std::string, std::string>>& kv) {
  std::string text;
  for (const auto& [key, value] : kv)
    text.append(key).append("=").append(value).append("\r\n");
  return text;
}

std::vector<std::string> Command(const std::string& program) {
  std::vector<std::string> command;
  std::string runner = Env("ORVANE_RUNNER", "");
  if (!runner.empty()) command.push_back(runner);
  command.push_back(Env("ORVANE_BIN_DIR", ORVANE_DEFAULT_BIN_DIR) + "/" +
                    program + Env("ORVANE_EXE_SUFFIX", ""));
  return command;
}

bool UnderRunner() { return !Env("ORVANE_RUNNER", "").empty(); }

int DiskFullError() { return UnderRunner() ? 112 : ENOSPC; }

int NameTakenError() { return UnderRunner() ? 183 : EEXIST; }

std::string NameTakenText() {
  // Wine's message table words ERROR_ALREADY_EXISTS so.
  return UnderRunner() ? "File already exists." : std::strerror(EEXIST);
}

bool KeepsLf() { return !UnderRunner(); }

std::string AsWritten(const std::string& old, const std::string& crlf) {
  std::size_t lf = old.find('\n');
  if (!KeepsLf() || lf == std::string::npos || (lf > 0 && old[lf - 1] == '\r'))
    return crlf;
  std::string text;
  for (std::size_t i = 0; i < crlf.size(); ++i)
    if (!(crlf[i] == '\r' && i + 1 < crlf.size() && crlf[i + 1] == '\n'))
      text += crlf[i];
  return text;
}

std::string BannerLine(const std::string& banner) { return banner + "\r\r\n"; }

std::string ReplaceAll(std::string text, const std::string& from,
                       const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos;
       at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

std::string NoRealData(const std::string& where) {
  return "no real data at " + where +
         "; point the build at a copy with cmake -DORVANE_REALDATA_DIR=<dir>";
}

}  // namespace e2e
