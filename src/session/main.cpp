#include "session/session.hpp"

int main() {
  mavok::startup();
  mavok::commandloop();
}
