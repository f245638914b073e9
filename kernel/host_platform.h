// The host's side of the hand-off, for orvrun: starting a plug-in where the
// host would and seeing how it ended, the paths and directories of the
// run, and the lock on a parameter file. The plug-ins never call these;
// they see the system through platform.h alone.
//
// The calls follow platform.h's rules: 0 or the system's error number, no
// output, a path holding a NUL refused. Both platform layers implement them
// beside the plug-ins' calls.
#ifndef ORVANE_KERNEL_HOST_PLATFORM_H
#define ORVANE_KERNEL_HOST_PLATFORM_H

#include <string>
#include <vector>

#include "platform.h"

namespace platform {

// How a started program ended.
struct ProgramEnd {
  bool signaled = false;  // killed by a signal (POSIX), whose number is `code`
  int code = 0;           // its exit code
};

// Starts `program` with `args` (after its own name) in the directory
// `workdir`, and waits for it to end. Its standard output and error are
// this process's, or go to the file `outputPath` when one is named; its
// standard input is this process's when `passInput`, and empty otherwise.
// Fails when the program cannot be started.
int RunProgram(const std::string& program, const std::vector<std::string>& args,
               const std::string& workdir, bool passInput,
               const std::string& outputPath, ProgramEnd* end);

// The separator this system writes its own paths with: '/' on POSIX,
// where a path given as the plug-ins take it has '\' in its place.
char NativeSeparator();

// The path the system reaches `path` by from the working directory: the
// path itself when it is absolute, else the working directory and the path.
int AbsolutePath(const std::string& path, std::string* absolute);

// Makes `dir` the process's working directory.
int ChangeDirectory(const std::string& dir);

// Makes a new, empty directory that only this user may enter, in the
// system's place for temporary files.
int MakeTemporaryDirectory(std::string* dir);

// Removes an empty directory.
int RemoveEmptyDirectory(const std::string& dir);

// Opens `path`, creating it when missing, and takes an exclusive lock that
// only other lockers of the same file see: readers and writers of its
// bytes, and its deletion, are never held up. Waits up to `seconds` for a
// holder; LockBusyError() when the wait runs out. A file that was replaced
// or deleted while this call waited is locked afresh under the name. The
// lock goes with Unlock, or with the process.
int LockNamedFile(const std::string& path, int seconds, Handle* lock);

}  // namespace platform

#endif  // ORVANE_KERNEL_HOST_PLATFORM_H
