// Word substitution: quotes, $NAME and $(NAME), values substituted again,
// and the bounds on the length of a pass and on the number of passes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>

#include "common/messages.hpp"
#include "lang/subst.hpp"
#include "lang_testkit.hpp"
#include "support/capture.hpp"
#include "vars/vars.hpp"

namespace mavok::test {
namespace {

class Subst : public LangTest {
 protected:
  void SetUp() override {
    LangTest::SetUp();
    setvar("home", "/home/u");
    setvar("x", "1");
  }
  // The word's substituted text, and what substitution wrote.
  std::pair<std::string, std::string> subst(std::string word) {
    Capture capture;
    substvars(word);
    return {word, capture.out()};
  }
  struct Case {
    std::string word;
    std::string result;
    std::string messages;
  };
  void expectAll(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
      const auto [result, messages] = subst(c.word);
      EXPECT_EQ(result, c.result) << c.word;
      EXPECT_EQ(messages, c.messages) << c.word;
    }
  }
};

TEST_F(Subst, Rules) {
  const std::string noParen = text(msg::kNoClosingParen);
  expectAll({
      {"$home", "/home/u", ""},
      {"$(home)/bin", "/home/u/bin", ""},
      {"$home/bin", "", ""},  // the name is "home/bin"
      {"\"a $(x) b\"", "a 1 b", ""},
      {"\"a $x b\"", "a ", ""},  // the name is "x b"
      {"a$(x)b$(x)c", "a1b1c", ""},
      {"$(x))", "1)", ""},
      {"$()", "", ""},
      {"$$", "", ""},  // the name is "$"
      {"x$", "x", ""},
      {"'$home'", "'", ""},  // single quotes are word characters: "home'"
      {"\"$\"", "", ""},
      {"\"plain\"", "plain", ""},
      {"\"$(x)\"y", "1\"", ""},  // only the first and the last character go
      {"$(home", "/home/u", noParen},
      {"$(nosuch", "", noParen},
      {"$(x$(x)", "", ""},  // the name is "x$(x", used literally
      {"$(x(x)", "", ""},
  });
}

TEST_F(Subst, ValuesAreSubstitutedAgain) {
  const std::string noParen = text(msg::kNoClosingParen);
  setvar("a", "$(x)$(x)");
  setvar("open", "$(home");
  setvar("chain", "$(open");
  ::setenv("MAVOK_TEST_TAIL", "a$", 1);
  expectAll({
      {"[$(a)]", "[11]", ""},
      {"$MAVOK_TEST_TAIL", "a", ""},  // the '$' it brings looks up ""
      {"$(open)", "/home/u", noParen},
      {"$(chain", "/home/u", noParen + noParen + noParen},  // once per pass
  });
  ::unsetenv("MAVOK_TEST_TAIL");
}

// A word that needs no substitution is not copied.
TEST_F(Subst, PlainWordsAreLeftAlone) {
  std::string word(60, 'w');
  const char* storage = word.data();
  substvars(word);
  EXPECT_EQ(word.data(), storage);
  EXPECT_EQ(word, std::string(60, 'w'));
  std::string quoted = "\"" + std::string(150, 'q') + "\"";
  substvars(quoted);
  EXPECT_EQ(quoted, std::string(150, 'q')) << "no '$', so no bound on the length";
}

// A pass that would exceed 99 characters leaves the word as it was typed
// (its quotes removed), with one message: never cut short in silence.
TEST_F(Subst, APassLongerThan99CharactersLeavesTheWordAsTyped) {
  const std::string tooLong = text(msg::kWordTooLong);
  setvar("v50", std::string(50, 'v'));
  setvar("v99", std::string(99, 'v'));
  setvar("v100", std::string(100, 'v'));
  setvar("twice", "$(v50)$(v50)");
  expectAll({
      {"$v99", std::string(99, 'v'), ""},
      {"$v100", "$v100", tooLong},
      {"a$(v99)", "a$(v99)", tooLong},
      {std::string(49, 'p') + "$(v50)", std::string(49, 'p') + std::string(50, 'v'), ""},
      {std::string(50, 'p') + "$(v50)", std::string(50, 'p') + "$(v50)", tooLong},
      {"$(v50)" + std::string(50, 'r'), "$(v50)" + std::string(50, 'r'), tooLong},
      {"\"[$(v100)]\"", "[$(v100)]", tooLong},
      // The first pass fits, the second does not: back to the typed word.
      {"$(twice)x", "$(twice)x", tooLong},
  });
}

// A value that keeps bringing a '$' back is found out as soon as a pass
// repeats an earlier text: the word as typed, with one message, and the
// messages of the passes before that are a few, not a thousand.
TEST_F(Subst, EndlessSubstitutionIsBounded) {
  const std::string loop = text(msg::kSubstLoop);
  const std::string paren = text(msg::kNoClosingParen);
  setvar("self", "$(self)");
  setvar("ping", "$(pong)");
  setvar("pong", "$(ping)");
  setvar("open", "$(open");
  setvar("tick", "$(tock");
  setvar("tock", "$(tick");
  setvar("grow", "g$(grow)");
  expectAll({
      {"$self", "$self", loop},
      {"\"<$(ping)>\"", "<$(ping)>", loop},
      {"$open", "$open", paren + loop},
      {"$tick", "$tick", paren + paren + loop},
      // Growing, it meets the length bound first.
      {"$grow", "$grow", text(msg::kWordTooLong)},
  });
}

// Passes that never repeat a text stop at a thousand: a chain of a thousand
// references resolves, one more does not.
TEST_F(Subst, AThousandPassesAreAllowed) {
  for (int i = 1; i <= 1000; ++i)
    setvar("v" + std::to_string(i), "$(v" + std::to_string(i + 1) + ")");
  setvar("v1001", "end");
  EXPECT_EQ(subst("$(v2)"), std::make_pair(std::string("end"), std::string()));
  EXPECT_EQ(subst("$(v1)"), std::make_pair(std::string("$(v1)"), text(msg::kSubstLoop)));
}

// Substitution gives one WORD, whatever its value holds, and the rest of the
// line is scanned as typed.
TEST_F(Subst, AValueIsOneWordOfTheLine) {
  setvar("k", "exit");
  setvar("ops", "1 + 2 } & #");
  setvar("d", home_);
  const struct {
    const char* line;
    std::string happens;
  } cases[] = {
      {"$k", "<run exit>"},
      {"echo $ops x", "1 + 2 } & # x\n"},
      {"echo { $x + 1 }", "2\n"},
      {"echo $HOME", home_ + "\n"},
      {"cd $(d)", "<cd " + home_ + ">"},
      {"echo \"x\"y", "x y\n"},
      {"echo $(home", text(msg::kNoClosingParen) + "/home/u\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.line), c.happens) << c.line;
}

}  // namespace
}  // namespace mavok::test
