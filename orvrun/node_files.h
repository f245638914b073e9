// The files orvrun reads, copies and compares on the host's side, through
// the plug-ins' own platform layer and line rules.
#ifndef ORVANE_ORVRUN_NODE_FILES_H
#define ORVANE_ORVRUN_NODE_FILES_H

#include <cstdint>
#include <string>
#include <vector>

namespace orvrun {

// The whole file. 0 or the error number.
int ReadWholeFile(const std::string& path, std::string* bytes);

// Creates the file, or empties the one that stands, and writes the bytes.
// 0 or the error number.
int WriteWholeFile(const std::string& path, const std::string& bytes);

// The file's lines as the plug-ins read them: ended by LF or CR LF, lone
// CRs dropped, a Ctrl-Z where a line would begin ending the file. 0 or the
// error number.
int ReadLines(const std::string& path, std::vector<std::string>* lines);

// A 64-bit fingerprint of the bytes (FNV-1a): tells a file that changed
// from one that did not, not one made to look alike.
std::uint64_t Fingerprint(const std::string& bytes);

// The fingerprint of a file as it stands: the file's bytes read once.
struct FileState {
  bool stands = false;      // the file could be read
  std::uint64_t print = 0;  // its fingerprint
  std::uint64_t size = 0;
  bool operator==(const FileState&) const = default;
};
FileState StateOf(const std::string& path);

// True when a file or directory stands under the name.
bool Stands(const std::string& path);

// Removes the files in `dir`, then `dir`; 0 or the first error number.
int RemoveScratch(const std::string& dir);

// A path as the plug-ins take it ("\srv\fido\squish.cfg" on POSIX, as it
// stands on Windows), and as this system writes it, for messages.
std::string PluginForm(const std::string& nativeAbsolute);
std::string NativeForm(const std::string& pluginForm);

}  // namespace orvrun

#endif  // ORVANE_ORVRUN_NODE_FILES_H
