// The encoding the shell's messages are written in: KOI8-R, the encoding of
// the terminals this shell was made for, unless the user's locale says the
// terminal speaks UTF-8.
//
// The locale is read from the environment alone: the shell does not call
// setlocale, so the system's error texts stay those of the default locale
// and start-up loads no locale files.
#pragma once

#include <cstdlib>
#include <string_view>

namespace mavok::msg {

enum class Charset : unsigned char { kKoi8r, kUtf8 };

// Chosen at start-up, before the first message. A plain variable: the child
// of a launch reads it as it writes its message, without a lock or a call.
inline constinit Charset charset = Charset::kKoi8r;

// Whether a locale name ("language_TERRITORY.codeset@modifier") gives UTF-8
// as its codeset, spelled in any case, with or without "-" and "_" ("UTF-8",
// "utf8", "UTF_8").
constexpr bool namesUtf8(std::string_view locale) {
  locale = locale.substr(0, locale.find('@'));
  const std::size_t dot = locale.find('.');
  if (dot == std::string_view::npos) return false;
  constexpr std::string_view kUtf8 = "utf8";
  std::size_t matched = 0;
  for (const char c : locale.substr(dot + 1)) {
    if (c == '-' || c == '_') continue;
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (matched == kUtf8.size() || lower != kUtf8[matched]) return false;
    ++matched;
  }
  return matched == kUtf8.size();
}

// The encoding the environment asks for: the first of LC_ALL, LC_CTYPE and
// LANG that is set and not empty decides, as it decides the character type
// of a program that does call setlocale.
inline Charset charsetOfEnvironment() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return namesUtf8(value) ? Charset::kUtf8 : Charset::kKoi8r;
  }
  return Charset::kKoi8r;
}

}  // namespace mavok::msg
