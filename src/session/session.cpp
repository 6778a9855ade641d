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
#include <vector>

#include "common/messages.hpp"
#include "common/redirect.hpp"
#include "common/signals.hpp"
#include "editor/editor.hpp"
#include "exec/children.hpp"
#include "exec/exec.hpp"
#include "exec/jobcontrol.hpp"
#include "exec/pipeline.hpp"
#include "lang/effects.hpp"
#include "lang/runline.hpp"
#include "session/memory.hpp"
#include "session/names.hpp"
#include "vars/vars.hpp"

namespace mavok {

namespace {

// A program gets the terminal and the mask as the user had them, not as the
// lines are edited. The job commands come before the search.
Launched launch(const char* name, char* const* argv, char* const* envp, bool background) {
  if (jobs::isCommand(name)) {
    jobs::command(argv, {leaveterminal, foregroundran});
    return {};
  }
  leaveterminal();
  if (!background) foregroundran();
  const Launched child = cmdExec(name, argv, envp, background);
  if (child.pid > 0) jobs::launched(child, background);
  return child;
}

// A pipeline, or a program with redirections. A job command alone reads the
// shell's own table, so it runs in the shell with its redirections; as a
// stage of a pipeline it runs in its child on the table's copy.
Launched pipeline(std::span<const Stage> stages, std::string_view text, char* const* envp,
                  bool background) {
  if (stages.size() == 1 && stages[0].argv && jobs::isCommand(stages[0].argv[0])) {
    ShellRedirects redirects;
    if (redirects.apply(stages[0].redirects))
      jobs::command(stages[0].argv, {leaveterminal, foregroundran});
    return {};
  }
  std::vector<Stage> own(stages.begin(), stages.end());
  for (Stage& stage : own) {
    if (!stage.argv || !jobs::isCommand(stage.argv[0])) continue;
    stage.builtin = [argv = stage.argv] {
      jobs::command(argv, {[] {}, [] {}});
      return 0;
    };
    stage.argv = nullptr;
  }
  leaveterminal();
  if (!background) foregroundran();
  static std::vector<pid_t> members;
  Launched job = runPipeline(own, envp, background, members);
  job.text = text;
  if (job.pid > 0) jobs::launched(job, background);
  return job;
}

}  // namespace

Identity identity(const struct passwd* pw) {
  Identity id{"root", "/root"};
  if (pw) {
    if (pw->pw_name && *pw->pw_name) id.user = pw->pw_name;
    if (pw->pw_dir && *pw->pw_dir) id.home = pw->pw_dir;
  }
  return id;
}

void standardStreams() {
  // A closed standard stream would be taken by the first descriptor the shell
  // opens: the editor would read the shell's own pipe, output would go into
  // it. In its place stands "/dev/null", where reading finds the end of input
  // and the shell leaves as at Ctrl-D. Programs do not inherit it: they get
  // the streams the shell got.
  for (int fd = 0; fd <= 2; ++fd)
    if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) ::open("/dev/null", O_RDWR | O_CLOEXEC);
  // Output leaves in one write per command and per repaint, not per line,
  // where it fits the buffer the C library makes for the stream, as large as
  // the system says a write to it should be. A static buffer of the shell's
  // own would split its small variables over three pages more.
  std::setvbuf(stdout, nullptr, _IOFBF, 0);
}

void startup() {
  const Identity id = identity(::getpwuid(::getuid()));
  ::setenv("USER", id.user.c_str(), 1);
  ::setenv("HOME", id.home.c_str(), 1);
  initvars(id.home);

  sig::startShell();
  sig::catchFor(sig::Handler::reaper, sigCHILD);

  effects.launch = launch;
  effects.pipeline = pipeline;
  effects.mayEnd = jobs::mayEnd;
  lineHooks = {jobs::beforePrompt, jobs::mayEnd};
  // Tab reads nothing before it is first pressed.
  static ShellNames names;
  completewith(names);
}

void commandloop() {
  LinePipe pipe;
  // Each command that writes sends its output when it is done; what the
  // editor painted leaves with the next prompt.
  for (;;) {
    // A line that ran short of memory gave the reserve back; the heap may
    // have room again.
    memory::rearm();
    pipe.run(getcmd());
  }
}

}  // namespace mavok
