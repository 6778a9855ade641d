// A program for the launch tests to start: it reports what it was given.
//
//   probe args ...     prints "argv:" and its vector joined by '|'
//   probe code N       exits with N ("exit" would be the keyword)
//   probe raise N      sends itself signal N
//   probe pause        waits until a signal ends it
//   probe info         prints its process group, the terminal's foreground
//                      group, its blocked, ignored and caught signals, its
//                      descriptors
//   probe after FILE raw   reads FILE to its end, then takes the terminal
//                          out of canonical input
//   probe after FILE read  reads FILE to its end, then reads the terminal
#include <dirent.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "code" && argc > 2) return std::atoi(argv[2]);
  if (mode == "raise" && argc > 2) {
    ::kill(::getpid(), std::atoi(argv[2]));
    return 100;
  }
  // What it does at the terminal waits for the test to let go of the gate,
  // so that it comes while the test knows what the shell is doing.
  if (mode == "after" && argc > 3) {
    if (std::FILE* gate = std::fopen(argv[2], "re")) {
      while (std::fgetc(gate) != EOF) {
      }
      std::fclose(gate);
    }
    const std::string then = argv[3];
    if (then == "raw") {
      termios t{};
      if (::tcgetattr(0, &t) != 0) return 1;
      ::cfmakeraw(&t);
      return ::tcsetattr(0, TCSANOW, &t) == 0 ? 0 : 1;
    }
    if (then == "read") {
      char c = 0;
      return ::read(0, &c, 1) < 0 ? 1 : 0;
    }
    return 2;
  }
  if (mode == "pause")
    for (;;) ::pause();
  if (mode == "info") {
    std::printf("pid=%d pgid=%d fg=%d\n", ::getpid(), ::getpgrp(), ::tcgetpgrp(0));
    {
      std::ifstream status("/proc/self/status");
      for (std::string line; std::getline(status, line);)
        if (line.rfind("SigIgn:", 0) == 0 || line.rfind("SigBlk:", 0) == 0 ||
            line.rfind("SigCgt:", 0) == 0)
          std::printf("%s\n", line.c_str());
    }
    std::string fds;
    if (DIR* d = ::opendir("/proc/self/fd")) {
      for (struct dirent* e; (e = ::readdir(d));) {
        if (e->d_name[0] == '.' || std::atoi(e->d_name) == ::dirfd(d)) continue;
        fds += fds.empty() ? "" : ",";
        fds += e->d_name;
      }
      ::closedir(d);
    }
    std::printf("fds=%s\n", fds.c_str());
    return 0;
  }
  std::string line = "argv:";
  for (int i = 0; i < argc; ++i) line += (i ? "|" : "") + std::string(argv[i]);
  std::printf("%s\n", line.c_str());
  return 0;
}
