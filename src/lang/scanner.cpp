#include "lang/scanner.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "common/commands.hpp"
#include "common/io.hpp"
#include "common/messages.hpp"
#include "common/words.hpp"
#include "lang/line.hpp"
#include "lang/subst.hpp"

namespace mavok {

std::FILE* yyin = nullptr;
std::string yytext;

namespace {

constexpr bool isBlank(unsigned char c) { return c == ' ' || c == '\t'; }

constexpr std::string_view kOperators = "%()*+-/=^";

constexpr bool isOperator(unsigned char c) {
  return kOperators.find(static_cast<char>(c)) != std::string_view::npos;
}

// The characters that begin an operator wherever they stand.
constexpr std::string_view kControls = "|&;<>";

constexpr bool isControl(unsigned char c) {
  return kControls.find(static_cast<char>(c)) != std::string_view::npos;
}

constexpr bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// The length of the operator of lists, pipelines or redirections at `at`,
// and its token; 0 when none begins there.
std::size_t control(std::string_view input, std::size_t at, int& token) {
  const auto c = static_cast<unsigned char>(input[at]);
  const auto after = [&](std::size_t k) {
    return at + k < input.size() ? input[at + k] : '\0';
  };
  std::size_t n = 0;
  if (isDigit(c) && (after(1) == '<' || after(1) == '>')) n = 1;
  else if (!isControl(c)) return 0;
  const char op = input[at + n];
  if (op == '<' || op == '>') {
    token = REDIRECT;
    const char second = after(n + 1);
    return n + (second == '&' || (op == '>' && second == '>') ? 2 : 1);
  }
  if ((op == '&' || op == '|') && after(1) == op) {
    token = op == '&' ? ANDAND : OROR;
    return 2;
  }
  token = static_cast<unsigned char>(op);
  return 1;
}

// The token of each built-in command, in the order of kBuiltinNames.
constexpr std::array<Token, kBuiltinNames.size()> kBuiltinTokens{CD,  CDUP, ECHO,   EXIT, GETENV,
                                                                 PWD, SET,  SETENV, UNSET};

// A run of word characters that is a keyword: a built-in's name, or a word
// of brace arithmetic; WORD for any other.
int keyword(std::string_view word) {
  for (std::size_t i = 0; i < kBuiltinNames.size(); ++i)
    if (word == kBuiltinNames[i]) return kBuiltinTokens[i];
  if (word == "sin") return SIN;
  if (word == "cos") return COS;
  return WORD;
}

}  // namespace

bool LineScan::operatorAhead() const {
  std::size_t at = pos_;
  while (at < input_.size() && isBlank(static_cast<unsigned char>(input_[at]))) ++at;
  int token = 0;
  return at < input_.size() && control(input_, at, token) != 0;
}

void LineScan::load() {
  input_.clear();
  pos_ = 0;
  char buf[512];
  const int fd = ::fileno(in_);
  if (fd < 0) {
    // A stream over memory: read through it to its end.
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in_)) > 0) input_.append(buf, n);
    if (std::ferror(in_)) {
      msg::say(io::err, msg::kLineUnreadable);
      std::exit(2);
    }
  } else {
    // The line is in the pipe whole before the parse begins, so a read that
    // does not fill the buffer has taken all of it: one read for a line. The
    // session's pipe keeps its write end open and does not block; "nothing
    // there" is the end of the line, as the end of a pipe whose writer has
    // gone is.
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (n < 0) {
        msg::say(io::err, msg::kLineUnreadable);
        std::exit(2);
      }
      input_.append(buf, static_cast<std::size_t>(n));
      if (static_cast<std::size_t>(n) < sizeof buf) break;
    }
  }
  loaded_ = true;
}

// At each position the longest match wins, and between matches of one length
// the earlier rule. Keywords are made of word characters, so a keyword is
// exactly a run of word characters equal to it; an operator followed by a
// blank (two characters counted) beats the one-character word, and a digit
// directly before "<" or ">" is the descriptor of a redirection rather than
// a word.
int yylex(LineScan& line) {
  if (!line.loaded_) line.load();
  const std::string& input = line.input_;
  std::size_t& pos = line.pos_;
  for (;;) {
    if (pos >= input.size()) {
      yytext.clear();
      return ENDLINE;
    }
    const auto c = static_cast<unsigned char>(input[pos]);

    int token = 0;
    if (const std::size_t n = control(input, pos, token)) {
      yytext.assign(input, pos, n);
      pos += n;
      return token;
    }
    if (isOperator(c) && pos + 1 < input.size() &&
        isBlank(static_cast<unsigned char>(input[pos + 1]))) {
      yytext.assign(1, static_cast<char>(c));
      ++pos;
      return c;
    }
    if (isWordChar(c)) {
      std::size_t end = pos;
      while (end < input.size() && isWordChar(static_cast<unsigned char>(input[end]))) ++end;
      yytext.assign(input, pos, end - pos);
      pos = end;
      if (const int token = keyword(yytext); token != WORD) return token;
      substvars(yytext);
      return WORD;
    }
    if (c == '"') {
      // At least one character between the quotes; "" is two unknown characters.
      const auto close = input.find('"', pos + 1);
      if (close != std::string::npos && close > pos + 1) {
        yytext.assign(input, pos, close + 1 - pos);
        pos = close + 1;
        substvars(yytext);
        return WORD;
      }
    }
    if (c == '{' || c == '}') {
      yytext.assign(1, static_cast<char>(c));
      ++pos;
      return c;
    }
    ++pos;
    if (isBlank(c)) continue;
    if (c == '\n') {
      io::put('\n');
      continue;
    }
    msg::say(io::err, msg::kUnknownChar, std::string_view(reinterpret_cast<const char*>(&c), 1));
    lineState.unknownSeen = true;
  }
}

}  // namespace mavok
