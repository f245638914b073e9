// The failures a commit through safe_edit can meet, and the backup names a
// draw settles on, as one table each for the unit tests of safe_edit and of
// every pass that commits through it over the in-memory platform.
#ifndef ORVANE_TESTS_COMMIT_FAULTS_H
#define ORVANE_TESTS_COMMIT_FAULTS_H

#include <cstdint>
#include <string>
#include <vector>

#include "tests/fake_platform.h"

namespace commit_faults {

// The error number every commit fault is injected with.
constexpr int kError = 5;

// One step of reading the original, writing the temporary file and putting
// it in place that fails once.
struct CommitFault {
  const char* name;
  bool noLinks;  // on a system without hard links: the backup is a copy
  fakefs::Op op;
  std::string path;  // the file the step fails on
};

// Every step from the original's first read to the replace, the copied
// backup's steps too: after each the original stands whole under its name
// with no backup beside it, and kError is pending.
std::vector<CommitFault> CommitFaults(const std::string& original,
                                      const std::string& temp);

// Makes the platform meet `fault` once. A link that fails with an error
// that is no taken name falls back to the copy, so the link row makes the
// copy fail too.
void Inject(const CommitFault& fault, const std::string& temp);

// A backup name drawn among the free ones: the names taken already, by
// their suffix, the draws the platform gives, and the suffix settled on.
struct BackupDraw {
  std::vector<std::string> taken;
  std::vector<std::uint32_t> draws;
  std::string suffix;
};

// Each taken name is gone from the draw, and the last position is the
// name without a character.
const std::vector<BackupDraw>& BackupDraws();

}  // namespace commit_faults

#endif  // ORVANE_TESTS_COMMIT_FAULTS_H
