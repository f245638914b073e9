// Show that orvrun finds the plug-ins where an install puts them, in
// ../libexec/orvane-plugins/ from its own directory, and beside itself only
// where that directory does not exist, as in the build tree and the
// Windows zip; --plugin names the program whatever stands there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/e2e.h"

namespace {

namespace fs = std::filesystem;

const char kConfig[] = "EchoArea NET.TALK mail\\talk -$ 2:5020/1\r\n";
const char kList[] = "NET.TALK General talk\r\n";
const char kDescribed[] =
    "EchoArea NET.TALK mail\\talk -$  -$n\"General talk\" 2:5020/1\r\n";

// The runner starts programs from $ORVANE_BIN_DIR: pointed at a scratch
// install's bin/, it starts the orvrun that stands there.
class BinDirFor {
 public:
  explicit BinDirFor(const std::string& dir) {
    if (const char* was = std::getenv("ORVANE_BIN_DIR")) previous_ = was;
    ::setenv("ORVANE_BIN_DIR", dir.c_str(), 1);
  }
  ~BinDirFor() {
    if (previous_.empty())
      ::unsetenv("ORVANE_BIN_DIR");
    else
      ::setenv("ORVANE_BIN_DIR", previous_.c_str(), 1);
  }
  BinDirFor(const BinDirFor&) = delete;
  BinDirFor& operator=(const BinDirFor&) = delete;

 private:
  std::string previous_;
};

// The built program `name`, as the runner would start it.
std::string Built(const std::string& name) { return e2e::Command(name).back(); }

std::string Exe(const std::string& name) {
  return name + (e2e::UnderRunner() ? ".exe" : "");
}

// Puts the bytes of `from` at `to` as an install does, runnable.
void Install(const std::string& from, const std::string& to) {
  fs::copy_file(from, to);
  fs::permissions(to, fs::perms::owner_all | fs::perms::group_read |
                          fs::perms::group_exec | fs::perms::others_read |
                          fs::perms::others_exec);
}

TEST(OrvrunLookup, PluginsFromTheInstallsDirectoryElseBesideOrvrun) {
  struct Row {
    const char* what;
    const char* installed;  // libexec/orvane-plugins/: "", none; "empty";
                            // "blurbo", with blurbo in it
    const char* beside;     // bin/blurbo: "", none; "blurbo"; "junk", no
                            // program at all
    bool pluginOption;      // --plugin names the built blurbo
    int status;
  };
  const Row kRows[] = {
      {"an install", "blurbo", "", false, 0},
      {"the install's plug-in before one beside orvrun", "blurbo", "junk",
       false, 0},
      {"no plug-in directory, as the build tree and the zip", "", "blurbo",
       false, 0},
      {"a plug-in directory without it: no looking beside", "empty", "blurbo",
       false, 8},
      {"--plugin before both", "empty", "junk", true, 0},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    const std::string installed = row.installed;
    const std::string beside = row.beside;
    e2e::Scratch prefix;
    prefix.MakeDir("bin");
    Install(Built("orvrun"), prefix.Path("bin/" + Exe("orvrun")));
    if (!installed.empty())
      fs::create_directories(prefix.Path("libexec/orvane-plugins"));
    if (installed == "blurbo")
      Install(Built("blurbo"),
              prefix.Path("libexec/orvane-plugins/" + Exe("blurbo")));
    if (beside == "blurbo")
      Install(Built("blurbo"), prefix.Path("bin/" + Exe("blurbo")));
    if (beside == "junk") {
      prefix.Write("bin/junk", "not a program\n");
      Install(prefix.Path("bin/junk"), prefix.Path("bin/" + Exe("blurbo")));
    }

    e2e::Scratch node;
    node.Write("squish.cfg", kConfig);
    node.Write("echo.na", kList);
    e2e::RunOptions options;
    options.args = {"blurbo", "--config", "squish.cfg", "--list", "echo.na"};
    if (row.pluginOption) {
      options.args.push_back("--plugin");
      options.args.push_back(Built("blurbo"));
    }
    options.captureErr = true;
    BinDirFor installedOrvrun(prefix.Path("bin"));
    const e2e::Result run = node.Run("orvrun", options);

    EXPECT_EQ(row.status, run.exitCode) << run.err;
    if (row.status == 0) {
      // The plug-in that ran is the one that edits: a program that is no
      // plug-in ends otherwise.
      EXPECT_EQ(kDescribed, node.Read("squish.cfg")) << run.err;
      continue;
    }
    // It names the path as the install laid it out, with no "bin/.." in it.
    const std::string missing =
        e2e::UnderRunner()
            ? "\\libexec\\orvane-plugins\\" + Exe("blurbo")
            : prefix.Path("libexec/orvane-plugins/" + Exe("blurbo"));
    EXPECT_NE(std::string::npos, run.err.find("cannot find the plug-in "))
        << run.err;
    EXPECT_NE(std::string::npos, run.err.find(missing + ":")) << run.err;
    EXPECT_EQ(std::string::npos, run.err.find("..")) << run.err;
    EXPECT_EQ(kConfig, node.Read("squish.cfg"));
  }
}

}  // namespace
