// Where the command loop's lines come from: the editor at the terminal, or
// the text of a string, a file or a pipe. The loop asks a source for one
// line at a time and learns from it when there are no more.
#pragma once

#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>

namespace mavok {

// One answer of a source.
struct SourceLine {
  enum Kind {
    kText,     // a line
    kEnd,      // no more lines
    kTooLong,  // a line longer than the editor takes; not given
    kNotText,  // a file whose first line holds a NUL byte: no script
    kFailed,   // the input could not be read
  };
  Kind kind = kEnd;
  // kText: without its newline, valid until the next call; kTooLong: its
  // first kMaxLine characters.
  std::string_view text{};
  std::size_t length = 0;  // kTooLong: its length in characters
  int error = 0;           // kFailed: the error number
};

// What the command loop reads: next() gives one line after another, then
// the end. The loop is made for each kind of source, so a line is asked for
// with a plain call.
template <typename Source>
concept LineSource = requires(Source& source) {
  { source.next() } -> std::same_as<SourceLine>;
};

// The lines typed at the terminal, through the editor. They end at Ctrl-D
// or at the end of standard input, when the session lets them.
class EditorLines {
 public:
  SourceLine next();
};

// Lines of text that nobody types. A line ends at a newline or at the end of
// the text, so an empty line and a last line without a newline are lines.
// A first line that begins with "#!" names the interpreter of a script and
// is skipped. A line longer than kMaxLine characters is counted to its end
// and not given; no line is ever cut.
class TextLines {
 public:
  // The text of a string, all at hand.
  explicit TextLines(std::string_view text);
  // What a descriptor holds. kFile: one of the shell's own, read as it
  // comes, refused when its first line holds a NUL byte. kShared: standard
  // input, which the programs read too, so no byte past the line is kept
  // from them: where the descriptor can seek, it is set back to the end of
  // the line before the line runs; where it cannot, the line is read a byte
  // at a time.
  enum Reading { kFile, kShared };
  TextLines(int fd, Reading reading);
  TextLines(const TextLines&) = delete;
  TextLines& operator=(const TextLines&) = delete;

  SourceLine next();

 private:
  // Puts more of the input at hand; false at its end, or with error_ set.
  bool fill();
  SourceLine nextLine();

  std::string_view have_;  // read and not yet taken
  std::string buffer_;     // what have_ points into, for a descriptor
  std::string line_;       // the line being given
  int fd_ = -1;
  Reading reading_ = kFile;
  bool seekable_ = false;
  bool first_ = true;
  int error_ = 0;
};

}  // namespace mavok
