#include "exec/search.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/unique_fd.hpp"

extern char** environ;

namespace mavok {

ExecHooks execHooks{::execve, ::sleep};

namespace {

// getenv is not async-signal-safe; the environment itself can be read.
const char* searchList() {
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, "PATH=", 5) == 0) return *e + 5;
  return nullptr;
}

// 1 for a byte, 0 at the end of the file, -1 on a read error.
int readByte(int fd, char& c) {
  for (;;) {
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    return n < 0 ? -1 : static_cast<int>(n);
  }
}

char shellscript[] = "Shellscript";

}  // namespace

const char* nextpath(const char* pos, const char* name, Candidate& out) {
  const char* end = std::strchr(pos, ':');
  if (!end) end = pos + std::strlen(pos);
  const std::size_t element = static_cast<std::size_t>(end - pos);
  const std::size_t nameLen = std::strlen(name);

  out.tooLong = !fitsCandidate({pos, element}, {name, nameLen}, element ? 1 : 0);
  if (out.tooLong) {
    out.text[0] = '\0';
  } else {
    char* p = out.text;
    if (element) {
      std::memcpy(p, pos, element);
      p += element;
      *p++ = '/';
    }
    std::memcpy(p, name, nameLen + 1);
  }
  return *end == ':' ? end + 1 : nullptr;
}

void beginSearch(Search& s, const char* name) {
  const char* list = searchList();
  if (!list) list = kDefaultSearchList.data();
  if (std::strchr(name, '/')) list = "";
  s.next = nextpath(list, name, s.candidate);
  s.delay = 1;
  s.denied = false;
  s.stop = Search::Stop::none;
  s.error = 0;
}

void tryEach(Search& s, const char* name, char* const* argv, char* const* envp) {
  for (;;) {
    int e = ENAMETOOLONG;
    if (!s.candidate.tooLong) {
      execHooks.exec(s.candidate.text, argv, envp);
      e = errno;
      if (e == E2BIG || e == ENOMEM) {
        s.stop = Search::Stop::failed;
        s.error = e;
        return;
      }
      if (e == ENOEXEC || e == ETXTBSY) {
        s.stop = e == ENOEXEC ? Search::Stop::noFormat : Search::Stop::busy;
        return;
      }
      if (e == EACCES) s.denied = true;
    }
    if (!s.next) {
      s.stop = Search::Stop::failed;
      s.error = s.denied ? EACCES : e;
      return;
    }
    s.next = nextpath(s.next, name, s.candidate);
  }
}

int finishSearch(Search& s, const char* name, char* const* argv, char* const* envp) {
  for (;;) {
    switch (s.stop) {
      case Search::Stop::noFormat: scriptExec(s.candidate.text, argv, envp); return 1;
      case Search::Stop::busy:
        if (++s.delay > 5) {
          errno = ETXTBSY;
          return -1;
        }
        execHooks.sleep(static_cast<unsigned>(s.delay));
        tryEach(s, name, argv, envp);
        break;
      case Search::Stop::none: tryEach(s, name, argv, envp); break;
      case Search::Stop::failed: errno = s.error; return -1;
    }
  }
}

void scriptExec(const char* path, char* const* argv, char* const* envp) {
  UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
  if (!fd) return;

  char c;
  if (readByte(fd.get(), c) != 1 || c != '#' || readByte(fd.get(), c) != 1 || c != '!') {
    errno = ENOEXEC;
    return;
  }
  char line[kInterpreterMax + 1];
  int n = 0, got = 1;
  while (n < kInterpreterMax && (got = readByte(fd.get(), line[n])) == 1)
    if (line[n++] == '\n') break;
  // Nothing follows "#!", or the line cannot be read: no interpreter is
  // named, so the file is no script rather than one naming the empty path.
  if (n == 0 || got < 0) {
    errno = ENOEXEC;
    return;
  }
  if (line[n - 1] == '\n') {
    --n;
  } else if (n == kInterpreterMax) {
    // The buffer is full and no newline came: only the end of the file or a
    // newline right here shows that the path is whole. Anything else would
    // execute a cut name, a program the script never named.
    const int more = readByte(fd.get(), c);
    if (more != 0 && !(more == 1 && c == '\n')) {
      errno = ENOEXEC;
      return;
    }
  }
  line[n] = '\0';
  fd.reset();

  char* vector[kScriptArgs];
  int k = 0;
  vector[k++] = shellscript;
  vector[k++] = const_cast<char*>(path);
  for (int i = 1; argv[0] && argv[i] && k < kScriptArgs - 1; ++i) vector[k++] = argv[i];
  vector[k] = nullptr;
  execHooks.exec(line, vector, envp);
}

}  // namespace mavok
