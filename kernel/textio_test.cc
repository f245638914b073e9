#include "kernel/textio.h"

#include <gtest/gtest.h>

#include <vector>

#include "kernel/sys_utils.h"
#include "tests/temp_dir.h"

namespace {

// The lines of a file, as ReadLine gives them one by one, or as a pass
// takes them: up to three whole lines from the buffer at a time, one by
// ReadLine where none are whole (ReadLines).
enum class Reader { kLineByLine, kInBatches };

std::vector<std::string> ReadAllLines(const std::string& bytes,
                                      std::size_t bufferSize,
                                      Reader reader = Reader::kLineByLine) {
  ScopedTempDir::Write("in.txt", bytes);
  textio::TextFile file(bufferSize);
  textio::OpenForReading(file, "in.txt");
  std::vector<std::string> lines;
  std::string_view batch[3];
  if (reader == Reader::kInBatches) {
    // A batch's lines stay valid together, until the next read.
    while (const std::size_t n = textio::ReadLines(file, batch, 3))
      lines.insert(lines.end(), batch, batch + n);
  } else {
    while (!textio::AtEof(file)) lines.emplace_back(textio::ReadLine(file));
  }
  textio::Close(file);
  return lines;
}

TEST(ReadLine, TextRulesOfLineEnds) {
  ScopedTempDir dir;
  using Lines = std::vector<std::string>;
  struct Row {
    const char* what;
    std::string bytes;
    Lines lines;
  };
  const Row kRows[] = {
      {"LF", "a\nb\n", {"a", "b"}},
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"no final line end", "a\nb", {"a", "b"}},
      {"empty file", "", {}},
      {"empty lines", "\n\r\n\n", {"", "", ""}},
      {"lone CR dropped", "a\rb\nc\r", {"ab", "c"}},
      {"CR CR LF", "a\r\r\nb", {"a", "b"}},
      {"lone CR in a CR LF line", "a\rb\r\n\rc\r\n", {"ab", "c"}},
      {"Ctrl-Z at a line start ends the file",
       "a\n\x1a"
       "b\nc\n",
       {"a"}},
      {"Ctrl-Z as the first byte",
       "\x1a"
       "a\n",
       {}},
      {"Ctrl-Z inside a line is a byte", "a\x1a\nb\n", {"a\x1a", "b"}},
      {"Ctrl-Z after whole lines",
       "a\r\nb\n\x1a"
       "c\n",
       {"a", "b"}},
      {"a lone CR between whole lines",
       "a\nb\rc\nd\r\ne\n",
       {"a", "bc", "d", "e"}},
      {"CR as the last byte", "a\nb\r", {"a", "b"}},
      {"NUL and high bytes",
       std::string("\0\xff\n", 3),
       {std::string("\0\xff", 2)}},
  };
  for (Reader reader : {Reader::kLineByLine, Reader::kInBatches}) {
    for (std::size_t bufferSize : {1u, 2u, 3u, 5u, 4096u}) {
      for (const Row& row : kRows) {
        SCOPED_TRACE(std::string(row.what) + " / buffer " +
                     std::to_string(bufferSize) +
                     (reader == Reader::kInBatches ? " / in batches" : ""));
        EXPECT_EQ(row.lines, ReadAllLines(row.bytes, bufferSize, reader));
      }
    }
  }
  EXPECT_EQ(0, textio::ReadAndClearFailure());
}

TEST(ReadLine, NoLimitOnLineLength) {
  ScopedTempDir dir;
  std::string longLine(200000, 'x');
  longLine[123456] = '\r';  // a lone CR far inside
  std::vector<std::string> lines = ReadAllLines(longLine + "\r\nend", 4096);
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ(199999u, lines[0].size());
  EXPECT_EQ("end", lines[1]);
}

// A batch leaves alone what ReadLine must piece together: it takes no
// line past the buffer's end and none with a lone CR, and a line it takes
// is a view into the buffer, valid with the others of its batch.
TEST(ReadBufferedLines, TakesOnlyWholeLinesTheBufferHolds) {
  ScopedTempDir dir;
  ScopedTempDir::Write("in.txt", "ab\ncd\r\ne\rf\ngh\n");
  textio::TextFile file(64);
  textio::OpenForReading(file, "in.txt");
  std::string_view lines[8];
  EXPECT_EQ(0u, textio::ReadBufferedLines(file, lines, 8));  // nothing read yet
  ASSERT_FALSE(textio::AtEof(file));
  ASSERT_EQ(2u, textio::ReadBufferedLines(file, lines, 8));
  EXPECT_EQ("ab", lines[0]);
  EXPECT_EQ("cd", lines[1]);
  EXPECT_EQ(0u, textio::ReadBufferedLines(file, lines, 8));  // e CR f
  EXPECT_EQ("ef", textio::ReadLine(file));
  ASSERT_EQ(1u, textio::ReadBufferedLines(file, lines, 1));
  EXPECT_EQ("gh", lines[0]);
  EXPECT_EQ(0u, textio::ReadBufferedLines(file, lines, 8));
  EXPECT_TRUE(textio::AtEof(file));
  textio::Close(file);
  // A file that is not open for reading gives nothing, and stores no
  // failure: ReadLine, next, reports it.
  EXPECT_EQ(0u, textio::ReadBufferedLines(file, lines, 8));
  EXPECT_EQ(0, textio::ReadAndClearFailure());
}

TEST(WriteLine, EveryLineEndsWithCrLf) {
  ScopedTempDir dir;
  textio::TextFile out(8);  // smaller than the text: writes pass the buffer
  textio::CreateForWriting(out, "out.txt");
  textio::WriteLine(out, "first line");
  textio::Write(out, "no end");
  textio::WriteLine(out, "");
  textio::Write(out, std::string_view());  // no bytes, and no address either
  textio::Sync(out);
  textio::Close(out);
  EXPECT_EQ("first line\r\nno end\r\n", ScopedTempDir::Read("out.txt"));

  ScopedTempDir::Write("old.txt", "old contents");
  textio::CreateForWriting(out, "old.txt");  // an existing file is emptied
  textio::Close(out);
  EXPECT_EQ("", ScopedTempDir::Read("old.txt"));
}

TEST(FailureSlot, StoresTheLatestFailureUntilTested) {
  ScopedTempDir dir;
  textio::ClearFailure();
  textio::TextFile file;
  textio::OpenForReading(file, "missing-1", textio::kUnchecked);
  textio::OpenForReading(file, "missing-2", textio::kUnchecked);
  EXPECT_TRUE(textio::FailurePending());
  ScopedTempDir::Write("present", "x");
  textio::OpenForReading(file, "present",
                         textio::kUnchecked);  // success leaves the slot
  EXPECT_TRUE(textio::FailurePending());
  EXPECT_NE(0, textio::ReadAndClearFailure());  // the test reads and clears
  EXPECT_EQ(0, textio::ReadAndClearFailure());
  textio::Close(file);
  // The file move reports only through its result.
  EXPECT_FALSE(sys_utils::MoveFileTo("missing", "elsewhere"));
  EXPECT_FALSE(textio::FailurePending());
}

TEST(FailureSlot, CheckedOperationEndsWithTheErrorExit) {
  ScopedTempDir dir;
  textio::ClearFailure();
  textio::TextFile file;
  EXPECT_EXIT(textio::OpenForReading(file, "missing"),
              ::testing::ExitedWithCode(2), "");
  // A failure left pending by an unchecked operation meets the next check.
  EXPECT_EXIT(
      {
        textio::DeleteFile("missing", textio::kUnchecked);
        textio::ConsoleWrite("");
      },
      ::testing::ExitedWithCode(2), "");
}

TEST(ErrorExitCode, LowEightBitsButNeverTheHostsCodes) {
  struct Row {
    int error, code;
  };
  const Row kRows[] = {
      {2, 2},
      {28, 28},
      {255, 255},
      {300, 44},
      {0, textio::kErrorExitFallback},
      {100, textio::kErrorExitFallback},
      {101, textio::kErrorExitFallback},
      {256, textio::kErrorExitFallback},  // low eight bits are 0
      {356, textio::kErrorExitFallback},  // low eight bits are 100
      {1, 1},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.error);
    EXPECT_EQ(row.code, textio::ErrorExitCode(row.error));
  }
}

}  // namespace
