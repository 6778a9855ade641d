// A command whose arguments could not all be copied is not run: without one
// of them it could do something other than what was typed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/messages.hpp"
#include "lang_testkit.hpp"
#include "vars/vars.hpp"

namespace {
// The copy with this number (from 1) fails; 0: none does.
int failingCopy = 0;
int copies = 0;
}  // namespace

// The argument vector's copies come from here in this program.
extern "C" char* strdup(const char* s) noexcept {
  if (++copies == failingCopy) return nullptr;
  const std::size_t n = std::strlen(s) + 1;
  auto* p = static_cast<char*>(std::malloc(n));
  if (p) std::memcpy(p, s, n);
  return p;
}

namespace mavok::test {
namespace {

class ArgsMemory : public LangTest {};

TEST_F(ArgsMemory, ALostArgumentStopsTheCommand) {
  const std::string noMemory = text(msg::kNoMemory);
  const struct {
    const char* line;
    int failing;
    std::string happens;
  } cases[] = {
      {"ls -i f", 3, noMemory},
      {"ls -i f &", 1, noMemory},
      {"echo a { 1 + 1 } b", 2, noMemory},
      {"echo a b", 2, noMemory},
      {"set a = b", 2, noMemory},
      {"set a = b", 1, noMemory},
      // Every copy made: all runs.
      {"ls -i f", 4, "<run ls -i f>"},
  };
  for (const auto& c : cases) {
    copies = 0;
    failingCopy = c.failing;
    const std::string happened = run(c.line);
    failingCopy = 0;
    EXPECT_EQ(happened, c.happens) << c.line << " copy " << c.failing;
    EXPECT_EQ(rc_, 0) << c.line;
  }
  EXPECT_EQ(findvar("a"), "") << "set stored nothing";
}

}  // namespace
}  // namespace mavok::test
