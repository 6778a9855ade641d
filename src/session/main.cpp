#include "common/charset.hpp"
#include "session/invocation.hpp"
#include "session/session.hpp"

int main(int argc, char** argv) {
  mavok::standardStreams();
  // Every message, the first included, in the encoding the locale names.
  mavok::msg::charset = mavok::msg::charsetOfEnvironment();
  // The arguments are judged before start-up exports anything and before a
  // line is read, so a refused one leaves no trace but its message.
  if (const mavok::Invocation how = mavok::invocation(argc, argv);
      how.kind != mavok::Invocation::kRun)
    return mavok::answer(how);
  mavok::startup();
  mavok::commandloop();
}
