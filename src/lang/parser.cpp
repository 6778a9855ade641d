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
// A line is a list of pipelines, and a pipeline is complete when the token
// after its last command is no "|": it runs then, before the token after
// that is scanned, so a later command's words are substituted only once the
// earlier ones ran. A command that reduces without lookahead (`pwd`, `cd
// WORD`, `set NAME = VALUE`...) still runs before anything more is scanned,
// unless the next character begins an operator of the lists, pipelines or
// redirections (LineScan::operatorAhead): then it needs the token after it
// too, to know whether it is redirected, a stage of a pipeline, or run in
// the background. A command that stands alone without redirections runs as
// it always did, in the shell or through effects.launch; a pipeline, and a
// program with redirections, go to effects.pipeline, a child for each
// command.
//
// Every command's action goes through perform(), which refuses it once the
// line is no longer what was typed, or when "&&" or "||" skip it; the scan,
// the parse and the arithmetic go on regardless, with all their messages.
#include "lang/parser.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/io.hpp"
#include "common/messages.hpp"
#include "common/redirect.hpp"
#include "common/stage.hpp"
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

// What a command is besides the tokens that name it: `cd /`, `cd` alone and
// `set NAME = VALUE`.
constexpr int kCdRoot = -2;
constexpr int kCdHome = -3;
constexpr int kAssign = -4;

constexpr bool startsArg(int token) { return token == WORD || token == '{'; }

constexpr bool joinsList(int token) {
  return token == ';' || token == '&' || token == ANDAND || token == OROR;
}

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

struct PendingRedirect {
  Redirect made;  // its target is filled in when the command runs
  std::string target;
  std::string op;  // as typed, for the job's text
};

// One command of a pipeline, as far as the parse has got with it.
struct Command {
  int kind = 0;   // the built-in's token, or a kind above; WORD: a program; 0: none
  int first = 0;  // its arguments: `count` slots of args from `first`
  int count = 0;
  // The operand of cd, unset and setenv is yytext until the command has to
  // wait for a token more; then it is copied here.
  bool copied = false;
  std::string operand;
  bool ran = false;  // it ran at its last token
  std::vector<PendingRedirect> redirects;

  const char* operandText() const { return copied ? operand.c_str() : yytext.c_str(); }
  bool empty() const { return kind == 0 && redirects.empty(); }
};

// The redirections of `c` as the launch takes them, pointing into `c`.
std::vector<Redirect> redirectsOf(const Command& c) {
  std::vector<Redirect> list;
  list.reserve(c.redirects.size());
  for (const PendingRedirect& r : c.redirects) {
    Redirect made = r.made;
    made.target = r.target.c_str();
    list.push_back(made);
  }
  return list;
}

// The built-in's action, in the shell or in a child of a pipeline.
void runBuiltin(const Command& c) {
  switch (c.kind) {
    case EXIT: doexit(); break;
    case PWD: dopwd(); break;
    case CD: docd(c.operandText()); break;
    case kCdRoot: docd("/"); break;
    case kCdHome: {
      // Without HOME the target is empty: a directory that cannot be entered.
      const char* home = std::getenv("HOME");
      docd(home ? home : "");
      break;
    }
    case CDUP: docd(".."); break;
    case ECHO: doecho(c.first, c.count); break;
    case SET: printv(); break;
    case kAssign:
      setvar(args[static_cast<std::size_t>(c.first)], args[static_cast<std::size_t>(c.first) + 1]);
      break;
    case UNSET: unsetvar(c.operandText()); break;
    case GETENV: printenv(); break;
    case SETENV: exportvar(c.operandText()); break;
    default: break;
  }
}

// The command as the job shows it: its words after substitution and its
// redirections.
void describe(const Command& c, std::string& text) {
  const auto add = [&](std::string_view w) {
    if (!text.empty() && text.back() != ' ') text += ' ';
    text += w;
  };
  const auto words = [&] {
    for (int i = c.first; i < c.first + c.count; ++i) add(args[static_cast<std::size_t>(i)]);
  };
  switch (c.kind) {
    case WORD: words(); break;
    case kCdRoot: add("cd /"); break;
    case kCdHome: add("cd"); break;
    case kAssign:
      add("set");
      add(args[static_cast<std::size_t>(c.first)]);
      add("=");
      add(args[static_cast<std::size_t>(c.first) + 1]);
      break;
    case 0: break;
    default:
      add(builtinName(c.kind));
      if (c.kind == ECHO) words();
      else if (c.kind == CD || c.kind == UNSET || c.kind == SETENV) add(c.operandText());
      break;
  }
  for (const PendingRedirect& r : c.redirects) {
    add(r.op);
    if (r.made.kind == RedirectKind::copy) text += r.target;
    else add(r.target);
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

  // Whether a command's action may run: not when the line has lost
  // something, an argument that could not be copied or a character the
  // scanner reported as unknown and skipped (`rm ~/x` without its "~"
  // removes /x), and not when "&&" or "||" skip it. A command that ran
  // before that stands.
  bool refused() const { return lost_ || lineState.unknownSeen || skipped_; }
  template <typename Action>
  void perform(Action action) {
    if (!refused()) action();
  }

  bool list();
  bool pipeline(bool& empty);
  bool endStage();
  void run(bool background);
  void runAlone(bool background);
  void runBuiltinHere(const Command& c);
  void launchAlone(bool background);
  void runStages(bool background);
  void noteLaunch(const Launched& child, bool background, unsigned long before);
  void overflow();

  bool command();
  bool ready();
  bool cd();
  bool set();
  bool external();
  bool wordCommand(int kind);
  bool arglist();
  bool redirections();
  bool redirection();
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
  // The pipeline at hand is skipped by "&&" or "||".
  bool skipped_ = false;
  // Whether the last pipeline that ran succeeded: a program or pipeline
  // whose `status` is 0, a built-in that wrote no diagnostic.
  bool succeeded_ = true;
  Command cur_;                  // the command being read
  std::vector<Command> stages_;  // the commands before it in its pipeline
};

int Parser::parse() {
  list();
  return result_;
}

// line: list
// list: pipeline | list ';' pipeline | list '&' pipeline
//     | list ANDAND pipeline | list OROR pipeline | list ';' | list '&'
// Each pipeline has run when the operator after it is read; the next one
// is read after that.
bool Parser::list() {
  bool needed = false;  // an operator that must be followed by a pipeline
  for (;;) {
    bool empty = false;
    if (!pipeline(empty)) return false;
    if (empty && needed) return syntaxError();
    const int op = next();
    if (op == ENDLINE) return true;
    if (empty || !joinsList(op)) return syntaxError();
    shift();
    lineState.releaseArgs();
    if ((op == ';' || op == '&') && next() == ENDLINE) return true;
    skipped_ = op == ANDAND ? !succeeded_ : op == OROR && succeeded_;
    needed = true;
  }
}

// pipeline: command | pipeline '|' command
// `empty`: no command at all, the lookahead being what stands there.
bool Parser::pipeline(bool& empty) {
  stages_.clear();
  for (;;) {
    if (!command()) return false;
    if (cur_.ran) return true;
    if (cur_.empty()) {
      if (!stages_.empty()) return syntaxError();
      empty = true;
      return true;
    }
    if (next() != '|') break;
    shift();
    if (!endStage()) return false;
  }
  run(next() == '&');
  return true;
}

// A command of a pipeline is followed by another: its arguments end with the
// null the program takes, and the next one's begin after it.
bool Parser::endStage() {
  if (argn >= kArgSlots - 1) overflow();
  else args[static_cast<std::size_t>(argn++)] = nullptr;
  stages_.push_back(std::move(cur_));
  return true;
}

void Parser::overflow() {
  if (!lost_) msg::say(io::err, msg::kTooManyWords);
  lost_ = true;
}

void Parser::run(bool background) {
  if (stages_.empty()) runAlone(background);
  else runStages(background);
}

// A command alone: a built-in in the shell (a trailing "&" changes nothing
// for it), a program through the launch, as a command always ran; one with
// redirections through the launch of pipelines.
void Parser::runAlone(bool background) {
  if (cur_.kind == WORD) {
    args[static_cast<std::size_t>(cur_.first) + static_cast<std::size_t>(cur_.count)] = nullptr;
    if (cur_.redirects.empty()) launchAlone(background);
    else runStages(background);
    return;
  }
  perform([this] { runBuiltinHere(cur_); });
}

// Puts the shell's descriptors back however the built-in ends: a shortage
// that abandons the line must not leave the shell writing into a file.
struct Restored {
  explicit Restored(bool needed) : needed(needed) {}
  Restored(const Restored&) = delete;
  Restored& operator=(const Restored&) = delete;
  ~Restored() {
    if (needed) effects.restore();
  }
  const bool needed;
};

void Parser::runBuiltinHere(const Command& c) {
  const unsigned long before = io::diagnostics;
  bool made = true;
  const std::vector<Redirect> redirects = redirectsOf(c);
  const Restored restored{!redirects.empty()};
  if (restored.needed) made = effects.redirect(redirects);
  if (made) runBuiltin(c);
  succeeded_ = made && io::diagnostics == before;
}

void Parser::launchAlone(bool background) {
  perform([this, background] {
    fone = background ? 1 : 0;
    const unsigned long before = io::diagnostics;
    char* const* argv = &args[static_cast<std::size_t>(cur_.first)];
    noteLaunch(effects.launch(argv[0], argv, environ, background), background, before);
  });
}

void Parser::noteLaunch(const Launched& child, bool background, unsigned long before) {
  // No child: a job command, or a launch that failed and said so.
  if (child.pid < 0) succeeded_ = io::diagnostics == before;
  else succeeded_ = background || child.stopped || findvar("status") == "0";
}

// The pipeline, each command in a child of its own, as one job.
void Parser::runStages(bool background) {
  if (refused()) return;
  args[static_cast<std::size_t>(argn)] = nullptr;
  stages_.push_back(std::move(cur_));
  cur_ = Command{};
  std::vector<std::vector<Redirect>> redirects;
  std::vector<Stage> stages;
  std::string text;
  redirects.reserve(stages_.size());
  stages.reserve(stages_.size());
  for (const Command& c : stages_) {
    if (!text.empty()) text += " | ";
    describe(c, text);
    redirects.push_back(redirectsOf(c));
    Stage stage;
    stage.redirects = redirects.back();
    if (c.kind == WORD) {
      stage.argv = &args[static_cast<std::size_t>(c.first)];
    } else {
      stage.builtin = [&c] {
        const unsigned long before = io::diagnostics;
        // `exit` ends the child alone, as the end of its command.
        if (c.kind != EXIT) runBuiltin(c);
        return io::diagnostics == before ? 0 : 1;
      };
    }
    stages.push_back(std::move(stage));
  }
  const unsigned long before = io::diagnostics;
  noteLaunch(effects.pipeline(stages, text, environ, background), background, before);
}

// command: redirections simple
// simple: EXIT | PWD | CD | CD '/' | CDUP | CD WORD | ECHO arglist
//       | arg arglist | SET | SET arg '=' arg | UNSET WORD | GETENV
//       | SETENV WORD | (empty)
// Redirections may stand before a command, among an arglist and after any
// command; each command below reads them.
bool Parser::command() {
  cur_ = Command{};
  cur_.first = argn;
  if (!redirections()) return false;
  switch (next()) {
    case EXIT:
    case PWD:
    case CDUP:
    case GETENV:
      cur_.kind = next();
      shift();
      return ready();
    case CD: shift(); return cd();
    case ECHO:
      shift();
      cur_.kind = ECHO;
      if (!arglist()) return false;
      cur_.count = argn - cur_.first;
      return true;
    case SET: shift(); return set();
    case UNSET:
    case SETENV: return wordCommand(next());
    case WORD:
    case '{': return external();
    default:
      // No command; the token read stays the lookahead.
      return true;
  }
}

// A command whose rule is complete at its last token runs at once, as it
// always did, unless an operator may follow: then its redirections, a "|"
// or a "&" decide how it runs, and it waits for the token after it.
bool Parser::ready() {
  if (stages_.empty() && cur_.redirects.empty() && !scan_.operatorAhead()) {
    cur_.ran = true;
    perform([this] { runBuiltinHere(cur_); });
    return true;
  }
  if (cur_.kind == CD || cur_.kind == UNSET || cur_.kind == SETENV) {
    cur_.operand = yytext;
    cur_.copied = true;
  }
  return redirections();
}

// CD | CD '/' | CD WORD
// `cd` alone can still go on with a WORD or "/": it needs the next token.
bool Parser::cd() {
  if (next() == WORD || next() == '/') {
    cur_.kind = next() == WORD ? CD : kCdRoot;
    shift();
    return ready();
  }
  cur_.kind = kCdHome;
  return redirections();
}

// SET | SET arg '=' arg
bool Parser::set() {
  if (!startsArg(next())) {
    cur_.kind = SET;
    return redirections();
  }
  if (!arg() || !expect('=')) return false;
  if (!startsArg(next())) return syntaxError();
  if (!arg()) return false;
  cur_.kind = kAssign;
  return ready();
}

// arg arglist
bool Parser::external() {
  cur_.kind = WORD;
  if (!arg() || !arglist()) return false;
  cur_.count = argn - cur_.first;
  return true;
}

// UNSET WORD | SETENV WORD
// The word is read up to a NUL, as every other action reads its text.
bool Parser::wordCommand(int kind) {
  shift();
  if (next() != WORD) return syntaxError();
  shift();
  cur_.kind = kind;
  return ready();
}

// arglist: arg arglist | redirection arglist | (empty)
bool Parser::arglist() {
  for (;;) {
    if (startsArg(next())) {
      if (!arg()) return false;
    } else if (next() == REDIRECT) {
      if (!redirection()) return false;
    } else {
      return true;
    }
  }
}

// redirections: redirection redirections | (empty)
bool Parser::redirections() {
  while (next() == REDIRECT)
    if (!redirection()) return false;
  return true;
}

// redirection: REDIRECT WORD | REDIRECT calc   (a file)
//            | REDIRECT WORD                   (">&", "<&": one digit)
bool Parser::redirection() {
  PendingRedirect r;
  r.op = yytext;
  const std::string_view op = r.op;
  const bool named = op[0] >= '0' && op[0] <= '9';
  const char dir = op[named ? 1 : 0];
  r.made.fd = named ? op[0] - '0' : dir == '<' ? 0 : 1;
  r.made.kind = op.ends_with('&')    ? RedirectKind::copy
                : op.ends_with(">>") ? RedirectKind::append
                : dir == '<'         ? RedirectKind::read
                                     : RedirectKind::write;
  shift();
  if (r.made.kind == RedirectKind::copy) {
    if (next() != WORD) return syntaxError();
    shift();
    if (yytext.size() != 1 || yytext[0] < '0' || yytext[0] > '9') return syntaxError();
    r.target = yytext;
  } else if (next() == WORD) {
    shift();
    r.target = yytext;
  } else if (next() == '{') {
    shift();
    if (!expr(1) || !expect('}')) return false;
    r.target = result();
  } else {
    return syntaxError();
  }
  cur_.redirects.push_back(std::move(r));
  return true;
}

// arg: WORD | calc
// The lookahead begins an argument.
bool Parser::arg() {
  // A pipeline's commands share the vector: one that would lose an argument
  // to the bound must not run without it.
  if (argn >= kArgSlots - 1 && !stages_.empty()) overflow();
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
