// What the Windows platform layer alone does, on its own system (Wine in
// CI), in a scratch directory under the user's temporary folder: devices
// and pipes, sharing with other programs, the read-only attribute, files
// held for a moment, the lock file, and the host's side of the hand-off.
// What both layers promise is in platform_contract_test.cc, compiled into
// the same program.
#include <gtest/gtest.h>

#include "kernel/host_platform.h"
#include "kernel/platform.h"

#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace {

// True when a file or directory stands under the name.
bool Stands(const std::string& path) {
  platform::FileInfo info;
  return platform::InspectPath(path, &info) == 0;
}

// A fresh directory, made the working directory while the test runs.
class WinTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char base[MAX_PATH + 1];
    ASSERT_NE(0u, GetTempPathA(sizeof base, base));
    dir_ = std::string(base) + "orvane-unit-" +
           std::to_string(GetCurrentProcessId()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_TRUE(CreateDirectoryA(dir_.c_str(), nullptr));
    previous_ = std::filesystem::current_path();
    ASSERT_TRUE(SetCurrentDirectoryA(dir_.c_str()));
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  static void Put(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
  }
  static std::string Get(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  static bool Has(const std::string& name) {
    return GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  std::string dir_;
  std::filesystem::path previous_;
};

// Show that reading refuses a device or a pipe at once instead of waiting
// on its first read, and leaves no handle behind.
TEST_F(WinTempDir, OpenRefusesDevicesAndPipes) {
  const std::string pipe =
      "\\\\.\\pipe\\orvane-unit-" + std::to_string(GetCurrentProcessId());
  HANDLE server = CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_OUTBOUND,
                                   PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, server);
  for (const std::string& path : {std::string("NUL"), pipe}) {
    SCOPED_TRACE(path);  // NUL: a device, in every directory
    platform::Handle h = 0;
    EXPECT_EQ(ERROR_ACCESS_DENIED, platform::OpenRead(path, &h));
    EXPECT_EQ(platform::kNoHandle, h);
  }
  CloseHandle(server);
}

// Show that a name is described while another program holds the file
// open without sharing it.
TEST_F(WinTempDir, InspectSeesAFileHeldWithoutSharing) {
  Put("b", "B");
  HANDLE other = CreateFileA("b", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, other);
  platform::FileInfo held;
  EXPECT_EQ(0, platform::InspectPath("b", &held));
  CloseHandle(other);
  platform::FileInfo free;
  ASSERT_EQ(0, platform::InspectPath("b", &free));
  EXPECT_TRUE(platform::SameFile(held, free));
}

// Show that the lock of a directory is the file "orvane.lck" in it, made
// when needed, also in the current directory.
TEST_F(WinTempDir, LockDirectoryOfTakesTheLockFile) {
  ASSERT_TRUE(CreateDirectoryA("one", nullptr));
  platform::Handle first;
  ASSERT_EQ(0, platform::LockDirectoryOf("one\\squish.cfg", 0, &first));
  EXPECT_TRUE(Has("one\\orvane.lck"));
  platform::Handle here;
  ASSERT_EQ(0, platform::LockDirectoryOf("squish.cfg", 0, &here));
  EXPECT_TRUE(Has("orvane.lck"));
  EXPECT_EQ(0, platform::Unlock(first));
  EXPECT_EQ(0, platform::Unlock(here));
}

// Show that the C runtime's standard streams carry their bytes unchanged
// once the process is prepared.
TEST(WinPlatform, PrepareProcessSetsBinaryStreams) {
  platform::PrepareProcess();
  EXPECT_EQ(_O_BINARY, _setmode(0, _O_BINARY));
  EXPECT_EQ(_O_BINARY, _setmode(1, _O_BINARY));
}

// Show that a file another program is writing is not read, and nobody
// writes a file while a run reads it. Reading alongside and renaming the
// open file stay possible; replacing it does not, and a replacement tried
// too early changes nothing.
TEST_F(WinTempDir, SharingWithOtherPrograms) {
  Put("squish.cfg", "cfg");
  HANDLE other = CreateFileA("squish.cfg", GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, other);
  platform::Handle h;
  EXPECT_EQ(ERROR_SHARING_VIOLATION, platform::OpenRead("squish.cfg", &h));
  CloseHandle(other);

  ASSERT_EQ(0, platform::OpenRead("squish.cfg", &h));
  other = CreateFileA("squish.cfg", GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(INVALID_HANDLE_VALUE, other);
  if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
  EXPECT_EQ("cfg", Get("squish.cfg"));

  Put("squish_.cfg.tmp", "new");
  EXPECT_EQ(0, platform::Link("squish.cfg", "squish.cfg.a.bak"));
  EXPECT_NE(0, platform::Replace("squish_.cfg.tmp", "squish.cfg"));
  EXPECT_EQ(0, platform::Delete("squish.cfg.a.bak"));
  EXPECT_EQ("cfg", Get("squish.cfg"));
  EXPECT_EQ("new", Get("squish_.cfg.tmp"));

  EXPECT_EQ(0, platform::Move("squish.cfg", "squish.old"));
  char buffer[8];
  std::size_t got = 0;
  EXPECT_EQ(0, platform::Read(h, buffer, sizeof buffer, &got));
  EXPECT_EQ("cfg", std::string(buffer, got));  // the open file reads on
  EXPECT_EQ(0, platform::Close(h));
  EXPECT_EQ("cfg", Get("squish.old"));
  // The extra name goes once the last handle is closed.
  EXPECT_FALSE(Has("squish.cfg.a.bak"));
}

// Show that a delete, move or replace waits for a program that holds the
// file for a moment (a virus scanner, the tosser reading it), every 100 ms
// for at most kHeldWaitMs, and never waits for a refusal of access; and
// what the checks before a run's changes find.
TEST_F(WinTempDir, HeldFilesAreWaitedFor) {
  constexpr DWORD kNoHolder = 0xFFFFFFFF;
  constexpr DWORD kReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;
  constexpr DWORD kAll = kReadWrite | FILE_SHARE_DELETE;
  const int kWait = platform::kHeldWaitMs;
  struct Row {
    const char* what;
    std::function<int()> call;  // on the file "held"
    DWORD share;                // the holder's sharing of it
    bool readOnly;              // "held" has the read-only attribute
    int releaseMs;              // when the holder lets go; -1: never
    int error;
    int atLeastMs;  // how long the call takes
    int belowMs;
  };
  const Row kRows[] = {
      {"delete, released", [] { return platform::Delete("held"); },
       FILE_SHARE_READ, false, 400, 0, 400, kWait},
      {"delete, never released", [] { return platform::Delete("held"); },
       kReadWrite, false, -1, ERROR_SHARING_VIOLATION, kWait, kWait + 1000},
      {"move, released", [] { return platform::Move("held", "moved"); },
       FILE_SHARE_READ, false, 400, 0, 400, kWait},
      {"replace from it, released",
       [] { return platform::Replace("held", "other"); }, kReadWrite, false,
       400, 0, 400, kWait},
      // Refusals of access fail at once.
      {"delete, read-only", [] { return platform::Delete("held"); }, kNoHolder,
       true, -1, ERROR_ACCESS_DENIED, 0, 1000},
      // Windows replaces no open file, whatever its sharing.
      {"replace onto it, shared",
       [] { return platform::Replace("other", "held"); }, kAll, false, -1,
       ERROR_ACCESS_DENIED, 0, 1000},

      {"replaceable", [] { return platform::CheckReplaceable("held"); },
       kNoHolder, false, -1, 0, 0, 1000},
      {"replaceable, read-only",
       [] { return platform::CheckReplaceable("held"); }, kNoHolder, true, -1,
       platform::ReadOnlyError(), 0, 1000},
      {"replaceable, held with every sharing",
       [] { return platform::CheckReplaceable("held"); }, kAll, false, -1,
       platform::HeldOpenError(), kWait, kWait + 1000},
      {"replaceable, released",
       [] { return platform::CheckReplaceable("held"); }, kAll, false, 400, 0,
       400, kWait},
      {"movable", [] { return platform::CheckMovable("held"); }, kNoHolder,
       false, -1, 0, 0, 1000},
      {"movable, held with delete sharing",
       [] { return platform::CheckMovable("held"); },
       FILE_SHARE_READ | FILE_SHARE_DELETE, false, -1, 0, 0, 1000},
      {"movable, held without", [] { return platform::CheckMovable("held"); },
       kReadWrite, false, -1, platform::HeldOpenError(), kWait, kWait + 1000},
      {"movable, read-only", [] { return platform::CheckMovable("held"); },
       kNoHolder, true, -1, platform::ReadOnlyError(), 0, 1000},
      {"movable, missing", [] { return platform::CheckMovable("missing"); },
       kNoHolder, false, -1, ERROR_FILE_NOT_FOUND, 0, 1000},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    for (const char* name : {"held", "other", "moved"}) {
      SetFileAttributesA(name, FILE_ATTRIBUTE_NORMAL);
      DeleteFileA(name);
    }
    Put("held", "H");
    Put("other", "O");
    if (row.readOnly) {
      ASSERT_TRUE(SetFileAttributesA("held", FILE_ATTRIBUTE_READONLY));
    }
    HANDLE holder = INVALID_HANDLE_VALUE;
    if (row.share != kNoHolder) {
      holder = CreateFileA("held", GENERIC_READ, row.share, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    }
    std::thread release;
    if (holder != INVALID_HANDLE_VALUE && row.releaseMs >= 0) {
      release = std::thread([holder, &row] {
        Sleep(row.releaseMs);
        CloseHandle(holder);
      });
    }
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(row.error, row.call());
    const ULONGLONG took = GetTickCount64() - start;
    EXPECT_GE(took, static_cast<ULONGLONG>(row.atLeastMs));
    EXPECT_LT(took, static_cast<ULONGLONG>(row.belowMs));
    if (release.joinable()) {
      release.join();
    } else if (holder != INVALID_HANDLE_VALUE) {
      CloseHandle(holder);
    }
    SetFileAttributesA("held", FILE_ATTRIBUTE_NORMAL);
  }
}

TEST(WinPlatform, ExecutablePathIsTheFullPath) {
  std::string path = platform::ExecutablePath();
  ASSERT_GT(path.size(), 3u);
  EXPECT_EQ(":\\", path.substr(1, 2));
  const std::string name = "platform_win32_test.exe";
  ASSERT_GE(path.size(), name.size());
  EXPECT_EQ(name, path.substr(path.size() - name.size()));
}

}  // namespace

namespace {

// The host's side: a program started in its directory, and its exit code.
TEST_F(WinTempDir, RunProgramInItsDirectory) {
  ASSERT_TRUE(CreateDirectoryA("work dir", nullptr));
  char system[MAX_PATH];
  ASSERT_NE(0u, GetSystemDirectoryA(system, sizeof system));
  const std::string cmd = std::string(system) + "\\cmd.exe";
  platform::ProgramEnd end;
  ASSERT_EQ(0, platform::RunProgram(cmd, {"/c", "cd > seen.txt & exit 7"},
                                    dir_ + "\\work dir", false, "", &end));
  EXPECT_FALSE(end.signaled);
  EXPECT_EQ(7, end.code);
  EXPECT_NE(std::string::npos, Get("work dir\\seen.txt").find("work dir"));
  ASSERT_EQ(0, platform::RunProgram(cmd, {"/c", "echo said"}, dir_, false,
                                    dir_ + "\\console.txt", &end));
  EXPECT_EQ("said\r\n", Get("console.txt"));
  EXPECT_NE(
      0, platform::RunProgram(dir_ + "\\none.exe", {}, dir_, false, "", &end));
}

TEST_F(WinTempDir, AbsolutePathsAndTemporaryDirectories) {
  std::string full;
  ASSERT_EQ(0, platform::AbsolutePath("squish.cfg", &full));
  EXPECT_EQ(dir_ + "\\squish.cfg", full);
  ASSERT_EQ(0, platform::AbsolutePath("C:\\fido\\squish.cfg", &full));
  EXPECT_EQ("C:\\fido\\squish.cfg", full);
  std::string a;
  std::string b;
  ASSERT_EQ(0, platform::MakeTemporaryDirectory(&a));
  ASSERT_EQ(0, platform::MakeTemporaryDirectory(&b));
  EXPECT_NE(a, b);
  EXPECT_TRUE(Stands(a));
  EXPECT_EQ(0, platform::RemoveEmptyDirectory(a));
  EXPECT_EQ(0, platform::RemoveEmptyDirectory(b));
  EXPECT_FALSE(Stands(a));
}

}  // namespace
