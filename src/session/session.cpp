#include "session/session.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/messages.hpp"
#include "editor/editor.hpp"
#include "exec/exec.hpp"
#include "lang/args.hpp"
#include "lang/effects.hpp"
#include "lang/parser.hpp"
#include "lang/scanner.hpp"
#include "vars/vars.hpp"

namespace mavok {

namespace {

void installReaper() {
  struct sigaction sa {};
  sa.sa_handler = sigCHILD;
  sigemptyset(&sa.sa_mask);
  // Restarted calls: the editor's key read and the launcher's wait resume.
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGCHLD, &sa, nullptr);
}

}  // namespace

void sigCHILD(int) {
  // Deliveries merge while one is pending, so one wait per delivery would
  // leave zombies: collect every child that has ended.
  const int saved = errno;
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  errno = saved;
}

Identity identity(const struct passwd* pw) {
  Identity id{"root", "/root"};
  if (pw) {
    if (pw->pw_name && *pw->pw_name) id.user = pw->pw_name;
    if (pw->pw_dir && *pw->pw_dir) id.home = pw->pw_dir;
  }
  return id;
}

void startup() {
  const Identity id = identity(::getpwuid(::getuid()));
  ::setenv("USER", id.user.c_str(), 1);
  ::setenv("HOME", id.home.c_str(), 1);
  initvars(id.home);

  sigset_t ttou;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  ::sigprocmask(SIG_BLOCK, &ttou, nullptr);
  ::signal(SIGINT, SIG_IGN);
  // The quit key would otherwise kill the shell with a core dump and leave
  // the terminal without echo.
  ::signal(SIGQUIT, SIG_IGN);
  installReaper();

  effects.launch = cmdExec;
  argn = 0;
}

void commandloop() {
  for (;;) {
    clearargs();
    int fd[2];
    if (::pipe2(fd, O_CLOEXEC) != 0 || !(yyin = ::fdopen(fd[0], "r"))) {
      std::perror(std::string(msg::kPrefix).c_str());
      std::exit(10);
    }
    const char* s = getcmd();
    // A line of at most 127 bytes fits in the empty pipe: the write completes
    // although this same thread reads the pipe afterwards.
    [[maybe_unused]] ssize_t n = ::write(fd[1], s, std::strlen(s));
    ::close(fd[1]);
    yyparse();
    std::fclose(yyin);
    yyin = nullptr;
  }
}

}  // namespace mavok
