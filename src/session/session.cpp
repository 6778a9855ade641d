#include "session/session.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/messages.hpp"
#include "common/redirect.hpp"
#include "common/signals.hpp"
#include "common/terminal.hpp"
#include "common/unique_fd.hpp"
#include "editor/editor.hpp"
#include "exec/children.hpp"
#include "exec/exec.hpp"
#include "exec/jobcontrol.hpp"
#include "exec/pipeline.hpp"
#include "lang/builtins.hpp"
#include "lang/effects.hpp"
#include "lang/line.hpp"
#include "lang/runline.hpp"
#include "session/invocation.hpp"
#include "session/lines.hpp"
#include "session/memory.hpp"
#include "session/names.hpp"
#include "vars/vars.hpp"

namespace mavok {

namespace {

void nothing() {}

// A program gets the terminal and the mask as the user had them, not as the
// lines are edited; without the editor there is nothing to give back.
jobs::Editor editorHooks() {
  if (jobControl) return {leaveterminal, foregroundran};
  return {nothing, nothing};
}

void leaveEditor(bool background) {
  const jobs::Editor editor = editorHooks();
  editor.leaveTerminal();
  if (!background) editor.foregroundRan();
}

// The job commands come before the search.
Launched launch(const char* name, char* const* argv, char* const* envp, bool background) {
  if (jobs::isCommand(name)) {
    jobs::command(argv, editorHooks());
    return {};
  }
  leaveEditor(background);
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
    if (redirects.apply(stages[0].redirects)) jobs::command(stages[0].argv, editorHooks());
    return {};
  }
  std::vector<Stage> own(stages.begin(), stages.end());
  for (Stage& stage : own) {
    if (!stage.argv || !jobs::isCommand(stage.argv[0])) continue;
    stage.builtin = [argv = stage.argv] {
      jobs::command(argv, {nothing, nothing});
      return 0;
    };
    stage.argv = nullptr;
  }
  leaveEditor(background);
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

// Room for a user's entry of the user database (name, password, gecos, home
// and shell), as the C library's own first buffer has.
constexpr std::size_t kPasswdText = 1024;

void startup() {
  // Into a buffer of its own, not the one the C library would keep on the
  // heap for as long as the shell lives; an entry too long for it is asked
  // for as before.
  struct passwd entry {};
  struct passwd* found = nullptr;
  char text[kPasswdText];
  const uid_t uid = ::getuid();
  const bool read = ::getpwuid_r(uid, &entry, text, sizeof text, &found) == 0;
  const Identity id = identity(read ? found : ::getpwuid(uid));
  ::setenv("USER", id.user.c_str(), 1);
  ::setenv("HOME", id.home.c_str(), 1);
  startpwd();
  initvars(id.home);

  if (jobControl) sig::startShell();
  else sig::startScript();
  sig::catchFor(sig::Handler::reaper, sigCHILD);

  effects.launch = launch;
  effects.pipeline = pipeline;
  effects.mayEnd = jobs::mayEnd;
  if (!jobControl) return;
  lineHooks = {jobs::beforePrompt, jobs::mayEnd};
  // Tab reads nothing before it is first pressed.
  static ShellNames names;
  completewith(names);
}

void arguments(std::string_view name, const char* const* args, int count) {
  setvar("0", name);
  for (int i = 0; i < count; ++i) setvar(std::to_string(i + 1), args[i]);
  setvar("argc", std::to_string(count));
}

int endStatus() {
  const std::string_view value = findvar("status");
  int status = 0;
  std::from_chars(value.data(), value.data() + value.size(), status);
  return status;
}

int session(const Invocation& how) {
  UniqueFd file;
  std::optional<TextLines> text;
  switch (how.from) {
    case Invocation::kString: text.emplace(how.text); break;
    case Invocation::kFile: {
      const std::string path(how.text);
      file.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
      struct stat st {};
      int error = file.get() < 0 ? errno : 0;
      if (!error && ::fstat(file.get(), &st) == 0 && S_ISDIR(st.st_mode)) error = EISDIR;
      if (error) {
        msg::sayBecause(io::err, msg::kCannotOpen, how.text, std::strerror(error));
        return kCannotOpenStatus;
      }
      text.emplace(file.get(), TextLines::kFile);
      break;
    }
    case Invocation::kStandardInput:
      // Asked of the descriptor first: what is no character device is no
      // terminal, and is not asked for its attributes.
      if (struct stat st{};
          ::fstat(STDIN_FILENO, &st) == 0 && S_ISCHR(st.st_mode) && ::isatty(STDIN_FILENO))
        break;
      text.emplace(STDIN_FILENO, TextLines::kShared);
      break;
  }
  if (!text) {
    startup();
    EditorLines editor;
    return commandloop(editor, how.name);
  }
  jobControl = false;
  startup();
  arguments(how.name.empty() ? "mavok" : how.name, how.args, how.argCount);
  return commandloop(*text, how.name);
}

}  // namespace mavok
