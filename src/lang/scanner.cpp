#include "lang/scanner.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "common/charset.hpp"
#include "common/commands.hpp"
#include "common/home.hpp"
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
  const auto after = [&](std::size_t k) { return at + k < input.size() ? input[at + k] : '\0'; };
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

// The bytes of the character a backslash at `at` makes a word character:
// a whole letter, or one byte; none at the end of the line.
std::size_t escaped(std::string_view input, std::size_t at) {
  if (at + 1 >= input.size() || input[at + 1] == '\n') return 0;
  const int n = wordCharAt(input.substr(at + 1), msg::charset);
  return n > 1 ? static_cast<std::size_t>(n) : 1;
}

// Where the word that starts at `pos` ends (`pos` when none starts there),
// and whether a backslash is in it.
struct WordSpan {
  std::size_t end;
  bool escapes;
};
WordSpan wordAt(std::string_view input, std::size_t pos) {
  WordSpan w{pos, false};
  while (w.end < input.size()) {
    const auto c = static_cast<unsigned char>(input[w.end]);
    if (c < 0x80 && isWordChar(c)) {
      ++w.end;
    } else if (c == '\\') {
      const std::size_t n = escaped(input, w.end);
      if (n == 0) break;
      w.escapes = true;
      w.end += 1 + n;
    } else if (const int n = c < 0x80 ? 0 : wordCharAt(input.substr(w.end), msg::charset); n > 0) {
      w.end += static_cast<std::size_t>(n);
    } else {
      break;
    }
  }
  return w;
}

// A word's text as it means: the home directory in place of its "~", each
// backslash gone and the character after it taken as typed, then the
// variables substituted around what came so.
std::string cookWord(std::string_view word) {
  std::string text;
  std::vector<bool> literal;
  if (const Home h = homeOf(word); h.found) {
    text = h.dir;
    literal.assign(text.size(), true);
    word.remove_prefix(h.prefix.size());
  }
  for (std::size_t i = 0; i < word.size();) {
    if (word[i] != '\\') {
      text += word[i++];
      literal.push_back(false);
      continue;
    }
    // What a backslash escapes is what wordAt took for it: a whole letter,
    // or one byte.
    const std::size_t n = escaped(word, i);
    if (n == 0) break;
    text.append(word, i + 1, n);
    literal.insert(literal.end(), n, true);
    i += 1 + n;
  }
  substitute(text, &literal);
  return text;
}

// Inside double quotes only these follow a backslash as an escape.
constexpr bool quotedEscape(char c) { return c == '"' || c == '\\' || c == '$'; }

// Where the double quote that closes the string opened at `open` stands,
// an escaped quote skipped; npos when none does. `backslash`: one is inside.
std::size_t closingQuote(std::string_view input, std::size_t open, bool& backslash) {
  const std::size_t close = input.find('"', open + 1);
  const std::size_t first = input.substr(0, close).find('\\', open + 1);
  if (first == std::string_view::npos) return close;
  backslash = true;
  for (std::size_t i = first; i < input.size(); ++i) {
    if (input[i] == '"') return i;
    if (input[i] == '\\' && i + 1 < input.size() && quotedEscape(input[i + 1])) ++i;
  }
  return std::string_view::npos;
}

// The text between the quotes with its escapes taken, then substituted.
std::string cookQuoted(std::string_view inside) {
  std::string text;
  std::vector<bool> literal;
  for (std::size_t i = 0; i < inside.size(); ++i) {
    const bool escape = inside[i] == '\\' && i + 1 < inside.size() && quotedEscape(inside[i + 1]);
    if (escape) ++i;
    text += inside[i];
    literal.push_back(escape);
  }
  substitute(text, &literal);
  return text;
}

// A "#" that begins a word starts a comment: at the start of the line, after
// a blank, or after an operator. Anywhere else it is a word character.
bool commentAt(std::string_view input, std::size_t pos, bool afterOperator) {
  if (input[pos] != '#') return false;
  return pos == 0 || afterOperator || isBlank(static_cast<unsigned char>(input[pos - 1])) ||
         input[pos - 1] == '\n';
}

}  // namespace

std::string_view builtinName(int token) {
  for (std::size_t i = 0; i < kBuiltinTokens.size(); ++i)
    if (token == kBuiltinTokens[i]) return kBuiltinNames[i];
  return {};
}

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
  const int token = scanToken(line);
  line.afterOperator_ =
      (token > ENDLINE && token < WORD) || token == ANDAND || token == OROR || token == REDIRECT;
  return token;
}

int scanToken(LineScan& line) {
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
    if (commentAt(input, pos, line.afterOperator_)) {
      const auto newline = input.find('\n', pos);
      pos = newline == std::string::npos ? input.size() : newline;
      continue;
    }
    if (const WordSpan w = wordAt(input, pos); w.end > pos) {
      const std::string_view word = std::string_view(input).substr(pos, w.end - pos);
      pos = w.end;
      // A word with an escape is never a keyword, as a quoted one is not.
      if (w.escapes || c == '~') {
        yytext = cookWord(word);
        return WORD;
      }
      yytext.assign(word);
      if (const int token = keyword(yytext); token != WORD) return token;
      substvars(yytext);
      return WORD;
    }
    if (c == '"') {
      // At least one character between the quotes; "" is two unknown characters.
      bool backslash = false;
      const auto close = closingQuote(input, pos, backslash);
      if (close != std::string::npos && close > pos + 1) {
        const std::string_view quoted = std::string_view(input).substr(pos, close + 1 - pos);
        pos = close + 1;
        if (backslash) {
          yytext = cookQuoted(quoted.substr(1, quoted.size() - 2));
          return WORD;
        }
        yytext.assign(quoted);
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
