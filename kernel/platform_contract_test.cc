// What both platform layers promise, run against the one the program is
// built with: natively against platform_linux.cc in kernel_test, and under
// Wine against platform_win32.cc in platform_win32_test. Each case works in
// a fresh directory under the system's place for temporary files. What one
// system alone does is tested beside its layer.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kernel/host_platform.h"
#include "kernel/platform.h"
#include "tests/temp_dir.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace {

// The error numbers the contract names, as each system writes them.
#ifdef _WIN32
constexpr int kNoFile = ERROR_FILE_NOT_FOUND;   // no such name
constexpr int kNoPath = ERROR_PATH_NOT_FOUND;   // no directory on the way
constexpr int kBadName = ERROR_INVALID_NAME;    // a name holding a NUL
constexpr int kExists = ERROR_FILE_EXISTS;      // CreateExclusive's refusal
constexpr int kNotAFile = ERROR_ACCESS_DENIED;  // a directory opened as file
constexpr int kReadOnly = ERROR_ACCESS_DENIED;  // CheckWritable's refusal
constexpr int kDenied = ERROR_ACCESS_DENIED;    // a look that is refused
constexpr int kDiskFull = ERROR_DISK_FULL;      // a write that found no room
#else
constexpr int kNoFile = ENOENT;
constexpr int kNoPath = ENOENT;
constexpr int kBadName = EINVAL;
constexpr int kExists = EEXIST;
constexpr int kNotAFile = EISDIR;
constexpr int kReadOnly = EACCES;
constexpr int kDenied = EACCES;
constexpr int kDiskFull = ENOSPC;
#endif

namespace fs = std::filesystem;

// Takes every write permission from the file, as a sysop marks a file
// that must stay as it is (the read-only attribute on Windows), or gives
// them back.
void SetReadOnly(const std::string& name, bool readOnly) {
#ifdef _WIN32
  SetFileAttributesA(
      name.c_str(), readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL);
#else
  ::chmod(name.c_str(), readOnly ? 0444 : 0644);
#endif
}

// A fresh directory, made the working directory while the test runs.
class PlatformContract : public ::testing::Test {
 protected:
  const std::string& Dir() const { return scratch_.Dir(); }
  static void Put(const std::string& name, const std::string& bytes) {
    ScopedTempDir::Write(name, bytes);
  }
  static std::string Get(const std::string& name) {
    return ScopedTempDir::Read(name);
  }
  static bool Has(const std::string& name) { return ScopedTempDir::Has(name); }
  static std::set<std::string> Names() {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator("."))
      names.insert(entry.path().filename().string());
    return names;
  }
  static void MakeDirectory(const std::string& name) {
    ASSERT_TRUE(fs::create_directory(name)) << name;
  }

 private:
  ScopedTempDir scratch_;
};

// The whole file, read through the layer.
std::string ReadWhole(const std::string& path) {
  platform::Handle h;
  if (platform::OpenRead(path, &h) != 0) return "<cannot open>";
  std::string bytes;
  char buffer[7];  // small, so that a file takes several reads
  std::size_t got = 0;
  while (platform::Read(h, buffer, sizeof buffer, &got) == 0 && got > 0)
    bytes.append(buffer, got);
  platform::Close(h);
  return bytes;
}

// True when a file or directory stands under the name.
bool Stands(const std::string& path) {
  platform::FileInfo info;
  return platform::InspectPath(path, &info) == 0;
}

// Show that files keep their bytes: no CR LF is added or taken, and Ctrl-Z
// is an ordinary byte to the layer; a name in the configuration's Windows
// form reaches the same file, and writing empties a file that stands.
TEST_F(PlatformContract, FilesKeepTheirBytes) {
  const std::string bytes("a\r\nb\nc\r\x1a\0\xff", 10);
  platform::Handle h;
  ASSERT_EQ(0, platform::OpenWrite("f.cfg", &h));
  EXPECT_EQ(0, platform::Write(h, bytes.data(), bytes.size()));
  EXPECT_EQ(0, platform::Sync(h));
  EXPECT_EQ(0, platform::Close(h));
  EXPECT_EQ(bytes, Get("f.cfg"));
  EXPECT_EQ(bytes, ReadWhole("f.cfg"));
  EXPECT_EQ(bytes, ReadWhole(Dir() + "\\f.cfg"));
  EXPECT_EQ(bytes, ReadWhole(Dir() + "/f.cfg"));
  if (platform::FileNamesIgnoreCase()) {
    EXPECT_EQ(bytes, ReadWhole(Dir() + "/F.CFG"));
  }

  ASSERT_EQ(0, platform::OpenWrite("f.cfg", &h));
  EXPECT_EQ(0, platform::Close(h));
  EXPECT_EQ("", Get("f.cfg"));
}

// Show that paths go to the system as they stand: a name with a byte of
// the 8-bit code page is created and found again under the same bytes.
TEST_F(PlatformContract, HighBytesInNamesStandAsTheyAre) {
  const std::string name = "\xC4rea.cfg";
  platform::Handle h;
  ASSERT_EQ(0, platform::OpenWrite(name, &h));
  EXPECT_EQ(0, platform::Close(h));
  EXPECT_TRUE(Stands(name));
  EXPECT_EQ("", ReadWhole(name));
  EXPECT_EQ(0, platform::Move(name, "\xE9.cfg"));
  EXPECT_TRUE(Stands("\xE9.cfg"));
  EXPECT_FALSE(Stands(name));
}

// Show that what cannot be opened fails with the system's number and
// leaves no handle behind; a directory is no text file.
TEST_F(PlatformContract, OpenFailures) {
  MakeDirectory("sub");
  struct Row {
    std::string path;
    bool forWriting;
    int error;
  };
  const Row kRows[] = {
      {"missing.cfg", false, kNoFile},   {"nodir\\missing.cfg", false, kNoPath},
      {"nodir\\new.cfg", true, kNoPath}, {"sub", false, kNotAFile},
      {"sub", true, kNotAFile},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.path + (row.forWriting ? " write" : " read"));
    platform::Handle h = 0;
    int error = row.forWriting ? platform::OpenWrite(row.path, &h)
                               : platform::OpenRead(row.path, &h);
    EXPECT_EQ(row.error, error);
    EXPECT_EQ(platform::kNoHandle, h);
  }
  EXPECT_EQ(std::set<std::string>{"sub"}, Names());
}

// Show that a name holding a NUL reaches no file: the system would read it
// only up to the NUL, as the file "a" that stands beside.
TEST_F(PlatformContract, NamesWithNulAreRefused) {
  Put("a", "A");
  const std::string cut("a\0x", 3);
  const std::string newCut("b\0x", 3);
  platform::Handle h = platform::kNoHandle;
  platform::FileInfo info;
  std::string text;
  platform::ProgramEnd end;
  struct Row {
    const char* call;
    std::function<int()> run;
  };
  const Row kRows[] = {
      {"OpenRead", [&] { return platform::OpenRead(cut, &h); }},
      {"OpenWrite", [&] { return platform::OpenWrite(cut, &h); }},
      {"CreateExclusive",
       [&] { return platform::CreateExclusive(newCut, &h); }},
      {"InspectPath", [&] { return platform::InspectPath(cut, &info); }},
      {"ResolveLinks", [&] { return platform::ResolveLinks(cut, &text); }},
      {"CheckWritable", [&] { return platform::CheckWritable(cut); }},
      {"CheckReplaceable", [&] { return platform::CheckReplaceable(cut); }},
      {"CheckMovable", [&] { return platform::CheckMovable(cut); }},
      {"LockDirectoryOf",
       [&] { return platform::LockDirectoryOf(cut, 0, &h); }},
      {"Delete", [&] { return platform::Delete(cut); }},
      {"Move from", [&] { return platform::Move(cut, "c"); }},
      {"Move to", [&] { return platform::Move("a", newCut); }},
      {"Link from", [&] { return platform::Link(cut, "c"); }},
      {"Link to", [&] { return platform::Link("a", newCut); }},
      {"Replace from", [&] { return platform::Replace(cut, "c"); }},
      {"Replace to", [&] { return platform::Replace("a", newCut); }},
      {"SyncDirectoryOf", [&] { return platform::SyncDirectoryOf(cut); }},
      // The host's side.
      {"LockNamedFile", [&] { return platform::LockNamedFile(newCut, 0, &h); }},
      {"AbsolutePath", [&] { return platform::AbsolutePath(cut, &text); }},
      {"ChangeDirectory", [&] { return platform::ChangeDirectory(cut); }},
      {"RemoveEmptyDirectory",
       [&] { return platform::RemoveEmptyDirectory(cut); }},
      {"RunProgram",
       [&] { return platform::RunProgram(cut, {}, ".", false, "", &end); }},
      {"RunProgram into",
       [&] { return platform::RunProgram("a", {}, ".", false, newCut, &end); }},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.call);
    EXPECT_EQ(kBadName, row.run());
    EXPECT_EQ(platform::kNoHandle, h);
    EXPECT_EQ(std::set<std::string>{"a"}, Names());
    EXPECT_EQ("A", Get("a"));
  }
  EXPECT_FALSE(Stands(cut));
  std::vector<std::string> names;
  EXPECT_EQ(kBadName, platform::ListDirectory(cut, &names));
}

// Show that an exclusive creation never touches a file or a directory that
// stands, under any name the system takes for it, and makes a new file
// otherwise.
TEST_F(PlatformContract, CreateExclusiveMakesOnlyNewFiles) {
  Put("taken", "old");
  MakeDirectory("sub");
  struct Row {
    const char* path;
    int error;
    bool anyCase;  // only where letter case makes no other name
  };
  const Row kRows[] = {
      {"taken", kExists, false},
      {"TAKEN", kExists, true},
      {"sub", kExists, false},
      {"nodir\\new", kNoPath, false},
  };
  for (const Row& row : kRows) {
    if (row.anyCase && !platform::FileNamesIgnoreCase()) continue;
    SCOPED_TRACE(row.path);
    platform::Handle h = 0;
    EXPECT_EQ(row.error, platform::CreateExclusive(row.path, &h));
    EXPECT_EQ(platform::kNoHandle, h);
  }
  EXPECT_EQ("old", Get("taken"));

  platform::Handle h;
  ASSERT_EQ(0, platform::CreateExclusive("new", &h));
  EXPECT_EQ(0, platform::Write(h, "new\r\n", 5));
  EXPECT_EQ(0, platform::Close(h));
  EXPECT_EQ("new\r\n", Get("new"));
}

// Show that the temporary file of an edit may be given the original's
// owner and mode and is still written through its handle afterwards.
TEST_F(PlatformContract, KeepOwnerAndModeOfTheOriginal) {
  Put("squish.cfg", "old");
  platform::FileInfo original;
  ASSERT_EQ(0, platform::InspectPath("squish.cfg", &original));
  platform::Handle h;
  ASSERT_EQ(0, platform::CreateExclusive("squish_.cfg.tmp", &h));
  EXPECT_EQ(0, platform::KeepOwnerAndMode(h, original));
  EXPECT_EQ(0, platform::Write(h, "new", 3));
  EXPECT_EQ(0, platform::Close(h));
  EXPECT_EQ("new", Get("squish_.cfg.tmp"));
}

// Show that a file's identity is the same by handle and by any of its
// names, differs between files, and counts the names a hard link adds.
TEST_F(PlatformContract, InspectTellsFilesApart) {
  Put("a", "A");
  Put("b", "BB");
  MakeDirectory("sub");
  ASSERT_EQ(0, platform::Link("a", "a.bak"));
  platform::Handle h;
  ASSERT_EQ(0, platform::OpenRead("a", &h));

  platform::FileInfo opened;
  platform::FileInfo named;
  platform::FileInfo link;
  platform::FileInfo another;
  platform::FileInfo directory;
  ASSERT_EQ(0, platform::Inspect(h, &opened));
  ASSERT_EQ(0, platform::InspectPath("a", &named));
  ASSERT_EQ(0, platform::InspectPath("a.bak", &link));
  ASSERT_EQ(0, platform::InspectPath("b", &another));
  EXPECT_EQ(0, platform::InspectPath("sub", &directory));
  EXPECT_EQ(kNoFile, platform::InspectPath("missing", &named));
  EXPECT_EQ(0, platform::Close(h));

  EXPECT_TRUE(platform::SameFile(opened, named));
  EXPECT_TRUE(platform::SameFile(opened, link));
  EXPECT_FALSE(platform::SameFile(opened, another));
  EXPECT_FALSE(platform::SameFile(opened, directory));
  EXPECT_EQ(2u, opened.links);
  EXPECT_EQ(2u, link.links);
  EXPECT_EQ(1u, another.links);
  EXPECT_EQ(1u, opened.size);
  EXPECT_EQ(2u, another.size);
  EXPECT_TRUE(opened.regular);
  EXPECT_FALSE(directory.regular);
}

// Show that a name that is no link resolves to itself, as written.
TEST_F(PlatformContract, ResolveLinksKeepsPlainNames) {
  Put("squish.cfg", "");
  MakeDirectory("sub");
  struct Row {
    std::string path;
    int error;
    bool anyCase;  // only where letter case makes no other name
  };
  const Row kRows[] = {
      {"squish.cfg", 0, false},
      {"SQUISH.CFG", 0, true},  // not put into the file system's letter case
      {Dir() + "/squish.cfg", 0, false},
      {"sub", 0, false},
      {"missing.cfg", kNoFile, false},
      {"nodir\\squish.cfg", kNoPath, false},
  };
  for (const Row& row : kRows) {
    if (row.anyCase && !platform::FileNamesIgnoreCase()) continue;
    SCOPED_TRACE(row.path);
    std::string target = "unchanged";
    EXPECT_EQ(row.error, platform::ResolveLinks(row.path, &target));
    EXPECT_EQ(row.error == 0 ? row.path : "unchanged", target);
  }
}

// Show that a file may be written unless it is marked read-only, even while
// the run itself holds it open for reading.
TEST_F(PlatformContract, CheckWritable) {
  Put("plain", "");
  Put("open", "");
  Put("readonly", "");
  SetReadOnly("readonly", true);
  platform::Handle h;
  ASSERT_EQ(0, platform::OpenRead("open", &h));
  struct Row {
    const char* path;
    int error;
  };
  const Row kRows[] = {
      {"plain", 0},
      {"open", 0},  // the run's own handle lets nobody else write
      {"readonly", kReadOnly},
      {"missing", kNoFile},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(row.error, platform::CheckWritable(row.path));
  }
  EXPECT_EQ(0, platform::Close(h));
  SetReadOnly("readonly", false);
}

// Show that a second run in the same directory waits for the lock up to
// its limit, however it names the directory, while other directories stay
// free; and that it gets the lock once the first lets go of it.
TEST_F(PlatformContract, LockDirectoryOfSerializesRunsInOneDirectory) {
  MakeDirectory("one");
  MakeDirectory("two");
  platform::Handle first;
  ASSERT_EQ(0, platform::LockDirectoryOf("one\\squish.cfg", 1, &first));
  struct Row {
    std::string path;
    int seconds;
    bool anyCase;  // only where letter case makes no other name
  };
  const Row kRows[] = {
      {"one\\squish.cfg", 0, false},
      {"one/areas.bbs", 1, false},  // another file, the other separator
      {Dir() + "\\one\\squish.cfg", 0, false},
      {Dir() + "\\ONE\\squish.cfg", 0, true},
  };
  for (const Row& row : kRows) {
    if (row.anyCase && !platform::FileNamesIgnoreCase()) continue;
    SCOPED_TRACE(row.path);
    platform::Handle h = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(platform::LockBusyError(),
              platform::LockDirectoryOf(row.path, row.seconds, &h));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::seconds(row.seconds));
    EXPECT_LT(waited, std::chrono::seconds(row.seconds + 1));
    EXPECT_EQ(platform::kNoHandle, h);
  }

  platform::Handle second;
  EXPECT_EQ(0, platform::LockDirectoryOf("two\\squish.cfg", 0, &second));
  platform::Handle here;
  EXPECT_EQ(0, platform::LockDirectoryOf("squish.cfg", 0, &here));
  EXPECT_EQ(0, platform::Unlock(second));
  EXPECT_EQ(0, platform::Unlock(here));

  // A run that is still waiting takes the lock as soon as it is free.
  std::thread release([first] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    platform::Unlock(first);
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(0, platform::LockDirectoryOf("one\\squish.cfg", 10, &first));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  release.join();
  // Closing the handle lets go of the lock as well.
  EXPECT_EQ(0, platform::Close(first));
  EXPECT_EQ(0, platform::LockDirectoryOf("one\\squish.cfg", 0, &first));
  EXPECT_EQ(0, platform::Unlock(first));

  platform::Handle none = 0;
  EXPECT_EQ(kNoPath, platform::LockDirectoryOf("nodir\\squish.cfg", 0, &none));
  EXPECT_EQ(platform::kNoHandle, none);
}

// Show that a run left waiting for the lock ends with a number that the
// host does not read as one of its own codes.
TEST(PlatformContractCalls, LockBusyErrorIsNoHostCode) {
  const int low = platform::LockBusyError() & 0xFF;
  EXPECT_NE(0, low);
  EXPECT_NE(100, low);
  EXPECT_NE(101, low);
}

// Show that a move and a link never replace an existing file, under any
// name the system takes for it, and that Replace is the one call that does.
TEST_F(PlatformContract, OnlyReplaceReplaces) {
  Put("a", "A");
  Put("b", "B");
  EXPECT_EQ(platform::NameTakenError(), platform::Move("a", "b"));
  EXPECT_EQ(platform::NameTakenError(), platform::Link("a", "b"));
  if (platform::FileNamesIgnoreCase()) {
    EXPECT_EQ(platform::NameTakenError(), platform::Move("a", "B"));
    EXPECT_EQ(platform::NameTakenError(), platform::Link("a", "B"));
  }
  EXPECT_EQ("A", Get("a"));
  EXPECT_EQ("B", Get("b"));

  EXPECT_EQ(0, platform::Link("a", "c"));
  EXPECT_EQ("A", Get("c"));
  EXPECT_EQ(0, platform::Replace("b", "a"));
  EXPECT_EQ("B", Get("a"));
  EXPECT_EQ("A", Get("c"));  // the second name keeps the old file
  EXPECT_FALSE(Has("b"));

  EXPECT_EQ(0, platform::Move("c", "d"));
  EXPECT_EQ("A", Get("d"));
  EXPECT_EQ(kNoFile, platform::Move("c", "e"));
  EXPECT_EQ(0, platform::SyncDirectoryOf("d"));
  EXPECT_EQ(0, platform::Delete("d"));
  EXPECT_EQ(kNoFile, platform::Delete("d"));
  EXPECT_EQ((std::set<std::string>{"a"}), Names());
}

// Show that only a name that is not there counts as missing, and that a
// directory is listed by its directory part with every name in its own
// case.
TEST_F(PlatformContract, NamesLookedAtAndListed) {
  Put("f", "");
  MakeDirectory("sub");
  struct Row {
    const char* path;
    bool exists;
    bool anyCase;  // only where letter case makes no other name
  };
  const Row kRows[] = {
      {"f", true, false},
      {"F", true, true},
      {"sub", true, false},
      {"missing", false, false},
      {"nodir\\missing", false, false},
      {"f\\below", false, false},
      {"", false, false},
  };
  for (const Row& row : kRows) {
    if (row.anyCase && !platform::FileNamesIgnoreCase()) continue;
    SCOPED_TRACE(row.path);
    platform::FileInfo info;
    const int error = platform::InspectPath(row.path, &info);
    EXPECT_EQ(row.exists, error == 0);
    EXPECT_EQ(!row.exists, platform::IsMissing(error));
  }
  Put("sub/AUTO0001.SQD", "");
  Put("sub/auto0001.sqi", "");
  std::vector<std::string> names;
  ASSERT_EQ(0, platform::ListDirectory("", &names));
  EXPECT_EQ((std::set<std::string>{"f", "sub"}),
            std::set<std::string>(names.begin(), names.end()));
  ASSERT_EQ(0, platform::ListDirectory("sub\\", &names));
  EXPECT_EQ((std::set<std::string>{"AUTO0001.SQD", "auto0001.sqi"}),
            std::set<std::string>(names.begin(), names.end()));
  EXPECT_TRUE(platform::IsMissing(platform::ListDirectory("none\\", &names)));
}

// Runs `look` as a user who is not root, since root enters every
// directory, and gives its result. As root the look runs in a child that
// first becomes nobody and gives the result as its exit status; -1 when
// that could not be arranged.
#ifndef _WIN32
int AsAnotherUser(const std::function<int()>& look) {
  if (::geteuid() != 0) return look();
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    constexpr uid_t kNobody = 65534;
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 ||
        ::setuid(kNobody) != 0)
      ::_exit(255);
    ::_exit(look());
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}
#endif

// Show that a name that cannot be looked at is not missing: a run must not
// take a name it cannot see for a free one.
TEST_F(PlatformContract, ANameThatCannotBeSeenIsNotMissing) {
#ifdef _WIN32
  GTEST_SKIP() << "Wine gives the user running it every access to the files "
                  "of its prefix, so no directory can be closed to a run";
#else
  MakeDirectory("closed");
  Put("closed/x", "");
  // Another user reaches the scratch directory, but not into "closed".
  ASSERT_EQ(0, ::chmod(Dir().c_str(), 0755));
  ASSERT_EQ(0, ::chmod("closed", 0));
  struct Row {
    const char* what;
    std::function<int()> look;
  };
  const Row kRows[] = {
      {"ListDirectory",
       [] {
         std::vector<std::string> names;
         return platform::ListDirectory("closed\\", &names);
       }},
      {"InspectPath",
       [] {
         platform::FileInfo info;
         return platform::InspectPath("closed\\x", &info);
       }},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    // An exit status holds only the low eight bits of the error number.
    const int error = AsAnotherUser([&] { return row.look() & 0xFF; });
    ASSERT_NE(-1, error) << "could not run as another user";
    EXPECT_EQ(kDenied & 0xFF, error);
    EXPECT_FALSE(platform::IsMissing(error));
  }
  ::chmod("closed", 0700);
#endif
}

// Show that an error's text fits inside the one line of the error exit.
TEST(PlatformContractCalls, ErrorTextIsOneLine) {
  const int kErrors[] = {kNoFile,   kNoPath,   kDenied,
                         kExists,   kDiskFull, platform::HeldOpenError(),
                         0x7FFF0000};  // no message for this one
  for (int error : kErrors) {
    SCOPED_TRACE(error);
    std::string text = platform::ErrorText(error);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(std::string::npos, text.find_first_of("\r\n"));
    EXPECT_NE(' ', text.back());
  }
}

TEST(PlatformContractCalls, RandomDrawsStayBelowTheBound) {
  bool seen[36] = {};
  for (int i = 0; i < 3000; ++i) {
    std::uint32_t v = 99;
    ASSERT_EQ(0, platform::RandomBelow(36, &v));
    ASSERT_LT(v, 36u);
    seen[v] = true;
  }
  for (bool s : seen) EXPECT_TRUE(s);
  std::uint32_t v = 99;
  ASSERT_EQ(0, platform::RandomBelow(1, &v));
  EXPECT_EQ(0u, v);
}

// The host's side: the lock on a parameter file keeps out another locker
// only, never the plug-in that reads and writes its bytes.
TEST_F(PlatformContract, LockFileKeepsOutOnlyOtherLockers) {
  platform::Handle first;
  ASSERT_EQ(0, platform::LockNamedFile("Blurbor.dat", 1, &first));
  ASSERT_TRUE(Has("Blurbor.dat"));  // made when missing
  platform::Handle w;
  ASSERT_EQ(0, platform::OpenWrite("Blurbor.dat", &w));
  ASSERT_EQ(0, platform::Write(w, "SquishPath=x\r\n", 14));
  ASSERT_EQ(0, platform::Close(w));
  EXPECT_EQ("SquishPath=x\r\n", Get("Blurbor.dat"));
  platform::Handle second;
  EXPECT_EQ(platform::LockBusyError(),
            platform::LockNamedFile("Blurbor.dat", 0, &second));
  // The holder removes the file and lets go: the next locker gets a new
  // file under the name, not the one removed.
  ASSERT_EQ(0, platform::Delete("Blurbor.dat"));
  ASSERT_EQ(0, platform::Unlock(first));
  ASSERT_EQ(0, platform::LockNamedFile("Blurbor.dat", 2, &second));
  EXPECT_TRUE(Has("Blurbor.dat"));
  EXPECT_EQ(0, platform::Unlock(second));
}

}  // namespace
