// holder: plays another program of a Windows node towards a file, for the
// end-to-end cases of the Windows build: the tosser or an editor holding
// it open, or a sysop who gave it the read-only attribute.
//
//   holder hold SHARING FILE  opens FILE for reading, letting others share
//                             it as SHARING says (any of the letters r, w
//                             and d, for reading, writing and deleting; "-"
//                             for none), prints "holding" and waits for a
//                             line on its standard input, then closes the
//                             file and exits
//   holder read-only FILE     gives FILE the read-only attribute
//   holder writable FILE      takes the read-only attribute away again
//
// Exit status 0 when done, 1 for a wrong command line, 2 when the file
// could not be opened or changed, with a line on standard output saying so.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstring>
#include <string>

namespace {

void Say(const std::string& line) {
  const std::string text = line + "\r\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(),
            static_cast<DWORD>(text.size()), &written, nullptr);
}

int Failed(const char* what, const char* file) {
  Say(std::string("cannot ") + what + " " + file + ": error " +
      std::to_string(GetLastError()));
  return 2;
}

bool ParseSharing(const char* letters, DWORD* share) {
  *share = 0;
  if (std::strcmp(letters, "-") == 0) return true;
  for (const char* c = letters; *c != '\0'; ++c) {
    if (*c == 'r')
      *share |= FILE_SHARE_READ;
    else if (*c == 'w')
      *share |= FILE_SHARE_WRITE;
    else if (*c == 'd')
      *share |= FILE_SHARE_DELETE;
    else
      return false;
  }
  return *letters != '\0';
}

// Until a line comes, or the input ends: the test says when to let go.
void WaitForALine() {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  for (;;) {
    char c;
    DWORD n = 0;
    if (!ReadFile(in, &c, 1, &n, nullptr) || n == 0 || c == '\n') return;
  }
}

int Hold(const char* sharing, const char* file) {
  DWORD share = 0;
  if (!ParseSharing(sharing, &share)) return 1;
  HANDLE h = CreateFileA(file, GENERIC_READ, share, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Failed("open", file);
  Say("holding");
  WaitForALine();
  CloseHandle(h);
  return 0;
}

int SetReadOnly(const char* file, bool readOnly) {
  DWORD attributes = GetFileAttributesA(file);
  if (attributes == INVALID_FILE_ATTRIBUTES) return Failed("look at", file);
  attributes = readOnly ? attributes | FILE_ATTRIBUTE_READONLY
                        : attributes & ~DWORD{FILE_ATTRIBUTE_READONLY};
  if (!SetFileAttributesA(file, attributes)) return Failed("change", file);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "hold") == 0)
    return Hold(argv[2], argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "read-only") == 0)
    return SetReadOnly(argv[2], true);
  if (argc == 3 && std::strcmp(argv[1], "writable") == 0)
    return SetReadOnly(argv[2], false);
  Say("usage: holder hold SHARING FILE | read-only FILE | writable FILE");
  return 1;
}
