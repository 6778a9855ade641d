/*
 * Records lines in a fresh History, then steps through them with prevhist and nexthist and
 * compares each answer with a table or a computed value. The walk table checks what the two calls
 * return; the later tests also look at the slots and counters directly, and at the limit on a
 * line's length.
 */
#include "editor/history.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using mavok::History;

// One press of Up ('U') or Down ('D') and what it gives; nullptr: nothing.
struct Press {
  char key;
  const char* gives;
};

struct Walk {
  const char* name;
  // Recorded oldest first, all before the first press.
  std::vector<std::string> lines;
  std::vector<Press> presses;
};

TEST(History, WalksOlderAndNewerEntries) {
  const Walk walks[] = {
      {"empty history", {}, {{'U', nullptr}, {'D', nullptr}, {'U', nullptr}}},
      {"Down right after Enter", {"a", "b"}, {{'D', nullptr}, {'U', "b"}}},
      {"three lines",
       {"1", "2", "3"},
       {{'U', "3"}, {'U', "2"}, {'D', "3"}, {'D', nullptr}, {'D', nullptr}, {'U', "3"}}},
      {"Up stops at the oldest",
       {"1", "2"},
       {{'U', "2"}, {'U', "1"}, {'U', nullptr}, {'U', nullptr}, {'D', "2"}}},
      {"six lines push the first out",
       {"1", "2", "3", "4", "5", "6"},
       {{'U', "6"}, {'U', "5"}, {'U', "4"}, {'U', "3"}, {'U', "2"}, {'U', nullptr}}},
      {"full history, Down from the newest goes past it",
       {"1", "2", "3", "4", "5"},
       {{'U', "5"}, {'D', nullptr}, {'D', nullptr}, {'U', "5"}, {'U', "4"}}},
      {"empty lines and repeats take slots of their own",
       {"x", "", "x", "x"},
       {{'U', "x"}, {'U', "x"}, {'U', ""}, {'U', "x"}, {'U', nullptr}}},
  };
  for (const Walk& w : walks) {
    SCOPED_TRACE(w.name);
    History h;
    for (const std::string& l : w.lines) h.addhist(l);
    int i = 0;
    for (const Press& p : w.presses) {
      SCOPED_TRACE(testing::Message() << "press " << i++ << " " << p.key);
      const char* got = p.key == 'U' ? h.prevhist() : h.nexthist();
      if (p.gives) {
        // Ends the whole test, later walks included, since each press depends on where the one
        // before it stopped.
        ASSERT_NE(got, nullptr);
        EXPECT_STREQ(got, p.gives);
      } else {
        EXPECT_EQ(got, nullptr);
      }
      EXPECT_GE(h.histpos, 0);
      // Equality is allowed: histpos == nhist is the place past the newest entry, where a walk
      // starts.
      EXPECT_LE(h.histpos, h.nhist);
    }
  }
}

TEST(History, RecordingGoesPastTheNewestAndKeepsFiveSlots) {
  History h;
  for (int i = 0; i < 8; ++i) {
    h.addhist(std::to_string(i));
    EXPECT_EQ(h.nhist, std::min(i + 1, mavok::kHistorySize));
    EXPECT_EQ(h.histpos, h.nhist);
  }
  // Of "0" to "7" the first three are pushed out, so slot 0 holds "3" and slot 4 holds "7", oldest
  // first.
  for (int slot = 0; slot < mavok::kHistorySize; ++slot)
    EXPECT_EQ(h.hist[slot], std::to_string(slot + 3));
  // Recording in the middle of a walk starts the next walk at the newest.
  h.prevhist();
  h.prevhist();
  // The two Ups stopped at "6"; without a reset the next one would not give "new".
  h.addhist("new");
  EXPECT_STREQ(h.prevhist(), "new");
}

TEST(History, KeepsAtMostALineOfTheEditor) {
  History h;
  // The letters are all alike, so this checks how many bytes are kept, not which end is cut.
  h.addhist(std::string(mavok::kMaxLineBytes + 100, 'a'));
  EXPECT_EQ(h.prevhist(), std::string(mavok::kMaxLineBytes, 'a'));
}

}  // namespace
