#include "support/koi8_decode.hpp"

#include <iconv.h>

#include <memory>
#include <stdexcept>

namespace mavok::test {

namespace {

// `text` from one encoding to the other, into at most `perByte` bytes for
// each byte of it.
std::string convert(const char* toCode, const char* fromCode, std::string_view text,
                    std::size_t perByte) {
  iconv_t cd = ::iconv_open(toCode, fromCode);
  // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open's own failure value
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no KOI8-R in iconv");
  const std::unique_ptr<void, int (*)(iconv_t)> owner(cd, ::iconv_close);
  std::string in(text), out(text.size() * perByte, '\0');
  char* from = in.data();
  char* to = out.data();
  std::size_t left = in.size(), room = out.size();
  if (::iconv(cd, &from, &left, &to, &room) == static_cast<std::size_t>(-1))
    throw std::runtime_error("iconv cannot convert the text");
  out.resize(out.size() - room);
  return out;
}

}  // namespace

// Every byte is a character of KOI8-R, of at most three bytes in UTF-8.
std::string fromKoi8(std::string_view koi8) { return convert("UTF-8", "KOI8-R", koi8, 3); }

std::string toKoi8(std::string_view utf8) { return convert("KOI8-R", "UTF-8", utf8, 1); }

}  // namespace mavok::test
