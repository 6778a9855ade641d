/*
 * Runs a shell in a pseudo-terminal for a test, types into it and hands back what it wrote. The
 * shell's output only piles up in the Pty; mark_ is an offset into it that says how far the test
 * has read, and readUntil, drain and run return the bytes from there on and move it. Trouble is
 * reported with ADD_FAILURE, which does not stop the test, so callers still get a value back.
 * Standard error has no such mark.
 */
#include "support/pty_shell.hpp"

#include <termios.h>

#include <iostream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "support/escape.hpp"

namespace mavok::test {

namespace {

// Failed assertions of the running test so far.
int failures() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Outside a running test there is no result to count from.
  if (!info) return 0;
  const ::testing::TestResult* r = info->result();
  int n = 0;
  for (int i = 0; i < r->total_part_count(); ++i) n += r->GetTestPartResult(i).failed();
  return n;
}

}  // namespace

// The count is taken before the shell starts, so that the destructor can tell failures made during
// its life from earlier ones.
PtyShell::PtyShell(ShellSetup setup) : failuresBefore_(failures()) {
  std::map<std::string, std::string> env;
  if (setup.defaultEnv) {
    std::string home = tmp_.mkdir("home");
    env = {{"HOME", home}, {"PATH", "/usr/bin:/bin"}, {"TERM", "xterm"}};
  }
  // Entries of the setup replace defaults of the same name and leave the others: TERM=dumb still
  // keeps HOME and PATH.
  for (auto& [k, v] : setup.env) env[k] = v;
  PtySpawn spawn{.argv = {setup.program.empty() ? std::string(MAVOK_BINARY) : setup.program},
                 .env = {},
                 .cwd = setup.cwd.empty() ? tmp_.path() : setup.cwd,
                 .mapOutput = false,
                 .splitStderr = setup.splitStderr,
                 .inChild = std::move(setup.inChild)};
  spawn.argv.insert(spawn.argv.end(), setup.args.begin(), setup.args.end());
  for (auto& [k, v] : env) spawn.env.push_back(k + "=" + v);
  pty_ = std::make_unique<Pty>(spawn);
  // Built from *pty_, so the Pty must exist first; declared after it, the runner is also destroyed
  // first.
  lines_ = std::make_unique<LineRunner>(*pty_);
}

PtyShell::~PtyShell() {
  if (failures() > failuresBefore_) showOutput();
}

void PtyShell::showOutput() const {
  constexpr std::size_t kAround = 2000;
  const std::string& out = output();
  // The offsets are unsigned, so the subtraction must not go below zero: a mark at 2500 shows from
  // 500, one at 1500 from 0.
  const std::size_t from = mark_ > kAround ? mark_ - kAround : 0;
  std::cout << "The shell (pid " << pid() << ") wrote"
            << (from > 0 ? " (the last " + std::to_string(kAround) + " bytes)" : std::string())
            << " before the read mark:\n  "
            << ::testing::PrintToString(out.substr(from, mark_ - from)) << "\nand after it:\n  "
            << ::testing::PrintToString(out.substr(mark_, kAround)) << "\n";
  if (pty_->hasErr() || !pty_->err().empty())
    std::cout << "Its standard error so far:\n  " << ::testing::PrintToString(pty_->err()) << "\n";
  std::cout << std::flush;
}

std::string PtyShell::readUntil(std::string_view needle, int timeoutMs) {
  // A reference, not a copy: the bytes read below must show up in it.
  const std::string& out = output();
  if (!pty_->readUntil(
          [&](std::string_view o) { return o.find(needle, mark_) != std::string_view::npos; },
          in(timeoutMs))) {
    ADD_FAILURE() << "waited for \"" << escaped(needle) << "\"; the shell wrote after the mark: \""
                  << escaped(std::string_view(out).substr(mark_)) << "\"";
    // After a timeout all that came counts as read, so the next wait starts behind it.
    std::string got = out.substr(mark_);
    mark_ = out.size();
    return got;
  }
  // The same search as in the predicate, so it finds the needle. With the mark at 10 and three
  // bytes found at 25, end is 28: 18 bytes are returned, and later ones stay for the next call.
  const std::size_t end = out.find(needle, mark_) + needle.size();
  std::string got = out.substr(mark_, end - mark_);
  mark_ = end;
  return got;
}

std::string PtyShell::drain(int ms) {
  // One deadline for the whole loop: output that keeps trickling in does not extend it.
  const auto deadline = in(ms);
  while (Clock::now() < deadline && pty_->readSome(deadline)) {
  }
  std::string got = output().substr(mark_);
  mark_ = output().size();
  return got;
}

void PtyShell::type(std::string_view bytes) {
  if (!pty_->type(bytes)) ADD_FAILURE() << "could not type into the shell";
}

void PtyShell::typeKeys(std::string_view keys, int timeoutMs) {
  if (!typeKeyByKey(*pty_, keys, in(timeoutMs)))
    ADD_FAILURE() << "the shell did not read \"" << escaped(keys) << "\" key by key";
}

std::string PtyShell::run(std::string_view line, int timeoutMs) {
  const Answer a = lines_->line(line, in(timeoutMs), LineRunner::thenEnter, mark_);
  const std::string& out = output();
  if (!a.ok) {
    ADD_FAILURE() << "no prompt after \"" << escaped(line)
                  << "\"; the shell wrote after the mark: \""
                  << escaped(std::string_view(out).substr(mark_)) << "\"";
    std::string got = out.substr(mark_);
    mark_ = out.size();
    return got;
  }
  // a.end counts from the start of all output, as mark_ does, hence the subtraction.
  std::string got = out.substr(mark_, a.end - mark_);
  mark_ = a.end;
  return got;
}

std::string PtyShell::result(std::string_view line, int timeoutMs) {
  std::string all = run(line, timeoutMs);
  // Repaints hold no newline, so the editor's own "\n" at Enter is the first.
  auto nl = all.find('\n');
  std::string after = nl == std::string::npos ? all : all.substr(nl + 1);
  // Checked first because a run that timed out may return text without a prompt.
  if (after.ends_with(kPrompt)) after.resize(after.size() - kPrompt.size());
  // After a program the editor marks where its output ended before the
  // prompt: painting, no output of the line.
  const std::size_t mark = after.rfind("\x1b[7m%\x1b[27m");
  // The mark is 10 bytes long and the closing "\r\x1b[K" 4, so only blanks may stand between them,
  // whatever the terminal's width. "hi\n", the mark, 79 blanks and the close make 96 bytes; the
  // first non-blank is at 92, and "hi\n" remains.
  if (mark != std::string::npos && after.ends_with("\r\x1b[K") &&
      after.find_first_not_of(' ', mark + 10) == after.size() - 4)
    after.resize(mark);
  return after;
}

::termios PtyShell::attrs() const {
  try {
    return pty_->attrs();
  } catch (const std::runtime_error& e) {
    ADD_FAILURE() << e.what();
    return {};
  }
}

int PtyShell::waitExit(int timeoutMs) {
  const int st = pty_->waitExit(in(timeoutMs));
  if (st == -1) ADD_FAILURE() << "the shell did not end";
  return st;
}

void PtyShell::hangup() { pty_->hangup(); }

std::string PtyShell::err(int waitMs) {
  // The predicate never holds, so this collects what comes until the deadline; the result says
  // nothing and is dropped.
  pty_->readErrUntil([](std::string_view) { return false; }, in(waitMs));
  return pty_->err();
}

std::string PtyShell::errUntil(std::string_view needle, int timeoutMs) {
  // Searches standard error from its beginning, so text that an earlier call already waited for
  // matches again.
  if (!pty_->readErrUntil(
          [&](std::string_view e) { return e.find(needle) != std::string_view::npos; },
          in(timeoutMs)))
    ADD_FAILURE() << "waited for \"" << needle << "\" on standard error; got \"" << pty_->err()
                  << "\"";
  return pty_->err();
}

}  // namespace mavok::test
