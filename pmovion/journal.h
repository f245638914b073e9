// The journal of a rename run: the plan of its base moves, written beside
// the configuration before the first file takes a new name and removed
// after the last step, so that a run that finds one knows an earlier run
// was stopped half way, and how to mend what it left. orvrun's undo of a
// rename run writes its plan the same way, so that the same mending puts
// right an undo that was stopped.
#ifndef ORVANE_PMOVION_JOURNAL_H
#define ORVANE_PMOVION_JOURNAL_H

#include <string>
#include <utility>
#include <vector>

#include "pmovion/message_base.h"

namespace pmovion::journal {

// The journal of runs on the configuration `config` (links followed):
// "<its file name>.pmovion.jnl" beside it, so that two configurations of
// one directory never mend each other's bases.
std::string PathFor(const std::string& config);

// The journal that earlier versions kept, one per directory.
constexpr const char* kSharedName = "pmovion.jnl";

// One base of a plan and its files, each with its name now and the name
// it takes, as the configuration writes base paths.
struct PlannedBase {
  std::string oldBase;
  std::string newBase;
  std::vector<std::pair<std::string, std::string>> files;  // from, to
};

// Writes the plan of a rename run on `config` to a new journal at its
// PathFor and makes it durable, with its directory entry. 0 or the error
// number; a journal that could not be written whole is removed again.
int Write(const std::string& config,
          const std::vector<message_base::BaseMove>& moves);

// The same for a plan made elsewhere (an undo): each file's two names are
// given as they are.
int Write(const std::string& config, const std::vector<PlannedBase>& plan);

// Removes the journal at `path` and makes that durable. 0 or the error
// number.
int Remove(const std::string& path);

// What Recover found.
struct Recovered {
  int error = 0;      // 0, or why the mending failed (journal kept)
  std::string stuck;  // the file a failed step was about, if any
};

// Mends what a stopped run on `config` left, `named` being the base paths
// the configuration standing now uses: for every planned file, the name
// that configuration uses for its base is kept, with the file moved there
// when only the other name holds it, and the other name goes when it is a
// second link of the same file. Two names that hold different files are
// both kept. Then the journal is removed. The journal of earlier versions,
// shared by the directory, is mended the same way, but only by a run on a
// configuration that names one of its bases; otherwise it stays. A file of
// either name that is no journal of ours is never read past its first line,
// never removed, and stops no run.
Recovered Recover(const std::string& config,
                  const message_base::NamedPaths& named);

// The base files that the journals of ours standing for `config` (its own,
// then a shared one of the earlier format) plan to move, each file's old
// name then its new one, as the configuration writes base paths; empty
// when none stands or none can be read.
std::vector<std::string> ListedFiles(const std::string& config);

// True when a journal of ours stands for `config`: its own, or a shared
// one of the earlier format.
bool Pending(const std::string& config);

// True when a file stands under the journal's name of `config` that is no
// journal Recover would mend for it (a sysop's, say), or the name cannot
// be looked at: a run cannot journal its moves there.
bool NameTaken(const std::string& config);

}  // namespace pmovion::journal

#endif  // ORVANE_PMOVION_JOURNAL_H
