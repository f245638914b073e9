// A fresh directory for one test, made the working directory while the test
// runs and removed afterwards.
#ifndef ORVANE_TESTS_TEMP_DIR_H
#define ORVANE_TESTS_TEMP_DIR_H

#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class ScopedTempDir {
 public:
  ScopedTempDir() : previous_(std::filesystem::current_path()) {
#ifdef _WIN32
    // No mkdtemp: the first name no other test holds, under the user's
    // temporary folder.
    for (int n = 0; dir_.empty(); ++n) {
      std::error_code error;
      const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                        ("orvane-unit-" + std::to_string(n));
      // create_directory returns false with no error when the name is already taken, so the loop
      // moves to the next n; any other failure sets error and aborts.
      if (std::filesystem::create_directory(dir, error)) dir_ = dir.string();
      if (error) std::abort();
    }
#else
    char pattern[] = "/tmp/orvane-unit-XXXXXX";
    // mkdtemp fills the XXXXXX in place with a unique suffix and creates the directory, so pattern
    // then holds its path.
    if (::mkdtemp(pattern) == nullptr) std::abort();
    dir_ = pattern;
#endif
    std::filesystem::current_path(dir_);
  }
  ~ScopedTempDir() {
    // Returns to the earlier directory before removing this one; remove_all's errors are dropped.
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  const std::string& Dir() const { return dir_; }

  static void Write(const std::string& name, const std::string& bytes) {
    // Relative names land in the temporary directory while it is current; trunc replaces earlier
    // bytes.
    std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
  }
  static std::string Read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream bytes;
    // A file that cannot be opened yields an empty string.
    bytes << in.rdbuf();
    return bytes.str();
  }
  static bool Has(const std::string& name) {
    std::error_code ignored;
    // symlink_status does not follow links, so a dangling link still counts as present.
    return std::filesystem::exists(
        std::filesystem::symlink_status(name, ignored));
  }

 private:
  std::filesystem::path previous_;
  std::string dir_;
};

#endif  // ORVANE_TESTS_TEMP_DIR_H
