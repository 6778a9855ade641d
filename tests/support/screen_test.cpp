#include "support/screen.hpp"

#include <gtest/gtest.h>

namespace {

using mavok::test::Screen;

TEST(Screen, FollowsTheEditorsControlBytes) {
  Screen s;
  s.feed("$$ abc\r\x1b[C\x1b[C\x1b[K");
  EXPECT_EQ(s.line().substr(0, 4), "$$  ");
  EXPECT_EQ(s.col(), 2);
  s.feed("\nx");
  EXPECT_EQ(s.rows(), 2);
  EXPECT_EQ(s.line()[0], 'x');
  EXPECT_TRUE(s.unknown().empty());
}

TEST(Screen, KeepsTheCursorInTheLastColumn) {
  Screen s;
  s.feed(std::string(85, 'a'));
  EXPECT_EQ(s.col(), 79);
  s.feed("\rb");
  for (int i = 0; i < 100; ++i) s.feed("\x1b[C");
  EXPECT_EQ(s.col(), 79);
  EXPECT_EQ(s.line()[0], 'b');
}

TEST(Screen, CountsWhatWouldBeDrawnPastTheLastColumn) {
  Screen s;
  s.feed(std::string(80, 'a'));
  EXPECT_EQ(s.overflows(), 0);
  // A cursor step or a carriage return in between moves nothing past it.
  s.feed("\x1b[Cb\rc");
  EXPECT_EQ(s.overflows(), 0);
  s.feed(std::string(79, 'd') + "ef");
  EXPECT_EQ(s.overflows(), 2);
}

TEST(Screen, WrapsAtTheEdgeWhenAskedToAsTerminalsDo) {
  Screen s(10, Screen::Edge::kWrap);
  s.feed("abc\x1b[7m%\x1b[27m" + std::string(9, ' ') + "\r\x1b[K$$ ");
  EXPECT_EQ(s.row(0), "abc%      ");
  EXPECT_TRUE(s.inverse(0, 3));
  EXPECT_FALSE(s.inverse(0, 4));
  EXPECT_EQ(s.row(), 1);
  EXPECT_EQ(s.line(), "$$        ");
  EXPECT_EQ(s.overflows(), 1);
  // Ending in the last column, the next carriage return stays on the row.
  s.feed("\n" + std::string(10, 'x') + "\r\x1b[K");
  EXPECT_EQ(s.row(), 2);
  EXPECT_EQ(s.line(), std::string(10, ' '));
}

TEST(Screen, ClearsAndGoesHome) {
  Screen s(10);
  s.feed("one\ntwo\x1b[H\x1b[2Jx");
  EXPECT_EQ(s.row(0), "x         ");
  EXPECT_EQ(s.row(1), std::string(10, ' '));
  EXPECT_EQ(s.row(), 0);
  // A sequence it does not know is reported whole, not drawn.
  s.feed("\x1b[5D");
  EXPECT_EQ(s.unknown(), "\x1b[5D");
  EXPECT_EQ(s.row(0), "x         ");
}

}  // namespace
