#include "lang/subst.hpp"

#include <array>
#include <cstring>
#include <string_view>

#include "common/io.hpp"
#include "common/limits.hpp"
#include "common/messages.hpp"
#include "vars/vars.hpp"

namespace mavok {

namespace {

// A value that keeps bringing a '$' back would make the passes go on for
// ever. A pass is a function of its text alone, so such a word comes back to
// a text it had before; that is found within a few passes of the loop's start
// (the saved text moves on at each power of two), before the loop has
// repeated its messages many times. Passes that never repeat but never end
// stop at the bound; no word needs this many.
constexpr int kMaxPasses = 1000;

}  // namespace

void substvars(std::string& text) {
  const bool quoted = !text.empty() && text.front() == '"';
  if (!quoted && text.find('$') == std::string::npos) return;
  if (quoted) text = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string();

  std::string asTyped;  // what the word becomes when substitution cannot finish
  std::string seen;     // an earlier pass's text, to find a loop by
  int sinceSeen = 0, nextSeen = 1;
  std::array<char, kSubstMax + 1> work;
  for (int pass = 0;; ++pass) {
    const auto dollar = text.find('$');
    if (dollar == std::string::npos) return;
    bool looped = pass == kMaxPasses;
    if (pass == 0) {
      asTyped = text;
      seen = text;
    } else if (text == seen) {
      looped = true;
    } else if (++sinceSeen == nextSeen) {
      seen = text;
      sinceSeen = 0;
      nextSeen *= 2;
    }
    if (looped) {
      msg::say(io::err, msg::kSubstLoop);
      text = std::move(asTyped);
      return;
    }

    const std::string_view all(text);
    const std::string_view prefix = all.substr(0, dollar);
    std::string_view name = all.substr(dollar + 1);
    std::string_view rest;
    if (!name.empty() && name.front() == '(') {
      const auto close = name.find(')');
      if (close != std::string_view::npos) {
        rest = name.substr(close + 1);
        name = name.substr(1, close - 1);
      } else {
        msg::say(io::err, msg::kNoClosingParen);
        name.remove_prefix(1);
      }
    }
    const std::string_view value = findvar(name);

    const std::size_t len = prefix.size() + value.size() + rest.size();
    if (len > static_cast<std::size_t>(kSubstMax)) {
      msg::say(io::err, msg::kWordTooLong);
      text = std::move(asTyped);
      return;
    }
    char* at = work.data();
    for (std::string_view part : {prefix, value, rest}) {
      // An empty view may hold no pointer at all, which memcpy must not get.
      if (part.empty()) continue;
      std::memcpy(at, part.data(), part.size());
      at += part.size();
    }
    text.assign(work.data(), len);
  }
}

}  // namespace mavok
