// The signals the shell catches with handlers of its own.
//
// A started program must begin with none of them: the launch child, which
// may share the shell's memory until it executes, sets each caught signal
// back to its default before it unblocks signals. Signals the shell ignores
// or leaves alone are not in the set, so programs receive them as the shell
// did.
#pragma once

#include <signal.h>

namespace mavok::sig {

// Every signal for which catchSignal installed a handler.
inline sigset_t caught{};

// Installs `handler` for `sig` with `flags` (SA_RESTART and the like), every
// other signal held while it runs, and records `sig` as caught.
inline void catchSignal(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigfillset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaddset(&caught, sig);
  ::sigaction(sig, &sa, nullptr);
}

}  // namespace mavok::sig
