// The shell's KOI8-R bytes as UTF-8, as a terminal set up for KOI8-R shows
// them, by the C library's own table (iconv), not by the shell's.
#pragma once

#include <string>
#include <string_view>

namespace mavok::test {

// Throws std::runtime_error when iconv has no KOI8-R.
std::string fromKoi8(std::string_view koi8);

}  // namespace mavok::test
