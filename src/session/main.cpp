#include <new>

#include "common/charset.hpp"
#include "common/io.hpp"
#include "common/messages.hpp"
#include "session/invocation.hpp"
#include "session/memory.hpp"
#include "session/session.hpp"

int main(int argc, char** argv) {
  mavok::standardStreams();
  // Every message, the first included, in the encoding the locale names.
  mavok::msg::charset = mavok::msg::charsetOfEnvironment();
  // The arguments are judged before start-up exports anything and before a
  // line is read, so a refused one leaves no trace but its message.
  const mavok::Invocation how = mavok::invocation(argc, argv);
  if (how.kind != mavok::Invocation::kRun) return mavok::answer(how);
  // Nothing could go on from a failure that comes this far. The editor's
  // exit hook gives the terminal back as the user had it.
  const auto noMemory = [] {
    mavok::msg::say(mavok::io::err, mavok::msg::kNoMemory);
    return 1;
  };
  if (!mavok::memory::prepare()) return noMemory();
  try {
    return mavok::session(how);
  } catch (const std::bad_alloc&) {
    return noMemory();
  }
}
