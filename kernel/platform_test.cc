// The real platform layer, in a scratch directory.
#include "kernel/platform.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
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

TEST(Platform, OpenReadRefusesADirectory) {
  ScopedTempDir dir;
  platform::Handle h;
  EXPECT_NE(0, platform::OpenRead(dir.Dir(), &h));
  EXPECT_EQ(platform::kNoHandle, h);
}

TEST(Platform, MoveAndLinkNeverReplace) {
  ScopedTempDir dir;
  ScopedTempDir::Write("a", "A");
  ScopedTempDir::Write("b", "B");
  EXPECT_NE(0, platform::Move("a", "b"));
  EXPECT_NE(0, platform::Link("a", "b"));
  EXPECT_EQ("A", ScopedTempDir::Read("a"));
  EXPECT_EQ("B", ScopedTempDir::Read("b"));
  EXPECT_EQ(0, platform::Link("a", "c"));
  EXPECT_EQ("A", ScopedTempDir::Read("c"));
  EXPECT_EQ(0, platform::Replace("b", "a"));  // the one call that replaces
  EXPECT_EQ("B", ScopedTempDir::Read("a"));
  EXPECT_FALSE(ScopedTempDir::Has("b"));
  EXPECT_EQ(0, platform::Move("c", "d"));
  EXPECT_EQ("A", ScopedTempDir::Read("d"));
  EXPECT_NE(0, platform::Move("c", "e"));  // the source is gone
  EXPECT_EQ(0, platform::SyncDirectoryOf("d"));
  EXPECT_EQ(0, platform::Delete("d"));
  EXPECT_NE(0, platform::Delete("d"));
}

// Show that a directory is listed by its directory part as a base path
// writes it, names in their own letter case, and that a missing name is
// told from one that cannot be looked at.
TEST(Platform, ListDirectoryAndMissingNames) {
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
  std::vector<std::string> names;
  EXPECT_TRUE(platform::IsMissing(platform::ListDirectory("none\\", &names)));
  platform::FileInfo info;
  EXPECT_TRUE(platform::IsMissing(platform::InspectPath("none\\x", &info)));
  EXPECT_TRUE(platform::IsMissing(platform::InspectPath("Mail\\x\\y", &info)));
  if (::geteuid() == 0) return;  // root searches any directory
  ASSERT_EQ(0, ::chmod("Mail", 0));
  const int listed = platform::ListDirectory("Mail\\", &names);
  const int looked = platform::InspectPath("Mail\\x", &info);
  ::chmod("Mail", 0700);
  EXPECT_EQ(EACCES, listed);
  EXPECT_EQ(EACCES, looked);
  EXPECT_FALSE(platform::IsMissing(looked));
}

TEST(Platform, OpenWriteCreatesOrEmpties) {
  ScopedTempDir dir;
  ScopedTempDir::Write("f", "old");
  platform::Handle h;
  ASSERT_EQ(0, platform::OpenWrite("f", &h));
  EXPECT_EQ(0, platform::Write(h, "n", 1));
  EXPECT_EQ(0, platform::Sync(h));
  EXPECT_EQ(0, platform::Close(h));
  EXPECT_EQ("n", ScopedTempDir::Read("f"));
}

TEST(Platform, RandomDrawsStayBelowTheBound) {
  bool seen[36] = {};
  for (int i = 0; i < 3000; ++i) {
    std::uint32_t v = 99;
    ASSERT_EQ(0, platform::RandomBelow(36, &v));
    ASSERT_LT(v, 36u);
    seen[v] = true;
  }
  for (bool s : seen) EXPECT_TRUE(s);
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

TEST(Platform, LockFileKeepsOutOnlyOtherLockers) {
  ScopedTempDir dir;
  platform::Handle first;
  ASSERT_EQ(0, platform::LockNamedFile("Blurbor.dat", 1, &first));
  ASSERT_TRUE(ScopedTempDir::Has("Blurbor.dat"));  // made when missing
  // Its bytes stay free to write and read.
  ScopedTempDir::Write("Blurbor.dat", "SquishPath=x\r\n");
  EXPECT_EQ("SquishPath=x\r\n", ScopedTempDir::Read("Blurbor.dat"));
  platform::Handle second;
  EXPECT_EQ(platform::LockBusyError(),
            platform::LockNamedFile("Blurbor.dat", 0, &second));
  // The holder removes the file and lets go: the next locker gets a new
  // file under the name, not the one removed.
  ASSERT_EQ(0, platform::Delete("Blurbor.dat"));
  ASSERT_EQ(0, platform::Unlock(first));
  ASSERT_EQ(0, platform::LockNamedFile("Blurbor.dat", 1, &second));
  EXPECT_TRUE(ScopedTempDir::Has("Blurbor.dat"));
  EXPECT_EQ(0, platform::Unlock(second));
}

}  // namespace
