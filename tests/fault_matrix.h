// The fault matrix: a plug-in runs once undisturbed under strace, which
// shows every file and console call it makes; then once more for every one
// of those calls failing with each error it can meet, and once killed
// there, each run on a fresh node. What every run leaves is held against
// what the node needs: the edited file whole, old or new, with its backup
// beside a new one, a marker and exit code that tell what happened, and no
// file touched outside the node and the working directory.
#ifndef ORVANE_TESTS_FAULT_MATRIX_H
#define ORVANE_TESTS_FAULT_MATRIX_H

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e.h"

namespace fault_matrix {

using Tree = std::map<std::string, std::string>;
using Problems = std::vector<std::string>;

// One call of the undisturbed run.
struct Occurrence {
  std::string call;  // its name, as strace spells it: "openat"
  int k = 0;         // which call of that name since the process began,
                     // as strace's `when=` counts them
  std::string line;  // the trace line, which names the file and the flags
};

// What a faulty run meets at one call.
struct Fault {
  Occurrence at;
  std::string error;  // the errno name the call fails with; empty: a kill

  bool Kill() const { return error.empty(); }
  // "EIO at write #12" or "kill at close #7".
  std::string Name() const;
};

// One faulty run and what it left, as the plug-in's own checks see it.
struct Case {
  const e2e::Scratch& scratch;  // the working directory, the node inside
  const Fault& fault;
  const std::string& old;    // the edited file's text before the run
  const std::string& clean;  // what an undisturbed run wrote there
  const e2e::Result& run;
  const e2e::RunOptions& undisturbed;  // how a run without the fault starts
};

// One plug-in over one node, as the matrix drives it. Paths are relative
// to the scratch directory, which is the run's working directory.
struct Subject {
  std::string name;          // as reported: "pmovion (no hard links)"
  std::string program;       // "pmovion"
  std::string stem;          // "Movionr": the parameter file and the marker
  std::string edited;        // the file the run edits
  std::string temp;          // its temporary file
  std::string backups;       // a regular expression of its backup names
  bool refuseLinks = false;  // every link fails, as on FAT or a share
  // An undisturbed run writes back the very text it read: it must leave
  // the node as it was, with no backup and the file itself untouched.
  bool changesNothing = false;
  // Writes the node and the parameter file. The scratch directory's Windows
  // path in what it writes comes back as '%' from CleanText.
  std::function<void(const e2e::Scratch&)> makeNode;
  // Whether `got` is a new text the run may leave, given the old text and
  // an undisturbed run's; unset: only the undisturbed run's text.
  std::function<bool(const std::string& old, const std::string& clean,
                     const std::string& got)>
      isNewText;
  // The plug-in's own checks after a faulty run; unset: none.
  std::function<void(const Case&, Problems&)> checkCase;
};

// What the matrix did for one plug-in.
struct Totals {
  int injected = 0;    // faulty runs, each with its fault met
  int held = 0;        // of these, the runs that left all the node needs
  int killPoints = 0;  // of these, the kills
};

// Traces one undisturbed run of each subject, then sweeps every error and
// the kill at every call it made after the program's start, the faulty
// runs side by side (RunOnPool). A case that does not hold is a test
// failure naming the call, its occurrence and the error, reported in the
// order of the calls. Gives the totals of all subjects together.
Totals Sweep(const std::vector<Subject>& subjects);

// Runs `runCase` for every index below `count` on a pool of worker
// threads, one per hardware thread, and gives each case's problems at its
// index. The faulty runs are independent, each on a fresh node in a
// scratch directory of its own, so only the time they take changes; the
// caller reports them in index order, as they would come one at a time.
std::vector<Problems> RunOnPool(
    std::size_t count, const std::function<Problems(std::size_t)>& runCase);

// Sweep, then prints "faults: <plugin> N injected, N held, N lost", with
// the kill points and the seconds taken after it, and fails unless every
// case held.
void ExpectNothingLost(const std::string& plugin,
                       const std::vector<Subject>& subjects);

// --- For sweeping one program's own calls, its children left alone. ---

// The calls of one undisturbed run of `program` in `scratch`, traced
// without the processes it starts, from the program's own start up to the
// first call named in `until` (the start of a child, say), as the matrix
// counts them.
std::vector<Occurrence> OwnCalls(const e2e::Scratch& scratch,
                                 const std::string& program,
                                 e2e::RunOptions options,
                                 const std::vector<std::string>& until);

// Where the matrix makes its nodes: in memory where the system offers it.
const std::string& NodeParent();

// Runs `program` in `scratch` with `fault` injected into it alone, after
// any strace options `options` brings (a refusal of every link, say).
e2e::Result RunWithFault(const e2e::Scratch& scratch,
                         const std::string& program, e2e::RunOptions options,
                         const Fault& fault);

// Waits until no process works in `scratch` any more: a plug-in that a
// killed orvrun started runs on to its end.
void AwaitOrphans(const e2e::Scratch& scratch);

// Adds to `problems` what is wrong with the order a run made things
// durable in, from its trace with descriptors shown (strace -y): a file
// named by a rename or link before what was written to it was synced, or
// a name removed before every name made so far was synced into its
// directory. Relative paths are taken from `root`.
void CheckDurabilityOrder(const std::string& trace, const std::string& root,
                          Problems& problems);

// Runs `program` in `scratch` once, traced with its children, and gives
// what is wrong with the order in which it made its changes durable: a
// file named before its content was synced, or a name removed before
// every name made so far was synced into its directory. The matrix holds
// each plug-in's undisturbed run to the same.
Problems DurabilityOrder(const e2e::Scratch& scratch,
                         const std::string& program, e2e::RunOptions options);

// The errors the matrix tries at a call; a kill comes on top.
std::vector<std::string> ErrorsAt(const Occurrence& at);

// The reason the matrix cannot run in this build, or empty when it can:
// it counts the calls of the plain native programs, under strace.
std::string WhyNotHere();

}  // namespace fault_matrix

#endif  // ORVANE_TESTS_FAULT_MATRIX_H
