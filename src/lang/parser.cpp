// The command parser.
//
// It behaves as an LALR(1) parser with default reductions over the grammar
// of the command language, and that behaviour is visible: a rule's action
// runs the moment the rule is reduced, and a token is scanned only when the
// parser cannot decide without it. It is written as recursive descent, each
// function headed by the rules it stands for, and each reads a token only
// where the LR automaton would:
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
// Parentheses and prefix operators nest, each level a call deeper; past
// kMaxNesting levels the line is abandoned, as an LR parser abandons a line
// that exhausts its stack. The argument list is a loop and does not nest.
//
// Every command's action goes through perform(), which refuses it once the
// line is no longer what was typed; the scan, the parse and the arithmetic
// go on regardless, with all their messages.
#include "lang/parser.hpp"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "common/io.hpp"
#include "common/messages.hpp"
#include "lang/args.hpp"
#include "lang/arith.hpp"
#include "lang/builtins.hpp"
#include "lang/effects.hpp"
#include "lang/line.hpp"
#include "lang/scanner.hpp"
#include "vars/vars.hpp"

extern char** environ;

namespace mavok {

namespace {

constexpr int kNoToken = -1;
// Open parentheses and prefix operators at one time. A line from the editor
// reaches 62 at most.
constexpr int kMaxNesting = 200;

constexpr bool startsArg(int token) { return token == WORD || token == '{'; }

int precedence(int token) {
  switch (token) {
    case '+':
    case '-': return 1;
    case '*':
    case '/':
    case '%': return 2;
    case '^': return 3;
    default: return 0;
  }
}

class Parser {
 public:
  explicit Parser(std::FILE* in) : scan_(in) {}
  int parse();

 private:
  // The lookahead: read on demand, kept until it is shifted.
  int next() {
    if (token_ == kNoToken) token_ = yylex(scan_);
    return token_;
  }
  void shift() { token_ = kNoToken; }
  // Shifts `token` if it is the lookahead; a syntax error if not.
  bool expect(int token) {
    if (next() != token) return syntaxError();
    shift();
    return true;
  }
  bool fail(msg::Message message, int result) {
    yyerror(scan_, message);
    result_ = result;
    return false;
  }
  bool syntaxError() { return fail(msg::kParseError, 1); }

  // Runs a command's action, unless the line has lost something: an argument
  // that could not be copied, or a character the scanner reported as unknown
  // and skipped (`rm ~/x` without its "~" removes /x). A command that ran
  // before that stands.
  template <typename Action>
  void perform(Action action) {
    if (!lost_ && !lineState.unknownSeen) action();
  }

  bool command();
  bool cd();
  bool set();
  bool external();
  bool wordCommand(void (*action)(std::string_view));
  bool arglist();
  bool arg();
  bool calc();
  bool expr(int minPrecedence);
  bool operand();

  LineScan scan_;
  int token_ = kNoToken;
  int result_ = 0;
  int depth_ = 0;  // levels of nesting open in the expression
  // An argument could not be copied: a command without all of its arguments
  // could do something other than what was typed.
  bool lost_ = false;
};

int Parser::parse() {
  // Only the end of the line may follow a complete command.
  if (command() && next() != ENDLINE) syntaxError();
  return result_;
}

// line: EXIT | PWD | CDUP | ECHO arglist | GETENV | (empty)
// and, below, the rules of line that begin with CD, SET, UNSET, SETENV or an
// argument.
bool Parser::command() {
  switch (next()) {
    case EXIT:
      shift();
      perform(doexit);  // does not return when it runs
      return true;
    case PWD:
      shift();
      perform(dopwd);
      return true;
    case CD: shift(); return cd();
    case CDUP:
      shift();
      perform([] { docd(".."); });
      return true;
    case ECHO:
      shift();
      if (!arglist()) return false;
      perform(doecho);
      return true;
    case SET: shift(); return set();
    case UNSET: return wordCommand(unsetvar);
    case GETENV:
      shift();
      perform(printenv);
      return true;
    case SETENV: return wordCommand(exportvar);
    case WORD:
    case '{': return external();
    default:
      // The empty line; the token read stays the lookahead.
      return true;
  }
}

// line: CD | CD '/' | CD WORD
// `cd` alone can still go on with a WORD or "/": it needs the next token.
bool Parser::cd() {
  if (next() == WORD || next() == '/') {
    const bool word = next() == WORD;
    shift();
    perform([word] { docd(word ? yytext.c_str() : "/"); });
    return true;
  }
  perform([] {
    // Without HOME the target is empty: a directory that cannot be entered.
    const char* home = std::getenv("HOME");
    docd(home ? home : "");
  });
  return true;
}

// line: SET | SET arg '=' arg
bool Parser::set() {
  if (!startsArg(next())) {
    perform(printv);
    return true;
  }
  if (!arg() || !expect('=')) return false;
  if (!startsArg(next())) return syntaxError();
  if (!arg()) return false;
  perform([] { setvar(args[0], args[1]); });
  return true;
}

// line: arg arglist
bool Parser::external() {
  if (!arg() || !arglist()) return false;
  args[static_cast<std::size_t>(argn)] = nullptr;
  perform([] { effects.launch(args[0], args.data(), environ, fone != 0); });
  return true;
}

// line: UNSET WORD | SETENV WORD
// The word is read up to a NUL, as every other action reads its text.
bool Parser::wordCommand(void (*action)(std::string_view)) {
  shift();
  if (next() != WORD) return syntaxError();
  shift();
  perform([action] { action(yytext.c_str()); });
  return true;
}

// arglist: arg arglist | '&' | (empty)
// Nothing may follow "&" in the list: the list completes without reading on.
bool Parser::arglist() {
  while (startsArg(next()))
    if (!arg()) return false;
  if (next() == '&') {
    shift();
    fone = 1;
  }
  return true;
}

// arg: WORD | calc
// The lookahead begins an argument.
bool Parser::arg() {
  const bool word = next() == WORD;
  shift();
  if (!word) return calc();
  lost_ |= !addarg(yytext.c_str());
  return true;
}

// calc: '{' expr '}'
// The "{" has been shifted.
bool Parser::calc() {
  if (!expr(1) || !expect('}')) return false;
  lost_ |= !addresult();
  return true;
}

// expr: expr '+' expr | expr '-' expr | expr '*' expr | expr '/' expr
//     | expr '%' expr | expr '^' expr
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

// expr: '-' expr | SIN expr | COS expr | '(' expr ')' | number
// number: WORD
// A state that expects an operand: only its first tokens can be shifted.
bool Parser::operand() {
  const int t = next();
  if (t == WORD) {
    shift();
    number(yytext.c_str());
    return true;
  }
  if (t != '(' && t != '-' && t != SIN && t != COS) return syntaxError();
  if (depth_ == kMaxNesting) return fail(msg::kParserStackOverflow, 2);
  shift();
  ++depth_;
  const bool ok = t == '(' ? expr(1) && expect(')') : operand();
  --depth_;
  if (ok && t != '(') unary(t);
  return ok;
}

}  // namespace

void yyerror(LineScan& line, msg::Message message) {
  while (yylex(line) != ENDLINE) {
  }
  msg::say(io::err, message);
}

int yyparse() { return Parser{yyin}.parse(); }

}  // namespace mavok
