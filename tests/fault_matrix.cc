// The fault matrix.
#include "tests/fault_matrix.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

namespace fault_matrix {
namespace {

// The calls through which a run reaches files, descriptors and the
// console, swept one by one.
const char kFileCalls[] =
    "openat,open,creat,read,pread64,readv,write,pwrite64,writev,fsync,"
    "fdatasync,close,link,linkat,rename,renameat,renameat2,unlink,unlinkat,"
    "newfstatat,fstat,lstat,stat,statx,access,faccessat,faccessat2,readlink,"
    "readlinkat,getdents64,flock,fcntl,getrandom,mkdir,fchown,fchmod,"
    "ftruncate,lseek";

// The calls that create, write, link, rename or remove a file by its path,
// traced in every faulty run to see where it writes.
const char kChangingCalls[] =
    "openat,open,creat,link,linkat,rename,renameat,renameat2,unlink,"
    "unlinkat,mkdir,mkdirat,rmdir,symlink,symlinkat,truncate,chmod,"
    "fchmodat,chown,lchown,fchownat,mknod,mknodat";

// The program's own first call: StartPlugin ignores SIGPIPE before it
// touches any file. Every call before it is the dynamic loader's or the
// C runtime's, made before main: a fault there ends a run that has changed
// nothing, and the calls stay the same whatever the plug-in does.
const char kOwnStart[] = "rt_sigaction(SIGPIPE";

// A user who owns the node and runs the plug-in, as a sysop runs it on
// his own node; when the tests run as root, one who is not.
struct Owner {
  int uid;  // -1: the tests' own
  int gid;
};

Owner NodeOwner() {
  if (::geteuid() == 0) return {1234, 1234};
  return {-1, -1};
}

constexpr mode_t kEditedMode = 0640;

// Where the nodes are made: in memory where the system offers it. Every
// run flushes files and directories to disk several times, and on a disk
// the matrix's thousands of runs wait for it most of their time; the
// faults are injected, not met.
const std::string& ScratchParent() {
  static const std::string parent =
      ::access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : "/tmp";
  return parent;
}

// The call a line of a trace written by strace -f -qq shows; empty for the
// rest of an interrupted call, a signal or the end of the process.
std::string CallName(const std::string& line) {
  std::size_t start = line.find_first_not_of("0123456789 ");
  if (start == std::string::npos || line.compare(start, 4, "<...") == 0)
    return {};
  std::size_t open = line.find('(', start);
  if (open == std::string::npos) return {};
  std::string name = line.substr(start, open - start);
  if (name.find_first_of(" +-") != std::string::npos) return {};
  return name;
}

// The call's text from its name on, without the process number.
std::string CallText(const std::string& line) {
  std::size_t start = line.find_first_not_of("0123456789 ");
  return start == std::string::npos ? line : line.substr(start);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The strings a trace line quotes, in order, with strace's escaped quotes
// and backslashes taken back.
std::vector<std::string> QuotedStrings(const std::string& line) {
  std::vector<std::string> strings;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '"') continue;
    std::string s;
    for (++i; i < line.size() && line[i] != '"'; ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) ++i;
      s += line[i];
    }
    strings.push_back(s);
  }
  return strings;
}

bool Opens(const std::string& call) {
  return call == "open" || call == "openat" || call == "creat";
}

bool OpensForWriting(const std::string& line) {
  return line.find("O_WRONLY") != std::string::npos ||
         line.find("O_RDWR") != std::string::npos ||
         line.find("O_CREAT") != std::string::npos ||
         line.find("O_TRUNC") != std::string::npos;
}

// The paths a trace line creates, writes, links, renames or removes.
std::vector<std::string> ChangedPaths(const std::string& line) {
  const std::string call = CallName(line);
  if (call.empty()) return {};
  static const std::set<std::string> kChanging = [] {
    std::set<std::string> calls;
    std::istringstream in(kChangingCalls);
    for (std::string c; std::getline(in, c, ',');) calls.insert(c);
    return calls;
  }();
  if (kChanging.count(call) == 0) return {};
  std::vector<std::string> paths = QuotedStrings(line);
  if (!Opens(call)) return paths;
  if (call != "creat" && !OpensForWriting(line)) return {};
  paths.resize(std::min<std::size_t>(paths.size(), 1));
  return paths;
}

// Whether `path`, as a call of a run in `root` gives it, lies below `root`.
bool Inside(const std::string& path, const std::string& root) {
  const std::string wrapped = "/" + path + "/";
  if (wrapped.find("/../") != std::string::npos) return false;
  if (path.empty() || path[0] != '/') return true;
  return path.compare(0, root.size() + 1, root + "/") == 0;
}

// Every change a traced run made outside the scratch directory, which
// holds both the node and the working directory.
void CheckWritesInside(const std::string& trace, const std::string& root,
                       Problems& problems) {
  for (const std::string& line : Lines(trace)) {
    const std::string call = CallName(line);
    for (const std::string& path : ChangedPaths(line)) {
      // A coverage build's runtime writes its counts there at exit.
      if (path.size() > 5 && path.compare(path.size() - 5, 5, ".gcda") == 0)
        continue;
      const bool atDescriptor = call.find("at") != std::string::npos &&
                                line.find("AT_FDCWD") == std::string::npos;
      if (Inside(path, root) && !(atDescriptor && path[0] != '/')) continue;
      problems.push_back("wrote outside the node: " + CallText(line));
    }
  }
}

// The path strace -y shows for the descriptor a call's text starts with,
// as in fsync(4</node/fido/squish_.cfg.tmp>); empty for none.
std::string DescriptorPath(const std::string& text) {
  const std::size_t open = text.find('(');
  if (open == std::string::npos) return {};
  const std::size_t lt = text.find('<', open);
  if (lt == std::string::npos || lt == open + 1 ||
      text.find_first_not_of("0123456789", open + 1) != lt)
    return {};
  const std::size_t gt = text.find('>', lt);
  return gt == std::string::npos ? std::string()
                                 : text.substr(lt + 1, gt - lt - 1);
}

bool Succeeded(const std::string& text) {
  const std::size_t equals = text.rfind(") = ");
  return equals != std::string::npos && text.compare(equals + 4, 1, "-") != 0;
}

std::string Absolute(const std::string& path, const std::string& root) {
  return path.empty() || path[0] == '/' ? path : root + "/" + path;
}

std::string DirectoryOf(const std::string& path) {
  return path.substr(0, path.find_last_of('/'));
}

// Whether the trace shows the call failing by injection: each run makes
// the same calls up to the fault, so one that does not come means the
// counting is off and the point was never tried.
bool Injected(const std::string& trace, const std::string& call) {
  for (const std::string& line : Lines(trace))
    if (CallName(line) == call && line.find("(INJECTED)") != std::string::npos)
      return true;
  return false;
}

// The occurrences of every swept call in an undisturbed run's trace, in
// the order the run made them, from the program's own start on. Each is
// numbered as strace's `when` counts: every call of that name since the
// process began, the loader's too. Empty when the start is not found.
std::vector<Occurrence> CountCalls(const std::string& trace) {
  std::map<std::string, int> seen;
  std::vector<Occurrence> calls;
  bool started = false;
  bool counting = false;  // a coverage build's runtime writes its counts
  for (const std::string& line : Lines(trace)) {
    const std::string call = CallName(line);
    if (call.empty()) continue;
    if (call == "rt_sigaction") {
      started = started || CallText(line).rfind(kOwnStart, 0) == 0;
      continue;
    }
    const int k = ++seen[call];
    // From there on the calls are the coverage runtime's at exit; a
    // fault there would only spoil its counts.
    counting = counting || line.find(".gcda") != std::string::npos;
    if (started && !counting) calls.push_back({call, k, CallText(line)});
  }
  return calls;
}

bool IsLink(const std::string& call) {
  return call == "link" || call == "linkat";
}

// The strace options that trace `calls` into `traceFile`, refuse every
// link where the subject says so and inject `fault`. strace keeps one
// trace set, the last given, and injects only into traced calls. Its
// seccomp filter stops the program at those calls alone, which makes a run
// faster, but drops a signal injected at such a stop.
std::vector<std::string> Strace(const Subject& subject, std::string calls,
                                const Fault* fault,
                                const std::string& traceFile) {
  std::vector<std::string> options;
  if (fault == nullptr || !fault->Kill()) options.push_back("--seccomp-bpf");
  if (subject.refuseLinks) {
    calls += ",link,linkat";
    options.insert(options.end(), {"-e", "inject=link,linkat:error=EPERM"});
  }
  if (fault != nullptr)
    options.insert(
        options.end(),
        {"-e", "inject=" + fault->at.call + ":" +
                   (fault->Kill() ? "signal=KILL" : "error=" + fault->error) +
                   ":when=" + std::to_string(fault->at.k)});
  options.insert(options.end(), {"-e", "trace=" + calls, "-o", traceFile});
  return options;
}

// How the subject's runs start without a fault: as the node's owner, and
// with every link refused where the subject says so.
e2e::RunOptions Undisturbed(const Subject& subject, const Owner& owner) {
  e2e::RunOptions options = {.uid = owner.uid, .gid = owner.gid};
  if (subject.refuseLinks)
    options.strace = {"--seccomp-bpf", "-e", "trace=link,linkat", "-e",
                      "inject=link,linkat:error=EPERM"};
  return options;
}

void GiveTo(const e2e::Scratch& scratch, const Owner& owner) {
  if (owner.uid < 0) return;
  ASSERT_EQ(0, ::lchown(scratch.Dir().c_str(), owner.uid, owner.gid));
  for (const auto& [name, bytes] : scratch.Tree())
    ASSERT_EQ(0, ::lchown(scratch.Path(name).c_str(), owner.uid, owner.gid));
}

// A fresh node, given to its owner, its edited file readable by the group.
void MakeNode(const Subject& subject, const e2e::Scratch& scratch,
              const Owner& owner) {
  subject.makeNode(scratch);
  ASSERT_EQ(0, ::chmod(scratch.Path(subject.edited).c_str(), kEditedMode));
  GiveTo(scratch, owner);
}

// The edited file's identity and last write, which a run that changes
// nothing must leave as they are.
struct Identity {
  ino_t inode = 0;
  timespec modified = {};
  bool operator==(const Identity& o) const {
    return inode == o.inode && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec;
  }
};

Identity IdentityOf(const e2e::Scratch& scratch, const std::string& name) {
  struct stat st = {};
  if (::stat(scratch.Path(name).c_str(), &st) != 0) return {};
  return {st.st_ino, st.st_mtim};
}

// What a run left of the edited file, as bits, so that a row of the table
// below can allow several.
enum Stand {
  kUnchanged = 1,  // the whole node as it was (a temporary file aside)
  kOld = 2,        // the old text, something else changed
  kNew = 4,        // a new text
  kAnyStand = kUnchanged | kOld | kNew,
};

enum class Ending { kReported, kPending, kErrorExit, kKilled, kNoExec };
enum class Marker { kNone, kEmpty, kDone, kFailureCode, kOther };

Ending EndingOf(int exitCode) {
  switch (exitCode) {
    case 100:
      return Ending::kReported;
    case 101:
      return Ending::kPending;
    case -1:
      return Ending::kKilled;
    case 0:
      return Ending::kNoExec;
    default:
      return Ending::kErrorExit;
  }
}

Marker MarkerOf(const Tree& tree, const std::string& name) {
  auto it = tree.find(name);
  if (it == tree.end()) return Marker::kNone;
  if (it->second.empty()) return Marker::kEmpty;
  if (it->second == "00") return Marker::kDone;
  for (const char* code : {"01", "03", "04", "05"})
    if (it->second == code) return Marker::kFailureCode;
  return Marker::kOther;
}

// Which endings may leave which files: "00" only over the new text, a
// failure's code only over an untouched node, 101 and the error exit
// either way, since a failure after the commit (the directory's sync, the
// pause, the marker) loses nothing.
struct Agreement {
  Ending ending;
  Marker marker;
  int stands;
};
const Agreement kAgreements[] = {
    {Ending::kReported, Marker::kDone, kNew},               // completed
    {Ending::kReported, Marker::kFailureCode, kUnchanged},  // refused at once
    {Ending::kPending, Marker::kNone, kAnyStand},   // no marker could be made
    {Ending::kPending, Marker::kEmpty, kAnyStand},  // a failure was pending
    {Ending::kErrorExit, Marker::kNone, kAnyStand},
    {Ending::kErrorExit, Marker::kEmpty,
     kAnyStand},                                // the marker's write failed
    {Ending::kErrorExit, Marker::kDone, kNew},  // its close failed
    {Ending::kErrorExit, Marker::kFailureCode, kUnchanged},
    {Ending::kKilled, Marker::kNone, kAnyStand},
    {Ending::kKilled, Marker::kEmpty, kAnyStand},
    {Ending::kKilled, Marker::kDone, kNew},
    {Ending::kKilled, Marker::kFailureCode, kUnchanged},
};

bool Agrees(Ending ending, Marker marker, int stand) {
  for (const Agreement& row : kAgreements)
    if (row.ending == ending && row.marker == marker &&
        (row.stands & stand) != 0)
      return true;
  return false;
}

const char* StandName(int stand) {
  if (stand & kUnchanged) return "the node unchanged";
  return stand == kOld ? "the old text" : "the new text";
}

// Everything of `tree` but the marker and the temporary file, which a run
// that changes nothing may leave.
Tree WithoutRunFiles(Tree tree, const Subject& subject) {
  tree.erase(subject.stem + ".End");
  tree.erase(subject.temp);
  return tree;
}

// The edited file whole, old or new, with exactly one backup of the old
// text beside a new one and none beside the old one after a failure; the
// new file as private as the old; marker and exit code as the table says.
void CheckEdit(const Subject& subject, const e2e::Scratch& scratch,
               const Tree& before, const Identity& was,
               const std::string& clean, const e2e::Result& run, bool killed,
               Problems& problems) {
  const Tree tree = scratch.Tree();
  const std::string& old = before.at(subject.edited);
  auto edited = tree.find(subject.edited);
  int stand = 0;
  if (edited == tree.end()) {
    problems.push_back("lost: " + subject.edited + " is missing");
    return;
  }
  // Its new text is its old one: whatever befalls the run, the node stays
  // as it was, the file not even touched, and no backup comes beside it.
  if (subject.changesNothing) {
    stand = kUnchanged | kNew;
    if (WithoutRunFiles(tree, subject) != WithoutRunFiles(before, subject))
      problems.push_back("a run that changes nothing changed the node");
    if (!(IdentityOf(scratch, subject.edited) == was))
      problems.push_back("a run that changes nothing touched " +
                         subject.edited);
    if (MarkerOf(tree, subject.stem + ".End") == Marker::kDone &&
        tree.count(subject.temp) != 0)
      problems.push_back("a completed run left " + subject.temp);
  } else if (edited->second == old) {
    stand = WithoutRunFiles(tree, subject) == WithoutRunFiles(before, subject)
                ? kUnchanged | kOld
                : kOld;
  } else if (subject.isNewText ? subject.isNewText(old, clean, edited->second)
                               : edited->second == clean) {
    stand = kNew;
  } else {
    problems.push_back("lost: " + subject.edited +
                       " holds neither its old text nor a new one");
    return;
  }
  const std::regex pattern(subject.backups);
  int backups = 0;
  for (const auto& [name, bytes] : tree) {
    if (!std::regex_match(name, pattern)) continue;
    ++backups;
    if (bytes != old)
      problems.push_back("backup " + name + " is not the old text");
  }
  if (stand == kNew && backups != 1)
    problems.push_back("the new text has " + std::to_string(backups) +
                       " backups beside it");
  if (subject.changesNothing && backups != 0)
    problems.push_back("a backup beside a text that did not change");
  // A kill may come between keeping the backup and the replace.
  if (stand != kNew && backups != 0 && !killed)
    problems.push_back("a backup beside the old text");
  struct stat st = {};
  if (stand == kNew && !subject.changesNothing &&
      (::stat(scratch.Path(subject.edited).c_str(), &st) != 0 ||
       (st.st_mode & 07777) != kEditedMode))
    problems.push_back("the new text lost the old file's mode");
  const Marker marker = MarkerOf(tree, subject.stem + ".End");
  const Ending ending = EndingOf(run.exitCode);
  if (killed != (ending == Ending::kKilled))
    problems.push_back(killed ? "not killed" : "killed without a kill");
  if (!Agrees(ending, marker, stand)) {
    auto m = tree.find(subject.stem + ".End");
    problems.push_back(
        "exit code " + std::to_string(run.exitCode) + " and marker " +
        (m == tree.end() ? std::string("missing") : "\"" + m->second + "\"") +
        " over " + StandName(stand));
  }
}

// What one undisturbed run gives the sweep: the calls it makes and the
// text it writes, with the scratch directory's Windows path as '%'.
struct CleanRun {
  std::vector<Occurrence> calls;
  std::string text;
};

CleanRun TraceCleanRun(const Subject& subject, const Owner& owner) {
  e2e::Scratch scratch(ScratchParent());
  e2e::Scratch traces(ScratchParent());
  MakeNode(subject, scratch, owner);
  GiveTo(traces, owner);
  const Tree before = scratch.Tree();
  const Identity was = IdentityOf(scratch, subject.edited);
  e2e::RunOptions options = Undisturbed(subject, owner);
  options.strace = Strace(subject, std::string(kFileCalls) + ",rt_sigaction",
                          nullptr, traces.Path("trace"));
  options.strace.push_back("-y");
  const e2e::Result run = scratch.Run(subject.program, options);
  const std::string trace = traces.Read("trace");
  CleanRun clean = {CountCalls(trace), scratch.Read(subject.edited)};
  Problems problems;
  CheckEdit(subject, scratch, before, was, clean.text, run, false, problems);
  CheckWritesInside(trace, scratch.Dir(), problems);
  CheckDurabilityOrder(trace, scratch.Dir(), problems);
  if ((clean.text == before.at(subject.edited)) != subject.changesNothing)
    problems.push_back(subject.changesNothing ? "the run changed the text"
                                              : "the run changed nothing");
  if (run.exitCode != 100 || scratch.Read(subject.stem + ".End") != "00")
    problems.push_back("exit code " + std::to_string(run.exitCode));
  if (clean.calls.empty()) problems.push_back("no call after the start");
  for (const std::string& problem : problems)
    ADD_FAILURE() << subject.name << ", the undisturbed run: " << problem;
  clean.text = e2e::ReplaceAll(clean.text, scratch.WinPath(), "%");
  return clean;
}

// Runs the subject on a fresh node with the fault and gives what does not
// hold afterwards.
Problems RunCase(const Subject& subject, const CleanRun& clean,
                 const Fault& fault, const Owner& owner) {
  e2e::Scratch scratch(ScratchParent());
  e2e::Scratch traces(ScratchParent());
  MakeNode(subject, scratch, owner);
  GiveTo(traces, owner);
  const Tree before = scratch.Tree();
  const Identity was = IdentityOf(scratch, subject.edited);
  const std::string text = e2e::ReplaceAll(clean.text, "%", scratch.WinPath());
  const e2e::RunOptions undisturbed = Undisturbed(subject, owner);
  e2e::RunOptions options = undisturbed;
  options.strace = Strace(subject, fault.at.call + "," + kChangingCalls, &fault,
                          traces.Path("trace"));
  const e2e::Result run = scratch.Run(subject.program, options);
  const std::string trace = traces.Read("trace");
  Problems problems;
  if (!fault.Kill() && !Injected(trace, fault.at.call))
    problems.push_back("no error injected");
  CheckWritesInside(trace, scratch.Dir(), problems);
  CheckEdit(subject, scratch, before, was, text, run, fault.Kill(), problems);
  if (subject.checkCase)
    subject.checkCase(
        {scratch, fault, before.at(subject.edited), text, run, undisturbed},
        problems);
  return problems;
}

std::string Summary(const Problems& problems) {
  std::string said;
  for (std::size_t i = 0; i < problems.size() && i < 3; ++i)
    said += (i ? "; " : "") + problems[i];
  if (problems.size() > 3)
    said += "; and " + std::to_string(problems.size() - 3) + " more";
  return said;
}

}  // namespace

void AwaitOrphans(const e2e::Scratch& scratch) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(120);
  for (;;) {
    bool busy = false;
    if (DIR* proc = ::opendir("/proc")) {
      while (dirent* entry = ::readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        char cwd[4096];
        const std::string link = std::string("/proc/") + entry->d_name + "/cwd";
        const ssize_t n = ::readlink(link.c_str(), cwd, sizeof cwd - 1);
        if (n <= 0) continue;
        cwd[n] = '\0';
        busy |= std::string(cwd).rfind(scratch.Dir(), 0) == 0;
      }
      ::closedir(proc);
    }
    if (!busy || std::chrono::steady_clock::now() > deadline) return;
    ::usleep(2000);
  }
}

// Every file the run wrote is synced before a rename or link gives it a
// name that counts, and the directory of every name made so far is synced
// before any name is removed: a crash at any moment finds either the old
// state or the new one on disk.
void CheckDurabilityOrder(const std::string& trace, const std::string& root,
                          Problems& problems) {
  std::set<std::string> unsynced;       // files written since their last sync
  std::set<std::string> undurableDirs;  // directories with names not yet synced
  for (const std::string& line : Lines(trace)) {
    const std::string call = CallName(line);
    const std::string text = CallText(line);
    if (call.empty() || !Succeeded(text)) continue;
    const std::string fd = DescriptorPath(text);
    if (call == "write" || call == "pwrite64" || call == "writev") {
      unsynced.insert(fd);
    } else if (call == "fsync" || call == "fdatasync") {
      unsynced.erase(fd);
      undurableDirs.erase(fd);
    } else if (call == "link" || call == "linkat" || call == "rename" ||
               call == "renameat" || call == "renameat2") {
      const std::vector<std::string> paths = QuotedStrings(line);
      if (paths.size() < 2) continue;
      const std::string from = Absolute(paths[0], root);
      if (unsynced.count(from) != 0)
        problems.push_back("named before it was synced: " + text);
      undurableDirs.insert(DirectoryOf(Absolute(paths[1], root)));
    } else if (call == "unlink" || call == "unlinkat") {
      if (!undurableDirs.empty())
        problems.push_back("removed before " + *undurableDirs.begin() +
                           " was synced: " + text);
    }
  }
}

Problems DurabilityOrder(const e2e::Scratch& scratch,
                         const std::string& program, e2e::RunOptions options) {
  e2e::Scratch traces(ScratchParent());
  options.strace.insert(options.strace.end(),
                        {"-y", "-e", std::string("trace=") + kFileCalls, "-o",
                         traces.Path("trace")});
  scratch.Run(program, options);
  Problems problems;
  CheckDurabilityOrder(traces.Read("trace"), scratch.Dir(), problems);
  return problems;
}

std::vector<std::string> ErrorsAt(const Occurrence& at) {
  // A full disk, an I/O error and a refusal at every call, and EPERM where
  // the system gives it for a rule of its own (protected links, immutable
  // files, a foreign owner, a share).
  static const std::set<std::string> kRefusable = {
      "link",   "linkat",   "rename", "renameat", "renameat2",
      "unlink", "unlinkat", "fchown", "fchmod",   "mkdir"};
  std::vector<std::string> errors = {"ENOSPC", "EIO", "EACCES"};
  if (kRefusable.count(at.call) != 0 ||
      (Opens(at.call) && OpensForWriting(at.line)))
    errors.push_back("EPERM");
  return errors;
}

std::vector<Occurrence> OwnCalls(const e2e::Scratch& scratch,
                                 const std::string& program,
                                 e2e::RunOptions options,
                                 const std::vector<std::string>& until) {
  e2e::Scratch traces(ScratchParent());
  std::string calls = std::string(kFileCalls) + ",rt_sigaction";
  for (const std::string& call : until) calls += "," + call;
  options.traceChildren = false;
  options.captureErr = true;
  options.strace.insert(options.strace.end(),
                        {"-e", "trace=" + calls, "-o", traces.Path("trace")});
  scratch.Run(program, options);
  std::vector<Occurrence> own;
  for (const Occurrence& at : CountCalls(traces.Read("trace"))) {
    if (std::find(until.begin(), until.end(), at.call) != until.end()) break;
    own.push_back(at);
  }
  return own;
}

const std::string& NodeParent() { return ScratchParent(); }

e2e::Result RunWithFault(const e2e::Scratch& scratch,
                         const std::string& program, e2e::RunOptions options,
                         const Fault& fault) {
  // strace's seccomp filter needs -f: the program is traced alone here.
  options.traceChildren = false;
  std::string traced = fault.at.call;
  for (std::size_t i = 0; i + 1 < options.strace.size(); ++i)
    if (options.strace[i] == "-e" &&
        options.strace[i + 1].rfind("trace=", 0) == 0)
      traced += "," + options.strace[i + 1].substr(6);
  options.strace.insert(
      options.strace.end(),
      {"-e",
       "inject=" + fault.at.call + ":" +
           (fault.Kill() ? "signal=KILL" : "error=" + fault.error) +
           ":when=" + std::to_string(fault.at.k),
       "-e", "trace=" + traced});
  return scratch.Run(program, options);
}

std::string Fault::Name() const {
  return (Kill() ? std::string("kill") : error) + " at " + at.call + " #" +
         std::to_string(at.k);
}

std::vector<Problems> RunOnPool(
    std::size_t count, const std::function<Problems(std::size_t)>& runCase) {
  std::vector<Problems> found(count);
  std::atomic<std::size_t> next{0};
  const std::size_t workers = std::min<std::size_t>(
      std::max(1u, std::thread::hardware_concurrency()), count);
  std::vector<std::thread> pool;
  pool.reserve(workers);
  for (std::size_t w = 0; w < workers; ++w)
    pool.emplace_back([&] {
      for (std::size_t i = next++; i < count; i = next++) found[i] = runCase(i);
    });
  for (std::thread& worker : pool) worker.join();
  return found;
}

Totals Sweep(const std::vector<Subject>& subjects) {
  const Owner owner = NodeOwner();
  // Every subject's undisturbed run first, in order: the sweep stops at the
  // first that fails, with the cases of those before it still to run.
  std::vector<CleanRun> cleans;
  cleans.reserve(subjects.size());
  for (const Subject& subject : subjects) {
    cleans.push_back(TraceCleanRun(subject, owner));
    if (::testing::Test::HasFailure()) {
      cleans.pop_back();
      break;
    }
  }
  struct Planned {
    const Subject* subject;
    const CleanRun* clean;
    Fault fault;
  };
  std::vector<Planned> cases;
  for (std::size_t s = 0; s < cleans.size(); ++s) {
    for (const Occurrence& at : cleans[s].calls) {
      // With every link refused already, strace takes no second injection
      // there; a fault just before a refused link leaves the disk as one
      // at the call after it does.
      if (subjects[s].refuseLinks && IsLink(at.call)) continue;
      std::vector<std::string> errors = ErrorsAt(at);
      errors.push_back("");
      for (const std::string& error : errors)
        cases.push_back({&subjects[s], &cleans[s], {at, error}});
    }
  }
  const std::vector<Problems> found =
      RunOnPool(cases.size(), [&](std::size_t i) {
        return RunCase(*cases[i].subject, *cases[i].clean, cases[i].fault,
                       owner);
      });
  Totals totals;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Fault& fault = cases[i].fault;
    ++totals.injected;
    if (fault.Kill()) ++totals.killPoints;
    if (found[i].empty()) {
      ++totals.held;
      continue;
    }
    ADD_FAILURE() << cases[i].subject->name << ": " << fault.Name() << ", "
                  << fault.at.line << ": " << Summary(found[i]);
  }
  return totals;
}

void ExpectNothingLost(const std::string& plugin,
                       const std::vector<Subject>& subjects) {
  const auto start = std::chrono::steady_clock::now();
  const Totals totals = Sweep(subjects);
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::steady_clock::now() - start);
  std::printf(
      "faults: %s %d injected, %d held, %d lost (%d kill points, %lld s)\n",
      plugin.c_str(), totals.injected, totals.held,
      totals.injected - totals.held, totals.killPoints,
      static_cast<long long>(seconds.count()));
  EXPECT_EQ(totals.injected, totals.held);
}

std::string WhyNotHere() {
  if (e2e::UnderRunner())
    return "strace counts the calls of the native programs, not Wine's";
#if defined(__SANITIZE_ADDRESS__)
  return "the sanitizer's runtime makes calls of its own and slows every "
         "run; the matrix runs against the plain build";
#endif
  if (::access("/usr/bin/strace", X_OK) != 0)
    return "needs strace (scripts/install-deps installs it)";
  return {};
}

}  // namespace fault_matrix
