#include "lang/subst.hpp"

#include <array>
#include <cstring>
#include <string_view>

#include "common/charset.hpp"
#include "common/io.hpp"
#include "common/letters.hpp"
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

// The first '$' of `text` that is a reference.
std::size_t reference(const std::string& text, const std::vector<bool>* literal) {
  for (auto at = text.find('$'); at != std::string::npos; at = text.find('$', at + 1))
    if (!literal || !(*literal)[at]) return at;
  return std::string::npos;
}

}  // namespace

void substvars(std::string& text) {
  const bool quoted = !text.empty() && text.front() == '"';
  if (!quoted && text.find('$') == std::string::npos) return;
  if (quoted) text = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string();
  substitute(text, nullptr);
}

void substitute(std::string& text, std::vector<bool>* literal) {
  std::string asTyped;  // what the word becomes when substitution cannot finish
  std::vector<bool> asTypedLiteral;
  std::string seen;  // an earlier pass's text, to find a loop by
  std::vector<bool> seenLiteral;
  int sinceSeen = 0, nextSeen = 1;
  // The limit counts characters; a letter takes up to kMaxCharBytes bytes.
  std::array<char, kSubstMax * kMaxCharBytes + 1> work;
  const auto giveUp = [&](msg::Message why) {
    msg::say(io::err, why);
    text = std::move(asTyped);
    if (literal) *literal = std::move(asTypedLiteral);
  };
  for (int pass = 0;; ++pass) {
    const auto dollar = reference(text, literal);
    if (dollar == std::string::npos) return;
    bool looped = pass == kMaxPasses;
    if (pass == 0) {
      asTyped = text;
      seen = text;
      if (literal) asTypedLiteral = seenLiteral = *literal;
    } else if (text == seen && (!literal || *literal == seenLiteral)) {
      looped = true;
    } else if (++sinceSeen == nextSeen) {
      seen = text;
      if (literal) seenLiteral = *literal;
      sinceSeen = 0;
      nextSeen *= 2;
    }
    if (looped) {
      giveUp(msg::kSubstLoop);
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
    if (len > work.size() - 1) {
      giveUp(msg::kWordTooLong);
      return;
    }
    char* at = work.data();
    for (std::string_view part : {prefix, value, rest}) {
      // An empty view may hold no pointer at all, which memcpy must not get.
      if (part.empty()) continue;
      std::memcpy(at, part.data(), part.size());
      at += part.size();
    }
    const std::string_view made(work.data(), len);
    if (len > static_cast<std::size_t>(kSubstMax) &&
        characters(made, msg::charset) > static_cast<std::size_t>(kSubstMax)) {
      giveUp(msg::kWordTooLong);
      return;
    }
    if (literal) {
      // The value's bytes are as a variable holds them: a '$' there is a
      // reference of the next pass.
      const auto restAt = static_cast<std::ptrdiff_t>(all.size() - rest.size());
      std::vector<bool> next(literal->begin(),
                             literal->begin() + static_cast<std::ptrdiff_t>(prefix.size()));
      next.resize(prefix.size() + value.size(), false);
      next.insert(next.end(), literal->begin() + restAt, literal->end());
      *literal = std::move(next);
    }
    text.assign(made);
  }
}

}  // namespace mavok
