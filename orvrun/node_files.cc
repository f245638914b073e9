// The files on the host's side.
#include "orvrun/node_files.h"

#include "kernel/host_platform.h"
#include "kernel/line_path.h"
#include "kernel/platform.h"
#include "kernel/textio.h"

namespace orvrun {

int ReadWholeFile(const std::string& path, std::string* bytes) {
  // Cleared first, so on a read error it holds only the bytes read before that error.
  bytes->clear();
  platform::Handle h;
  if (int error = platform::OpenRead(path, &h)) return error;
  char buffer[64 * 1024];
  for (;;) {
    std::size_t got = 0;
    // On a read error the handle is still closed, and the read's error is returned rather than the
    // close's.
    if (int error = platform::Read(h, buffer, sizeof buffer, &got)) {
      platform::Close(h);
      return error;
    }
    if (got == 0) break;
    bytes->append(buffer, got);
  }
  // A failing close turns an otherwise complete read into an error.
  return platform::Close(h);
}

int WriteWholeFile(const std::string& path, const std::string& bytes) {
  platform::Handle h;
  if (int error = platform::OpenWrite(path, &h)) return error;
  int error = platform::Write(h, bytes.data(), bytes.size());
  // The handle is closed even when the write failed; the write's error wins over the close's.
  const int closed = platform::Close(h);
  return error != 0 ? error : closed;
}

int ReadLines(const std::string& path, std::vector<std::string>* lines) {
  lines->clear();
  // textio keeps one failure state: clearing it before the open means the check after the open
  // sees only that open's failure, and it is read once more after the loop and close.
  textio::ClearFailure();
  textio::TextFile file;
  textio::OpenForReading(file, path, textio::kUnchecked);
  if (int error = textio::ReadAndClearFailure()) return error;
  while (!textio::AtEof(file, textio::kUnchecked))
    lines->emplace_back(textio::ReadLine(file, textio::kUnchecked));
  textio::Close(file, textio::kUnchecked);
  return textio::ReadAndClearFailure();
}

std::uint64_t Fingerprint(const std::string& bytes) {
  // The 64-bit FNV-1a offset basis and prime; each byte is XORed in before the multiply.
  std::uint64_t hash = 14695981039346656037ull;
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

FileState StateOf(const std::string& path) {
  FileState state;
  std::string bytes;
  // An unreadable file keeps the default state, so any two unreadable files compare equal.
  if (ReadWholeFile(path, &bytes) != 0) return state;
  state.stands = true;
  state.print = Fingerprint(bytes);
  state.size = bytes.size();
  return state;
}

bool Stands(const std::string& path) {
  platform::FileInfo info;
  return platform::InspectPath(path, &info) == 0;
}

int RemoveScratch(const std::string& dir) {
  std::vector<std::string> names;
  const std::string prefix = PluginForm(dir) + "\\";
  // A listing error becomes the first error, yet every listed name is still deleted and the
  // directory removal still tried; a later delete error counts only when nothing failed before it.
  int first = platform::ListDirectory(prefix, &names);
  for (const std::string& name : names) {
    int error = platform::Delete(prefix + name);
    if (first == 0) first = error;
  }
  int error = platform::RemoveEmptyDirectory(PluginForm(dir));
  return first != 0 ? first : error;
}

std::string PluginForm(const std::string& nativeAbsolute) {
  std::string path = nativeAbsolute;
  // Where the native separator is itself a backslash, this and NativeForm leave the path
  // unchanged.
  for (char& c : path)
    if (c == platform::NativeSeparator()) c = '\\';
  return path;
}

std::string NativeForm(const std::string& pluginForm) {
  std::string path = pluginForm;
  for (char& c : path)
    if (c == '\\') c = platform::NativeSeparator();
  return path;
}

}  // namespace orvrun
