#include "support/koi8_decode.hpp"

#include <iconv.h>

#include <memory>
#include <stdexcept>

namespace mavok::test {

std::string fromKoi8(std::string_view koi8) {
  iconv_t cd = ::iconv_open("UTF-8", "KOI8-R");
  // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open's own failure value
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no KOI8-R in iconv");
  const std::unique_ptr<void, int (*)(iconv_t)> owner(cd, ::iconv_close);
  // Every byte is a character of KOI8-R, of at most three bytes in UTF-8.
  std::string in(koi8), out(koi8.size() * 3, '\0');
  char* from = in.data();
  char* to = out.data();
  std::size_t left = in.size(), room = out.size();
  if (::iconv(cd, &from, &left, &to, &room) == static_cast<std::size_t>(-1))
    throw std::runtime_error("iconv cannot convert the shell's KOI8-R");
  out.resize(out.size() - room);
  return out;
}

}  // namespace mavok::test
