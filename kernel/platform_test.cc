// What the Linux platform layer alone does, in a scratch directory: paths
// in the configuration's Windows form mapped, symbolic links, owners and
// modes, the lock seen from another process, and the host's side of the
// hand-off. What both layers promise is in platform_contract_test.cc.
#include "kernel/platform.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <set>

#include "kernel/host_platform.h"
#include "tests/temp_dir.h"

namespace {

std::string WinForm(const std::string& posix, bool withDrive) {
  std::string path = posix;
  for (char& c : path)
    if (c == '/') c = '\\';
  return withDrive ? "C:" + path : path;
}

TEST(Platform, WindowsPathsNameTheSameFiles) {
  ScopedTempDir dir;
  ScopedTempDir::Write("cfg", "bytes");
  for (bool withDrive : {false, true}) {
    SCOPED_TRACE(withDrive);
    platform::Handle h;
    ASSERT_EQ(0,
              platform::OpenRead(WinForm(dir.Dir() + "/cfg", withDrive), &h));
    char buffer[16];
    std::size_t got = 0;
    EXPECT_EQ(0, platform::Read(h, buffer, sizeof buffer, &got));
    EXPECT_EQ("bytes", std::string(buffer, got));
    EXPECT_EQ(0, platform::Read(h, buffer, sizeof buffer, &got));
    EXPECT_EQ(0u, got);
    EXPECT_EQ(0, platform::Close(h));
  }
  platform::FileInfo info;
  EXPECT_EQ(0, platform::InspectPath("c:cfg", &info));  // drive-relative: here
  platform::Handle h;
  EXPECT_NE(0, platform::OpenRead("C:\\no\\such\\file", &h));
  EXPECT_EQ(platform::kNoHandle, h);
}

// Show that a directory is listed by its directory part as a base path
// writes it, with or without a drive, names in their own letter case, and
// that a name below a file is missing.
TEST(Platform, ListDirectoryByItsWindowsForm) {
  ScopedTempDir dir;
  ScopedTempDir::Write("AUTO0001.SQD", "");
  ScopedTempDir::Write("auto0001.sqi", "");
  ASSERT_EQ(0, ::mkdir("Mail", 0700));
  ScopedTempDir::Write("Mail/x", "");
  struct Row {
    std::string dir;
    std::set<std::string> names;
  };
  const Row kRows[] = {
      {"", {"AUTO0001.SQD", "auto0001.sqi", "Mail"}},  // the current directory
      {"C:", {"AUTO0001.SQD", "auto0001.sqi", "Mail"}},
      {"Mail\\", {"x"}},
      {WinForm(dir.Dir() + "/Mail/", true), {"x"}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.dir);
    std::vector<std::string> names;
    ASSERT_EQ(0, platform::ListDirectory(row.dir, &names));
    EXPECT_EQ(row.names, std::set<std::string>(names.begin(), names.end()));
  }
  platform::FileInfo info;
  EXPECT_TRUE(platform::IsMissing(platform::InspectPath("Mail\\x\\y", &info)));
}

// Show that reading takes only regular files, and refuses a FIFO or a
// device at once instead of waiting for a writer or reading for ever.
TEST(Platform, OpenReadRefusesFifosAndDevices) {
  ScopedTempDir dir;
  ASSERT_EQ(0, ::mkfifo("fifo", 0600));
  for (const char* path : {"fifo", "/dev/null", "/dev/zero"}) {
    SCOPED_TRACE(path);
    platform::Handle h = 0;
    EXPECT_EQ(ENODEV, platform::OpenRead(path, &h));
    EXPECT_EQ(platform::kNoHandle, h);
  }
}

// Show that the temporary file of an edit is its owner's alone, and that
// a symbolic link under its name, even one that leads nowhere, is never
// followed to create or empty its target.
TEST(Platform, CreateExclusiveIsPrivateAndFollowsNoLink) {
  ScopedTempDir dir;
  ScopedTempDir::Write("real", "R");
  ASSERT_EQ(0, ::symlink("nowhere", "dangling"));
  ASSERT_EQ(0, ::symlink("real", "tolink"));
  for (const char* name : {"dangling", "tolink"}) {
    SCOPED_TRACE(name);
    platform::Handle h = 0;
    EXPECT_EQ(EEXIST, platform::CreateExclusive(name, &h));
    EXPECT_EQ(platform::kNoHandle, h);
  }
  EXPECT_FALSE(ScopedTempDir::Has("nowhere"));
  EXPECT_EQ("R", ScopedTempDir::Read("real"));

  platform::Handle h;
  ASSERT_EQ(0, platform::CreateExclusive("new", &h));
  EXPECT_EQ(0, platform::Close(h));
  struct stat st;
  ASSERT_EQ(0, ::stat("new", &st));
  EXPECT_EQ(0600u, st.st_mode & 07777);
}

// Show that a configuration reached through a symbolic link is edited
// where it lies, and that a link leading nowhere fails.
TEST(Platform, ResolveLinksFollowsSymbolicLinks) {
  ScopedTempDir dir;
  ASSERT_EQ(0, ::mkdir("real", 0700));
  ScopedTempDir::Write("real/squish.cfg", "");
  ASSERT_EQ(0, ::symlink("real/squish.cfg", "squish.cfg"));
  ASSERT_EQ(0, ::symlink("squish.cfg", "twice.cfg"));  // a link to a link
  ASSERT_EQ(0, ::symlink("real", "node"));
  ASSERT_EQ(0, ::symlink("nowhere", "dangling.cfg"));
  const std::string real = dir.Dir() + "/real/squish.cfg";
  struct Row {
    std::string path;
    int error;
    std::string target;
  };
  const Row kRows[] = {
      {"squish.cfg", 0, real},
      {"twice.cfg", 0, real},
      {WinForm(dir.Dir() + "/squish.cfg", true), 0, real},
      // A link on the way but not at the end: the name stands as written.
      {"node\\squish.cfg", 0, "node\\squish.cfg"},
      {"dangling.cfg", ENOENT, "unchanged"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.path);
    std::string target = "unchanged";
    EXPECT_EQ(row.error, platform::ResolveLinks(row.path, &target));
    EXPECT_EQ(row.target, target);
  }
}

// Show that the temporary file takes the original's owner, group and mode,
// the set-group-id bit of a file its group may run too, which a change of
// owner after the mode would clear. As root the owner is another user's,
// as a sysop's files are.
TEST(Platform, KeepOwnerAndModeCopiesThem) {
  ScopedTempDir dir;
  ScopedTempDir::Write("squish.cfg", "");
  if (::geteuid() == 0) {
    ASSERT_EQ(0, ::chown("squish.cfg", 65534, 65534));
  }
  ASSERT_EQ(0, ::chmod("squish.cfg", 02750));
  platform::FileInfo original;
  ASSERT_EQ(0, platform::InspectPath("squish.cfg", &original));
  platform::Handle h;
  ASSERT_EQ(0, platform::CreateExclusive("squish_.cfg.tmp", &h));
  EXPECT_EQ(0, platform::KeepOwnerAndMode(h, original));
  platform::FileInfo copy;
  EXPECT_EQ(0, platform::Inspect(h, &copy));
  EXPECT_EQ(0, platform::Close(h));
  EXPECT_EQ(02750u, copy.mode);
  EXPECT_EQ(original.owner, copy.owner);
  EXPECT_EQ(original.group, copy.group);
}

// Tries the lock of the current directory from a child process, without
// waiting: 0 when it got it, 1 when another run held it, 2 otherwise.
int LockFromAnotherProcess() {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    platform::Handle lock;
    const int error = platform::LockDirectoryOf("squish.cfg", 0, &lock);
    ::_exit(error == 0 ? 0 : error == platform::LockBusyError() ? 1 : 2);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Show that the lock of a directory keeps out another process, the next
// run, until its holder lets go of it or ends, and that it needs no file
// in the directory, which could be planted or left behind.
TEST(Platform, LockDirectoryOfKeepsOutAnotherProcess) {
  ScopedTempDir dir;
  ScopedTempDir::Write("squish.cfg", "");
  platform::Handle lock;
  ASSERT_EQ(0, platform::LockDirectoryOf("squish.cfg", 0, &lock));
  EXPECT_EQ(1, LockFromAnotherProcess());
  EXPECT_EQ(0, platform::Unlock(lock));
  EXPECT_EQ(0, LockFromAnotherProcess());

  // A holder that ends without letting go frees the lock all the same.
  int holding[2];
  int release[2];
  ASSERT_EQ(0, ::pipe2(holding, O_CLOEXEC));
  ASSERT_EQ(0, ::pipe2(release, O_CLOEXEC));
  const pid_t holder = ::fork();
  ASSERT_LE(0, holder);
  if (holder == 0) {
    ::close(release[1]);
    char byte = platform::LockDirectoryOf("squish.cfg", 0, &lock) == 0 ? 1 : 0;
    if (::write(holding[1], &byte, 1) != 1) ::_exit(2);
    while (::read(release[0], &byte, 1) > 0) {
    }  // until the test closes its end
    ::_exit(0);
  }
  ::close(holding[1]);
  ::close(release[0]);
  char held = 0;
  ASSERT_EQ(1, ::read(holding[0], &held, 1));
  ::close(holding[0]);
  ASSERT_EQ(1, held);
  EXPECT_EQ(platform::LockBusyError(),
            platform::LockDirectoryOf("squish.cfg", 0, &lock));
  ::close(release[1]);
  int status = 0;
  ASSERT_EQ(holder, ::waitpid(holder, &status, 0));
  ASSERT_EQ(0, platform::LockDirectoryOf("squish.cfg", 0, &lock));
  EXPECT_EQ(0, platform::Unlock(lock));
  std::vector<std::string> names;
  ASSERT_EQ(0, platform::ListDirectory("", &names));
  EXPECT_EQ(std::vector<std::string>{"squish.cfg"}, names);
}

TEST(Platform, ExecutablePathIsAbsolute) {
  std::string path = platform::ExecutablePath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ('/', path[0]);
}

// The host's side: starting a program where the host would, and what it
// gets back.
TEST(Platform, RunProgramInItsDirectoryWithItsInput) {
  ScopedTempDir dir;
  ::mkdir("work", 0755);
  struct Row {
    std::vector<std::string> args;
    bool passInput;
    bool signaled;
    int code;
  };
  const Row kRows[] = {
      {{"-c", "pwd > seen; exit 7"}, false, false, 7},
      {{"-c", "cat > input; exit 0"}, false, false, 0},  // input is empty
      {{"-c", "kill -KILL $$"}, false, true, 9},
      {{"-c", "printf '%s|' \"$0\" a\\ b > seen", "x y"}, false, false, 0},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.args.back());
    platform::ProgramEnd end;
    ASSERT_EQ(0, platform::RunProgram("/bin/sh", row.args, dir.Dir() + "/work",
                                      row.passInput, "", &end));
    EXPECT_EQ(row.signaled, end.signaled);
    EXPECT_EQ(row.code, end.code);
  }
  platform::ProgramEnd said;
  ASSERT_EQ(
      0, platform::RunProgram("/bin/sh", {"-c", "echo out; echo err >&2"},
                              dir.Dir(), false, dir.Dir() + "/console", &said));
  EXPECT_EQ("out\nerr\n", ScopedTempDir::Read("console"));
  EXPECT_EQ("x y|a b|", ScopedTempDir::Read("work/seen"));
  EXPECT_EQ("", ScopedTempDir::Read("work/input"));
  platform::ProgramEnd end;
  EXPECT_EQ(ENOENT, platform::RunProgram(dir.Dir() + "/none", {}, dir.Dir(),
                                         false, "", &end));
  EXPECT_EQ(ENOENT, platform::RunProgram("/bin/sh", {"-c", "true"},
                                         dir.Dir() + "/none", false, "", &end));
}

// Show that the started program gets the standard descriptors and no
// other: none that this process holds open without close-on-exec, as a
// host's own parent may leave them, and none of the start's own pipe.
TEST(Platform, RunProgramPassesOnlyTheStandardDescriptors) {
  ScopedTempDir dir;
  int leaked[2];
  ASSERT_EQ(0, ::pipe(leaked));
  const int file = ::open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_LE(0, file);
  platform::ProgramEnd end;
  const int error =
      platform::RunProgram("/bin/sh", {"-c", "exec ls /proc/self/fd"},
                           dir.Dir(), false, dir.Dir() + "/fds", &end);
  ::close(leaked[0]);
  ::close(leaked[1]);
  ::close(file);
  ASSERT_EQ(0, error);
  EXPECT_EQ(0, end.code);
  // ls opens the directory it lists on the lowest free descriptor: 3 when
  // nothing else came along.
  EXPECT_EQ("0\n1\n2\n3\n", ScopedTempDir::Read("fds"));
}

TEST(Platform, AbsolutePathsFromTheWorkingDirectory) {
  ScopedTempDir dir;
  struct Row {
    std::string in, out;
  };
  const Row kRows[] = {
      {"/srv/fido/squish.cfg", "/srv/fido/squish.cfg"},
      {"squish.cfg", dir.Dir() + "/squish.cfg"},
      {"./node/squish.cfg", dir.Dir() + "/node/squish.cfg"},
      {".", dir.Dir()},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.in);
    std::string got;
    ASSERT_EQ(0, platform::AbsolutePath(row.in, &got));
    EXPECT_EQ(row.out, got);
  }
}

TEST(Platform, ChangeDirectory) {
  ScopedTempDir dir;
  ::mkdir("node", 0755);
  ASSERT_EQ(0, platform::ChangeDirectory("node"));
  ScopedTempDir::Write("here", "x");
  EXPECT_TRUE(ScopedTempDir::Has(dir.Dir() + "/node/here"));
  EXPECT_EQ(ENOENT, platform::ChangeDirectory("none"));
}

TEST(Platform, TemporaryDirectoriesAreNewAndPrivate) {
  std::string a;
  std::string b;
  ASSERT_EQ(0, platform::MakeTemporaryDirectory(&a));
  ASSERT_EQ(0, platform::MakeTemporaryDirectory(&b));
  EXPECT_NE(a, b);
  struct stat st;
  ASSERT_EQ(0, ::stat(a.c_str(), &st));
  EXPECT_EQ(0700u, st.st_mode & 07777);
  ScopedTempDir::Write(a + "/f", "x");
  EXPECT_NE(0, platform::RemoveEmptyDirectory(a));  // not empty
  ::unlink((a + "/f").c_str());
  EXPECT_EQ(0, platform::RemoveEmptyDirectory(a));
  EXPECT_EQ(0, platform::RemoveEmptyDirectory(b));
}

}  // namespace
