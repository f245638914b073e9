// What the Linux platform layer alone does, in a scratch directory: paths
// in the configuration's Windows form mapped, and the host's side of the
// hand-off. What both layers promise is in platform_contract_test.cc.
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
