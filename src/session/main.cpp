#include "session/session.hpp"

int main() {
  mavok::standardStreams();
  mavok::startup();
  mavok::commandloop();
}
