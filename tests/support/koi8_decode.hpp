// The shell's KOI8-R bytes as UTF-8, as a terminal set up for KOI8-R shows
// them, and text as such a terminal types it, by the C library's own table
// (iconv), not by the shell's.
#pragma once

#include <string>
#include <string_view>

namespace mavok::test {

// Throws std::runtime_error when iconv has no KOI8-R.
std::string fromKoi8(std::string_view koi8);
// The other way: UTF-8 text of ASCII and Cyrillic as a KOI8-R terminal sends
// it; throws as fromKoi8 does, or when a character has no KOI8-R byte.
std::string toKoi8(std::string_view utf8);

}  // namespace mavok::test
