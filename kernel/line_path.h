// The line and path helpers that every pass over a configuration uses: the
// exact rules for compacting blanks, taking a line's first word and cutting
// a path into its directory and file name.
//
// The path helpers, told apart:
//   ExtractDir      the directory as a configuration tool names it
//                   (C:\NODE, and C:\ for a drive's root)
//   DirectoryPrefix the part before the file name, separator kept, so that
//                   DirectoryPrefix(p) + FileName(p) == p where p has one
//   FileName        the part after the last separator
//   SiblingPath     another file in the directory of a file
//   JoinPath        a file in a directory
#ifndef ORVANE_KERNEL_LINE_PATH_H
#define ORVANE_KERNEL_LINE_PATH_H

#include <string>
#include <string_view>

namespace line_path {

// Trims the line, then shrinks every run of TABs and spaces inside it to the
// run's last character.
void CompactBlanks(std::string& line);

// The same for `from`, written into `to`: a pass that reads a line from the
// file's buffer compacts it on the way instead of copying it first. `from`
// must not lie in `to`.
void CompactBlanks(std::string_view from, std::string& to);

// The trimmed text up to its first blank; empty for an all-blank text.
std::string FirstWord(const std::string& text);

// True for the two directory separators, backslash and slash.
inline bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Everything before the path's last separator (backslash or slash), with a
// backslash added when that is two characters (C: becomes C:\); empty when
// the path has no separator or starts with its only one.
std::string ExtractDir(const std::string& path);

// The file `name` in the directory of `path`: ExtractDir(path), a
// backslash and the name, joined as they stand (C:\ gives C:\\name); just
// the name, in the current directory, when the path has no separator.
std::string SiblingPath(const std::string& path, const std::string& name);

// Everything up to and including the path's last separator; the drive
// ("C:") of a drive-relative name, whose directory is that drive's current
// one; empty when there is neither.
std::string DirectoryPrefix(const std::string& path);

// The part after the last separator; the whole path when it has none, a
// drive-relative "C:name" included, as SiblingPath takes it.
std::string FileName(const std::string& path);

// The file `name` in the directory `dir`: a backslash between them unless
// `dir` ends in a separator already.
std::string JoinPath(const std::string& dir, const std::string& name);

}  // namespace line_path

#endif  // ORVANE_KERNEL_LINE_PATH_H
