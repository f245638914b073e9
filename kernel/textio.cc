// Text files and the console, with the process-wide failure slot.
#include "textio.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>

#include <bit>
#endif

namespace textio {
namespace {

int slotError = 0;          // error number of the latest failure, 0 for none
std::string slotOperation;  // what that failure was doing
std::string slotPath;       // the file it was doing it to

constexpr char kCtrlZ = 26;
const std::string kStandardOutput = "standard output";
const std::string kStandardInput = "standard input";

void Done(Check check) {
  if (check == kChecked) CheckIo();
}

bool IsOpen(const TextFile& file, bool forWriting) {
  if (file.handle != platform::kNoHandle && file.writing == forWriting)
    return true;
  Fail(kErrorNotOpen, forWriting ? "write" : "read", file.path);
  return false;
}

enum class Mode { kRead, kCreateOrEmpty, kCreateNew };

void Open(TextFile& file, const std::string& path, Mode mode) {
  file.path = path;
  file.writing = mode != Mode::kRead;
  file.begin = file.end = 0;
  file.drained = false;
  int error = mode == Mode::kRead ? platform::OpenRead(path, &file.handle)
              : mode == Mode::kCreateNew
                  ? platform::CreateExclusive(path, &file.handle)
                  : platform::OpenWrite(path, &file.handle);
  Fail(error, file.writing ? "create" : "open", path);
}

// Fetches the next block of the file; false when there is none.
bool Refill(TextFile& file) {
  file.begin = file.end = 0;
  if (file.drained) return false;
  std::size_t got = 0;
  int error =
      platform::Read(file.handle, file.buffer.data(), file.buffer.size(), &got);
  Fail(error, "read", file.path);
  if (error != 0 || got == 0) {
    file.drained = true;
    return false;
  }
  file.end = got;
  return true;
}

bool NothingLeft(TextFile& file) {
  if (file.begin == file.end && !Refill(file)) return true;
  return file.buffer[file.begin] == kCtrlZ;
}

// The first CR or LF from `p` on, or `stop` when there is none. A line is
// searched once for both, not once for its LF and again for a CR inside:
// every byte of a hub's files passes here.
const char* FirstCrOrLf(const char* p, const char* stop) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (; stop - p >= 16; p += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned found = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf))));
    if (found != 0) return p + std::countr_zero(found);
  }
#endif
  while (p < stop && *p != '\r' && *p != '\n') ++p;
  return p;
}

// The line that starts at the buffer's first unread byte, when it ends in
// the buffer and holds no CR but the one of its CR LF: its text, and the
// buffer moved past its line end. False, with nothing moved, for a line
// that must be pieced together.
bool TakeWholeLine(TextFile& file, std::string_view* line) {
  const char* start = file.buffer.data() + file.begin;
  const char* stop = file.buffer.data() + file.end;
  const char* end = FirstCrOrLf(start, stop);
  if (end == stop) return false;
  std::size_t next = static_cast<std::size_t>(end - start) + 1;
  if (*end == '\r') {
    if (end + 1 == stop || end[1] != '\n') return false;
    ++next;
  }
  *line = std::string_view(start, static_cast<std::size_t>(end - start));
  file.begin += next;
  return true;
}

// Every CR inside a line is either the first half of its CR LF or a lone
// CR, and both are dropped.
void AppendWithoutCr(std::string& out, const char* data, std::size_t size) {
  const char* stop = data + size;
  while (data < stop) {
    const char* cr = static_cast<const char*>(
        std::memchr(data, '\r', static_cast<std::size_t>(stop - data)));
    if (cr == nullptr) cr = stop;
    out.append(data, static_cast<std::size_t>(cr - data));
    data = cr + 1;
  }
}

void StopComparing(Comparison& compared, bool differs) {
  if (compared.handle != platform::kNoHandle)
    Fail(platform::Close(compared.handle), "close", compared.path);
  compared.handle = platform::kNoHandle;
  compared.differs = compared.differs || differs;
  std::vector<char>().swap(compared.buffer);
}

// Reads up to `size` bytes of the compared file into its buffer; how many
// came, fewer only at its end.
std::size_t ReadCompared(Comparison& compared, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    std::size_t got = 0;
    int error = platform::Read(compared.handle, compared.buffer.data() + filled,
                               size - filled, &got);
    Fail(error, "read", compared.path);
    if (error != 0 || got == 0) break;
    filled += got;
  }
  return filled;
}

// Holds the bytes about to be written against the compared file's next
// ones; after the first difference nothing more is read.
void Compare(Comparison& compared, const char* data, std::size_t size) {
  while (compared.handle != platform::kNoHandle && size > 0) {
    const std::size_t block = std::min(size, compared.buffer.size());
    if (ReadCompared(compared, block) != block ||
        std::memcmp(compared.buffer.data(), data, block) != 0) {
      StopComparing(compared, true);
      return;
    }
    data += block;
    size -= block;
  }
}

void Put(TextFile& file, const char* data, std::size_t size) {
  Compare(file.compared, data, size);
  Fail(platform::Write(file.handle, data, size), "write", file.path);
}

void Flush(TextFile& file) {
  if (file.end == 0) return;
  Put(file, file.buffer.data(), file.end);
  // What could not be written is dropped; the failure stands for it.
  file.end = 0;
}

}  // namespace

TextFile::TextFile(std::size_t bufferSize) : buffer(bufferSize) {}

int ReadAndClearFailure() {
  int error = slotError;
  ClearFailure();
  return error;
}

bool FailurePending() { return slotError != 0; }

void Fail(int error, const char* operation, const std::string& path) {
  if (error == 0) return;
  slotError = error;
  slotOperation = operation;
  slotPath = path;
}

void CheckIo() {
  if (slotError != 0) ErrorExit(slotError, slotOperation, slotPath);
}

void ClearFailure() {
  slotError = 0;
  slotOperation.clear();
  slotPath.clear();
}

int ErrorExitCode(int error) {
  int code = static_cast<int>(static_cast<unsigned>(error) & 0xFFu);
  if (code == 0 || code == 100 || code == 101) return kErrorExitFallback;
  return code;
}

void ErrorExit(int error, const std::string& operation,
               const std::string& path) {
  // The console is unbuffered, so nothing printed before is still pending.
  int code = ErrorExitCode(error);
  std::string message = "Runtime error " + std::to_string(code) + ": " +
                        operation + (path.empty() ? "" : " " + path) + ": " +
                        platform::ErrorText(error) + "\r\n";
  platform::ConsoleWrite(message.data(), message.size());
  platform::Exit(code);
}

void OpenForReading(TextFile& file, const std::string& path, Check check) {
  if (file.handle != platform::kNoHandle) Close(file, kUnchecked);
  Open(file, path, Mode::kRead);
  Done(check);
}

void ReopenAtStart(TextFile& file, Check check) {
  const std::string path = file.path;
  if (file.handle != platform::kNoHandle) {
    platform::Close(file.handle);
    file.handle = platform::kNoHandle;
  }
  Open(file, path, Mode::kRead);
  Done(check);
}

void CreateForWriting(TextFile& file, const std::string& path, Check check) {
  if (file.handle != platform::kNoHandle) Close(file, kUnchecked);
  Open(file, path, Mode::kCreateOrEmpty);
  Done(check);
}

void CreateNew(TextFile& file, const std::string& path, Check check) {
  if (file.handle != platform::kNoHandle) Close(file, kUnchecked);
  Open(file, path, Mode::kCreateNew);
  Done(check);
}

bool AtEof(TextFile& file, Check check) {
  bool atEnd = !IsOpen(file, false) || NothingLeft(file);
  Done(check);
  return atEnd;
}

std::string_view ReadLine(TextFile& file, Check check) {
  if (!IsOpen(file, false) || NothingLeft(file)) {
    Done(check);
    return {};
  }
  std::string_view whole;
  if (TakeWholeLine(file, &whole)) return whole;
  file.line.clear();
  for (;;) {
    const char* start = file.buffer.data() + file.begin;
    std::size_t avail = file.end - file.begin;
    const char* lf = static_cast<const char*>(std::memchr(start, '\n', avail));
    if (lf != nullptr) {
      std::size_t size = static_cast<std::size_t>(lf - start);
      file.begin += size + 1;
      AppendWithoutCr(file.line, start, size);
      return file.line;
    }
    AppendWithoutCr(file.line, start, avail);
    if (!Refill(file)) {
      Done(check);
      return file.line;
    }
  }
}

std::size_t ReadBufferedLines(TextFile& file, std::string_view* lines,
                              std::size_t max) {
  if (file.handle == platform::kNoHandle || file.writing) return 0;
  std::size_t n = 0;
  while (n < max && file.begin < file.end &&
         file.buffer[file.begin] != kCtrlZ && TakeWholeLine(file, &lines[n]))
    ++n;
  return n;
}

std::size_t ReadLines(TextFile& file, std::string_view* lines, std::size_t max,
                      Check check) {
  const std::size_t n = ReadBufferedLines(file, lines, max);
  if (n > 0) return n;
  if (AtEof(file, check)) return 0;
  lines[0] = ReadLine(file, check);
  return 1;
}

void Write(TextFile& file, std::string_view text, Check check) {
  if (!IsOpen(file, true)) {
    Done(check);
    return;
  }
  if (file.end + text.size() > file.buffer.size()) Flush(file);
  if (text.size() >= file.buffer.size()) {
    Put(file, text.data(), text.size());
  } else if (!text.empty()) {
    // An empty view may carry no address, which memcpy must not be given.
    std::memcpy(file.buffer.data() + file.end, text.data(), text.size());
    file.end += text.size();
  }
  Done(check);
}

void WriteLine(TextFile& file, std::string_view text, Check check) {
  Write(file, text, kUnchecked);
  Write(file, file.lineEnd, check);
}

bool FirstLineEndsInLf(TextFile& file, Check check) {
  if (!IsOpen(file, false)) {
    Done(check);
    return false;
  }
  // The first line may be longer than the buffer: the buffer grows until it
  // holds the line's end, so that nothing read here is lost to ReadLine.
  const char* lf = nullptr;
  for (;;) {
    lf = static_cast<const char*>(std::memchr(file.buffer.data() + file.begin,
                                              '\n', file.end - file.begin));
    if (lf != nullptr || file.drained) break;
    if (file.end == file.buffer.size())
      file.buffer.resize(file.buffer.size() * 2);
    std::size_t got = 0;
    int error = platform::Read(file.handle, file.buffer.data() + file.end,
                               file.buffer.size() - file.end, &got);
    Fail(error, "read", file.path);
    if (error != 0 || got == 0) file.drained = true;
    file.end += got;
  }
  Done(check);
  if (lf == nullptr) return false;
  return lf == file.buffer.data() + file.begin || lf[-1] != '\r';
}

void CopyRest(TextFile& from, TextFile& to, Check check) {
  if (IsOpen(from, false) && IsOpen(to, true)) {
    do {
      Write(to,
            std::string_view(from.buffer.data() + from.begin,
                             from.end - from.begin),
            kUnchecked);
    } while (Refill(from));
  }
  Done(check);
}

void CompareWith(TextFile& file, const std::string& path, Check check) {
  Comparison& compared = file.compared;
  StopComparing(compared, false);
  compared = Comparison();
  compared.path = path;
  int error = platform::OpenRead(path, &compared.handle);
  Fail(error, "open", path);
  if (error != 0) {
    compared.handle = platform::kNoHandle;
    compared.differs = true;
  } else {
    compared.buffer.resize(file.buffer.size());
  }
  Done(check);
}

bool WroteSameBytes(TextFile& file, Check check) {
  if (IsOpen(file, true)) Flush(file);
  Comparison& compared = file.compared;
  // The other file must end where the written bytes end.
  const bool same = compared.handle != platform::kNoHandle &&
                    !compared.differs && ReadCompared(compared, 1) == 0 &&
                    !FailurePending();
  StopComparing(compared, !same);
  Done(check);
  return same;
}

void Sync(TextFile& file, Check check) {
  if (IsOpen(file, true)) {
    Flush(file);
    Fail(platform::Sync(file.handle), "flush", file.path);
  }
  Done(check);
}

void Close(TextFile& file, Check check) {
  if (file.handle == platform::kNoHandle) {
    Fail(kErrorNotOpen, "close", file.path);
    Done(check);
    return;
  }
  if (file.writing) Flush(file);
  StopComparing(file.compared, false);
  Fail(platform::Close(file.handle), "close", file.path);
  file.handle = platform::kNoHandle;
  file.begin = file.end = 0;
  Done(check);
}

void DeleteFile(const std::string& path, Check check) {
  Fail(platform::Delete(path), "delete", path);
  Done(check);
}

void ConsoleWrite(std::string_view text, Check check) {
  Fail(platform::ConsoleWrite(text.data(), text.size()), "write",
       kStandardOutput);
  Done(check);
}

void ConsoleLine(std::string_view text, Check check) {
  std::string line;
  line.reserve(text.size() + 2);
  line.append(text);
  line.append("\r\n");
  ConsoleWrite(line, check);
}

namespace {
constexpr std::size_t kConsoleBlockSize = std::size_t{64} * 1024;
}  // namespace

void ConsoleBlock::Line(std::string_view text, std::string_view more,
                        Check check) {
  text_.append(text).append(more).append("\r\n");
  if (text_.size() >= kConsoleBlockSize) Flush(check);
}

void ConsoleBlock::Flush(Check check) {
  if (text_.empty()) return;
  ConsoleWrite(text_, check);
  text_.clear();
}

void ReadInputLine(Check check) {
  Fail(platform::ReadInputLine(), "read", kStandardInput);
  Done(check);
}

}  // namespace textio
