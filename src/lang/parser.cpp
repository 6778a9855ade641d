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
// No line from the editor nests deeper than a few dozen levels; beyond this
// the LR parser's stack (10000 entries) would have run out.
constexpr int kMaxDepth = 5000;

class Parser {
 public:
  int parse();

 private:
  // The lookahead: read on demand, kept until it is shifted.
  int next() {
    if (token_ == kNoToken) token_ = yylex();
    return token_;
  }
  void shift() { token_ = kNoToken; }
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
  int depth_ = 0;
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
      shift();
      doexit();
      ended_ = true;
      return true;
    case PWD:
      shift();
      dopwd();
      return true;
    case CD:
      shift();
      // `cd` alone can still go on with a WORD or "/": it needs the next token.
      if (next() == WORD) {
        shift();
        docd(yytext.c_str());
      } else if (next() == '/') {
        shift();
        docd("/");
      } else {
        const char* home = std::getenv("HOME");
        docd(home ? home : "");
      }
      return true;
    case CDUP:
      shift();
      docd("..");
      return true;
    case ECHO:
      shift();
      if (!arglist()) return false;
      doecho();
      return true;
    case WORD:
    case '{':
      if (!arg() || !arglist()) return false;
      args[static_cast<std::size_t>(argn)] = nullptr;
      effects.launch(args[0], args.data(), environ, fone != 0);
      return true;
    case SET:
      shift();
      if (next() != WORD && next() != '{') {
        printv();
        return true;
      }
      if (!arg()) return false;
      if (next() != '=') return syntaxError();
      shift();
      if (next() != WORD && next() != '{') return syntaxError();
      if (!arg()) return false;
      setvar(args[0], args[1]);
      return true;
    case UNSET:
      shift();
      if (next() != WORD) return syntaxError();
      shift();
      unsetvar(yytext);
      return true;
    case GETENV:
      shift();
      printenv();
      return true;
    case SETENV:
      shift();
      if (next() != WORD) return syntaxError();
      shift();
      exportvar(yytext);
      return true;
    default:
      // The empty line; the token read stays the lookahead.
      return true;
  }
}

// The lookahead is a WORD or "{".
bool Parser::arg() {
  if (next() == WORD) {
    shift();
    addarg(yytext.c_str());
    return true;
  }
  shift();
  return calc();
}

bool Parser::arglist() {
  for (;;) {
    switch (next()) {
      case WORD:
      case '{':
        if (!arg()) return false;
        break;
      case '&':
        // Nothing may follow "&" in the list: the command completes at once.
        shift();
        fone = 1;
        return true;
      default:
        return true;
    }
  }
}

// "{" has been shifted.
bool Parser::calc() {
  if (!expr(1)) return false;
  if (next() != '}') return syntaxError();
  shift();
  std::snprintf(bufd, sizeof bufd, "%g", pop());
  addarg(bufd);
  return true;
}

// A state that expects an expression: only its first tokens can be shifted.
bool Parser::operand() {
  if (++depth_ > kMaxDepth) return fail(msg::kParserStackOverflow.data(), 2);
  const int t = next();
  bool ok = true;
  switch (t) {
    case WORD:
      shift();
      number(yytext.c_str());
      break;
    case '(':
      shift();
      ok = expr(1);
      if (ok && next() != ')') ok = syntaxError();
      if (ok) shift();
      break;
    case '-':
    case SIN:
    case COS:
      shift();
      ok = operand();
      if (ok) {
        const double v = pop();
        push(t == '-' ? -v : t == SIN ? std::sin(v) : std::cos(v));
      }
      break;
    default:
      ok = syntaxError();
  }
  --depth_;
  return ok;
}

// An expression whose binary operators bind at least as tightly as
// `minPrecedence`; returns with the token after it as the lookahead.
bool Parser::expr(int minPrecedence) {
  if (!operand()) return false;
  for (;;) {
    const int op = next();
    const int p = precedence(op);
    if (p == 0 || p < minPrecedence) return true;
    shift();
    // "^" binds tightest of the binary operators: its right operand ends with
    // the operand itself, and it reduces without looking further.
    if (!(op == '^' ? operand() : expr(p + 1))) return false;
    binary(op);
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
