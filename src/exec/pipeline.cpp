// The launch of a pipeline, as a map. The shell makes one child per command,
// each a copy of the shell made by fork, and between two neighbours a pipe;
// the first child leads the job's group.
//
//   shell                                  child i (one per command)
//   -----                                  -------------------------
//   flush output, hold every signal
//     |
//   for each command:
//     pipe to the next one (not after
//     the last), begin the search
//     |
//     fork ------------------------------> program's signal dispositions,
//     |                                    the first's group [foreground:
//     the child's group again; close       and the terminal], the mask from
//     the write end and the read end       before; the pipe ends on 0 and 1,
//     of the one before                    every other descriptor closed
//     |                                      |
//   background: let the signals go;        redirections, left to right;
//     prompt                                 one that fails: its message,
//   foreground: handOverAll gives the        exit 1
//     terminal and waits until every         |
//     child has ended or stopped; takes    built-in: it runs, exit 0 or 1
//     it back; `status` of the last        program: search and exec, as a
//                                          launch of one (child.cpp)
//
// The shell holds no end of any pipe once the children have theirs, so a
// reader sees the end of its input when its writer ends. Without job
// control no group is made and the terminal is not touched: every child
// stays in the shell's group.
#include "exec/pipeline.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "common/io.hpp"
#include "common/messages.hpp"
#include "common/redirect.hpp"
#include "common/terminal.hpp"
#include "exec/child.hpp"
#include "exec/children.hpp"
#include "exec/exec.hpp"
#include "exec/search.hpp"
#include "vars/vars.hpp"

namespace mavok {

namespace {

// In the child: from the copy of the shell to the command. Never returns.
[[noreturn]] void becomeStage(const Stage& stage, ChildPlan& plan) noexcept {
  setUpChild(plan);
  if (!redirectChild(stage.redirects)) ::_exit(1);
  if (!stage.argv) {
    int code = 1;
    try {
      code = stage.builtin();
    } catch (...) {
      // A built-in that ran out of memory in its own process failed.
    }
    io::flushAll();
    ::_exit(code);
  }
  runProgram(plan);
}

void closeIf(int fd) {
  if (fd >= 0) ::close(fd);
}

}  // namespace

Launched runPipeline(std::span<const Stage> stages, char* const* envp, bool background,
                     std::vector<pid_t>& members) {
  members.clear();
  members.reserve(stages.size());
  std::vector<std::optional<int>> waited(stages.size());
  sigset_t before;
  const int tty = prepareLaunch(before);

  // Without job control every stage stays in the shell's own group.
  ChildPlan at{tty, background, &before, nullptr, nullptr, envp, {}, jobControl ? 0 : shellGroup()};
  bool cut = false;
  for (std::size_t i = 0; i < stages.size(); ++i) {
    int ends[2] = {-1, -1};
    if (i + 1 < stages.size() && ::pipe2(ends, O_CLOEXEC) != 0) {
      msg::say(io::err, msg::kSystemError, std::strerror(errno));
      cut = true;
      break;
    }
    at.output = ends[1];
    at.argv = stages[i].argv;
    at.name = at.argv ? at.argv[0] : nullptr;
    at.search = {};
    if (at.name) beginSearch(at.search, at.name);
    const pid_t pid = launchHooks.fork();
    if (pid == 0) becomeStage(stages[i], at);
    closeIf(at.input);
    closeIf(ends[1]);
    at.input = ends[0];
    if (pid < 0) {
      msg::say(io::err, msg::kSystemError, std::strerror(errno));
      cut = true;
      break;
    }
    // The shell sets the group too, whichever of the two comes first: the
    // next child joins it, and the hand-over gives the terminal to it.
    if (at.group == 0) at.group = pid;
    if (jobControl) ::setpgid(pid, at.group);
    members.push_back(pid);
  }
  closeIf(at.input);

  Launched job{};
  if (members.empty()) {
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    return job;
  }
  job.pid = members.back();
  job.group = at.group;
  if (background) {
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
  } else {
    handOverAll(tty, members, at.group, before, false, std::span(waited.data(), members.size()));
    // Those that stopped stay for the job; those that ended are gone.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < members.size(); ++i) {
      const bool stopped = waited[i] && WIFSTOPPED(*waited[i]);
      job.stopped |= stopped;
      if (stopped || !waited[i]) members[kept++] = members[i];
    }
    const std::optional<int> last = waited[members.size() - 1];
    members.resize(kept);
    if (kept > 0) job.pid = members.back();
    if (cut) setvar("status", "1");
    else storeStatus(last);
  }
  job.members = members;
  return job;
}

}  // namespace mavok
