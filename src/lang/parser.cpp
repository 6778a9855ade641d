// The command parser.
//
// It behaves as an LALR(1) parser with default reductions over the grammar
// of the command language, and that behaviour is visible: a rule's action
// runs the moment the rule is reduced, and a token is scanned only when the
// parser cannot decide without it. Each function below stands for a group of
// parser states and notes where the LR automaton would read a token:
//
// - A state whose only action is one reduction reduces without reading: an
//   argument word is copied, a number pushed, `pwd`, `cd WORD` or `unset WORD`
//   run, before the scanner looks at what follows.
// - A state with shifts and a reduction reads one token; any token it cannot
//   shift takes the reduction (a default reduction), so pending reductions,
//   and the command they complete, run before a bad token is rejected.
// - A state with shifts only rejects a token it cannot shift at once.
//
// Prefix operators and "^" bind tighter than every binary operator, so their
// states hold a single reduction and reduce as soon as their operand is
// complete; "+", "-", "*", "/" and "%" reduce when the next token shows that
// nothing tighter follows.
//
// The LR parser's stack is counted as well, since its limit is visible on
// long enough input: one entry for the initial state and one for every
// symbol shifted or reduced to, a rule's symbols giving way to the one entry
// of its left side. The argument list is right-recursive, so every argument
// of a line stays on the stack until the line ends. The stack grows up to
// 10000 entries; the push that would make it full abandons the line.
#include "lang/parser.hpp"

#include <cmath>
#include <cstdlib>

#include "common/io.hpp"
#include "common/messages.hpp"
#include "lang/args.hpp"
#include "lang/arith.hpp"
#include "lang/builtins.hpp"
#include "lang/effects.hpp"
#include "lang/scanner.hpp"
#include "vars/vars.hpp"

extern char** environ;

namespace mavok {

namespace {

constexpr int kNoToken = -1;
// Entries the LR parser's stack may grow to. A line from the editor needs at
// most 66.
constexpr int kParserStack = 10000;

class Parser {
 public:
  int parse();

 private:
  // The lookahead: read on demand, kept until it is shifted.
  int next() {
    if (token_ == kNoToken) token_ = yylex();
    return token_;
  }
  // Shifts the lookahead onto the stack; false when the stack ran out.
  [[nodiscard]] bool shift() {
    token_ = kNoToken;
    return grow();
  }
  // The `length` symbols of a reduced rule give way to the rule's own.
  [[nodiscard]] bool reduce(int length) {
    entries_ -= length;
    return grow();
  }
  [[nodiscard]] bool grow() {
    return ++entries_ < kParserStack || fail(msg::kParserStackOverflow.data(), 2);
  }
  bool fail(const char* message, int result) {
    yyerror(message);
    result_ = result;
    return false;
  }
  bool syntaxError() { return fail(msg::kParseError.data(), 1); }

  bool command();
  bool arg();
  bool arglist();
  bool calc();
  bool operand();
  bool expr(int minPrecedence);
  void binary(int op);
  void number(const char* text);

  int token_ = kNoToken;
  int result_ = 0;
  bool ended_ = false;  // `exit` ran and returned: nothing more is read
  // An argument could not be copied: a command without all of its arguments
  // could do something other than what was typed, so it is not run.
  bool lost_ = false;
  int entries_ = 1;  // the initial state
};

int precedence(int token) {
  switch (token) {
    case '+':
    case '-':
      return 1;
    case '*':
    case '/':
    case '%':
      return 2;
    case '^':
      return 3;
    default:
      return 0;
  }
}

int Parser::parse() {
  if (!command()) return result_;
  if (ended_) return 0;
  // Only the end of the line may follow a complete command.
  if (next() != END) syntaxError();
  return result_;
}

bool Parser::command() {
  switch (next()) {
    case EXIT:
      if (!shift()) return false;
      doexit();
      ended_ = true;
      return reduce(1);
    case PWD:
      if (!shift()) return false;
      dopwd();
      return reduce(1);
    case CD:
      if (!shift()) return false;
      // `cd` alone can still go on with a WORD or "/": it needs the next token.
      if (next() == WORD || next() == '/') {
        const bool word = next() == WORD;
        if (!shift()) return false;
        docd(word ? yytext.c_str() : "/");
        return reduce(2);
      }
      {
        // Without HOME the target is empty: a directory that cannot be entered.
        const char* home = std::getenv("HOME");
        docd(home ? home : "");
      }
      return reduce(1);
    case CDUP:
      if (!shift()) return false;
      docd("..");
      return reduce(1);
    case ECHO:
      if (!shift() || !arglist()) return false;
      if (!lost_) doecho();
      return reduce(2);
    case WORD:
    case '{':
      if (!arg() || !arglist()) return false;
      args[static_cast<std::size_t>(argn)] = nullptr;
      if (!lost_) effects.launch(args[0], args.data(), environ, fone != 0);
      return reduce(2);
    case SET:
      if (!shift()) return false;
      if (next() != WORD && next() != '{') {
        printv();
        return reduce(1);
      }
      if (!arg()) return false;
      if (next() != '=') return syntaxError();
      if (!shift()) return false;
      if (next() != WORD && next() != '{') return syntaxError();
      if (!arg()) return false;
      if (!lost_) setvar(args[0], args[1]);
      return reduce(4);
    case UNSET:
      if (!shift()) return false;
      if (next() != WORD) return syntaxError();
      if (!shift()) return false;
      unsetvar(yytext.c_str());
      return reduce(2);
    case GETENV:
      if (!shift()) return false;
      printenv();
      return reduce(1);
    case SETENV:
      if (!shift()) return false;
      if (next() != WORD) return syntaxError();
      if (!shift()) return false;
      exportvar(yytext.c_str());
      return reduce(2);
    default:
      // The empty line; the token read stays the lookahead.
      return reduce(0);
  }
}

// The lookahead is a WORD or "{".
bool Parser::arg() {
  if (next() == WORD) {
    if (!shift()) return false;
    lost_ |= !addarg(yytext.c_str());
    return reduce(1);
  }
  return shift() && calc() && reduce(1);
}

// Each argument stays on the stack until the list ends; then the rules
// arglist: arg arglist reduce one after another, each a symbol less.
bool Parser::arglist() {
  int count = 0;
  for (;; ++count) {
    switch (next()) {
      case WORD:
      case '{':
        if (!arg()) return false;
        continue;
      case '&':
        // Nothing may follow "&" in the list: the command completes at once.
        if (!shift()) return false;
        fone = 1;
        if (!reduce(1)) return false;
        break;
      default:
        if (!reduce(0)) return false;
    }
    entries_ -= count;
    return true;
  }
}

// "{" has been shifted.
bool Parser::calc() {
  if (!expr(1)) return false;
  if (next() != '}') return syntaxError();
  if (!shift()) return false;
  std::snprintf(bufd, sizeof bufd, "%g", pop());
  lost_ |= !addarg(bufd);
  return reduce(3);
}

// A state that expects an expression: only its first tokens can be shifted.
bool Parser::operand() {
  const int t = next();
  switch (t) {
    case WORD:
      // number: WORD, then expr: number.
      if (!shift()) return false;
      number(yytext.c_str());
      return reduce(1) && reduce(1);
    case '(':
      if (!shift() || !expr(1)) return false;
      if (next() != ')') return syntaxError();
      return shift() && reduce(3);
    case '-':
    case SIN:
    case COS: {
      if (!shift() || !operand()) return false;
      const double v = pop();
      push(t == '-' ? -v : t == SIN ? std::sin(v) : std::cos(v));
      return reduce(2);
    }
    default:
      return syntaxError();
  }
}

// An expression whose binary operators bind at least as tightly as
// `minPrecedence`; returns with the token after it as the lookahead.
bool Parser::expr(int minPrecedence) {
  if (!operand()) return false;
  for (;;) {
    const int op = next();
    const int p = precedence(op);
    if (p == 0 || p < minPrecedence) return true;
    if (!shift()) return false;
    // "^" binds tightest of the binary operators: its right operand ends with
    // the operand itself, and it reduces without looking further.
    if (!(op == '^' ? operand() : expr(p + 1))) return false;
    binary(op);
    if (!reduce(3)) return false;
  }
}

void Parser::binary(int op) {
  const double right = pop();
  const double left = pop();
  switch (op) {
    case '+': push(left + right); break;
    case '-': push(left - right); break;
    case '*': push(left * right); break;
    case '/': push(left / right); break;
    case '%': push(std::fmod(left, right)); break;
    default: push(std::exp(std::log(left) * right)); break;
  }
}

void Parser::number(const char* text) {
  char* end = nullptr;
  push(std::strtod(text, &end));
  if (*end != '\0') msg::say(io::err, msg::kStrayChars);
}

}  // namespace

void yyerror(const char* message) {
  while (yylex() != END) {
  }
  msg::say(io::err, msg::kPrefix, message, "\n");
}

int yyparse() {
  // Every parse ends at the end of its line, save one that `exit` ended;
  // start each from a clean scanner all the same.
  scanreset();
  return Parser{}.parse();
}

}  // namespace mavok
