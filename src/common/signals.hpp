// Every signal the shell does something with, in one table: what the shell
// does with it at the prompt (while a line is edited or a built-in runs),
// what it does while a program runs in the foreground, and what a program
// starts with. A signal that is not in the table is left as the shell
// received it from its parent, by the shell and by every program.
//
// The session, the editor, the launch and the job commands make the table
// true at their moments, with the sets below; nobody else sets a disposition
// or holds a signal of the table.
#pragma once

#include <signal.h>

namespace mavok::sig {

// What the shell does with a signal.
enum class Shell : unsigned char {
  received,  // as its parent gave it
  ignored,
  held,          // in the mask; the disposition as received
  heldIgnored,   // in the mask, and ignored
  caught,        // a handler of the shell's, unless the shell received it ignored
  caughtAtKeys,  // caught, and held but while the editor waits for a key
  caughtLater,   // caught, and held until the foreground wait is over
  passedOn,      // one that reaches the shell before the program has the
                 // terminal was meant for the program, and goes to it
};

// What a program starts with. A handler of the shell's never survives the
// execute call; "received" is the shell's parent's disposition, default or
// ignored.
enum class Program : unsigned char { received, defaulted, ignored };

// Who installs the handler of a caught signal.
enum class Handler : unsigned char {
  none,
  reaper,  // the job module: collects the children that ended, stopped or continued
  fatal,   // the editor: gives the terminal back, then dies of the signal
  resume,  // the editor: repaints the line after the shell was continued
  resize,  // the editor: repaints the line at the window's new width
};

struct Rule {
  int signal;
  Shell atPrompt;
  Shell whileRunning;
  Program program;
  Handler handler;
  // Of the handler: SA_RESTART lets the key read and the wait resume, and no
  // write of output is cut short; SA_RESETHAND makes a fatal one a one-shot.
  unsigned flags;
};

inline constexpr Rule kRules[] = {
    // The interrupt and quit keys never end the shell; the quit key would
    // also dump its core and leave the terminal without echo. They end the
    // program, unless the shell's parent gave them ignored.
    {SIGINT, Shell::ignored, Shell::ignored, Program::received, Handler::none, 0},
    {SIGQUIT, Shell::ignored, Shell::ignored, Program::received, Handler::none, 0},
    // Held, so that the shell can take the terminal back while another group
    // has it; ignored from the first launch on. A program gets it as the
    // shell did, and out of the mask unless the shell's parent put it there:
    // a background program that writes to the terminal while a line is
    // edited, or changes its modes, stops instead of writing over the line.
    {SIGTTOU, Shell::held, Shell::heldIgnored, Program::received, Handler::none, 0},
    // A background program that reads the terminal stops, and so does the
    // shell when its parent's job control runs it in the background.
    {SIGTTIN, Shell::received, Shell::received, Program::received, Handler::none, 0},
    // Held while the foreground program runs, so that only the wait collects it.
    // Caught whatever the parent gave, so that every child is waited for.
    {SIGCHLD, Shell::caught, Shell::caughtLater, Program::defaulted, Handler::reaper, SA_RESTART},
    {SIGHUP, Shell::caught, Shell::caught, Program::received, Handler::fatal, SA_RESETHAND},
    {SIGTERM, Shell::caught, Shell::caught, Program::received, Handler::fatal, SA_RESETHAND},
    {SIGPIPE, Shell::caught, Shell::caught, Program::received, Handler::fatal, SA_RESETHAND},
    // Let in at the key wait only: one that comes just before it ends it at
    // once instead of leaving the line unpainted until the next key.
    {SIGCONT, Shell::caughtAtKeys, Shell::caught, Program::received, Handler::resume, SA_RESTART},
    // Likewise; a size that changes while a program runs is read as the next
    // line begins.
    {SIGWINCH, Shell::caughtAtKeys, Shell::caught, Program::defaulted, Handler::resize, SA_RESTART},
    // At the prompt the suspend key stops the shell, as its parent's job
    // control expects.
    {SIGTSTP, Shell::received, Shell::passedOn, Program::received, Handler::none, 0},
};

namespace detail {

// What the shell has made of the table so far. Written by the main flow
// only, read by the launch's child.
struct State {
  sigset_t startMask;        // the mask the shell was started with
  sigset_t seen;             // signals whose received disposition is known
  sigset_t receivedIgnored;  // of those, the ones the parent gave ignored
  sigset_t ignored;          // ignored by the shell now
  sigset_t caught;           // with a handler of the shell's now
};
inline constinit State state{};

inline void note(int s) {
  if (sigismember(&state.seen, s) == 1) return;
  struct sigaction now {};
  if (::sigaction(s, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) {
    sigaddset(&state.receivedIgnored, s);
    sigaddset(&state.ignored, s);
  }
  sigaddset(&state.seen, s);
}

inline void ignore(int s) {
  note(s);
  ::signal(s, SIG_IGN);
  sigaddset(&state.ignored, s);
}

template <typename Pick>
sigset_t setOf(Pick pick) {
  sigset_t set;
  sigemptyset(&set);
  for (const Rule& r : kRules)
    if (pick(r)) sigaddset(&set, r.signal);
  return set;
}

}  // namespace detail

// Installs `handler` for `s` with `flags`, every other signal held while it
// runs. Tests may catch a signal of their own with it.
inline void catchSignal(int s, void (*handler)(int), unsigned flags) {
  detail::note(s);
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigfillset(&sa.sa_mask);
  sa.sa_flags = static_cast<int>(flags);
  ::sigaction(s, &sa, nullptr);
  sigaddset(&detail::state.caught, s);
  sigdelset(&detail::state.ignored, s);
}

// Gives `s` back the disposition the shell received, as a test does after
// catchSignal.
inline void letGo(int s) {
  detail::note(s);
  const bool ign = sigismember(&detail::state.receivedIgnored, s) == 1;
  ::signal(s, ign ? SIG_IGN : SIG_DFL);
  sigdelset(&detail::state.caught, s);
  if (ign) sigaddset(&detail::state.ignored, s);
  else sigdelset(&detail::state.ignored, s);
}

// At start-up: the ignored and held signals of the prompt. The rest of the
// inherited mask stays in force.
inline void startShell() {
  for (const Rule& r : kRules) detail::note(r.signal);
  for (const Rule& r : kRules)
    if (r.atPrompt == Shell::ignored) detail::ignore(r.signal);
  const sigset_t held = detail::setOf([](const Rule& r) { return r.atPrompt == Shell::held; });
  ::sigprocmask(SIG_BLOCK, &held, &detail::state.startMask);
}

// At start-up without the terminal: the shell is one more program of its
// caller's job. It ignores and holds nothing of the table, so the interrupt
// and quit keys end it as they end the program it runs; what the signals
// were received as is noted, for its programs.
inline void startScript() {
  for (const Rule& r : kRules) detail::note(r.signal);
  ::sigprocmask(SIG_BLOCK, nullptr, &detail::state.startMask);
}

// Installs `handler` for every signal the table gives it. One that programs
// get as received and that the shell received ignored stays ignored, for the
// shell too.
inline void catchFor(Handler who, void (*handler)(int)) {
  for (const Rule& r : kRules) {
    if (r.handler != who) continue;
    detail::note(r.signal);
    if (r.program != Program::received ||
        sigismember(&detail::state.receivedIgnored, r.signal) != 1)
      catchSignal(r.signal, handler, r.flags);
  }
}

// At each launch: the dispositions of a running program that the prompt
// does not have.
inline void enterLaunch() {
  for (const Rule& r : kRules)
    if (r.whileRunning == Shell::heldIgnored && sigismember(&detail::state.ignored, r.signal) != 1)
      detail::ignore(r.signal);
}

// The signals held at the prompt but let in at the key wait.
inline sigset_t heldButAtKeys() {
  return detail::setOf([](const Rule& r) { return r.atPrompt == Shell::caughtAtKeys; });
}
// The signals held until the foreground wait is over.
inline sigset_t heldUntilWaited() {
  return detail::setOf([](const Rule& r) { return r.whileRunning == Shell::caughtLater; });
}
// The signals that go on to the program when they reach the shell during
// the hand-over.
inline sigset_t passedOn() {
  return detail::setOf([](const Rule& r) { return r.whileRunning == Shell::passedOn; });
}

// The mask a program starts with, from `before`, the mask of the shell's
// main flow outside the launch: a signal the shell holds for itself at the
// prompt as the shell was started with it, every other one as in `before`.
// Plain bit work, async-signal-safe.
inline sigset_t programMask(const sigset_t& before) noexcept {
  sigset_t mask = before;
  for (const Rule& r : kRules) {
    if (r.atPrompt != Shell::held) continue;
    if (sigismember(&detail::state.startMask, r.signal) == 1) sigaddset(&mask, r.signal);
    else sigdelset(&mask, r.signal);
  }
  return mask;
}

// In the launch's child, with every signal held: every signal as a program
// starts with it. Async-signal-safe.
inline void programStart() noexcept {
  const detail::State& st = detail::state;
  struct sigaction sa {};
  for (int s = 1; s < NSIG; ++s) {
    bool ignore = sigismember(&st.receivedIgnored, s) == 1;
    for (const Rule& r : kRules)
      if (r.signal == s && r.program != Program::received) ignore = r.program == Program::ignored;
    if (sigismember(&st.caught, s) != 1 && ignore == (sigismember(&st.ignored, s) == 1)) continue;
    sa.sa_handler = ignore ? SIG_IGN : SIG_DFL;
    ::sigaction(s, &sa, nullptr);
  }
}

}  // namespace mavok::sig
