// What the shell takes from the C++ runtime it links in.
//
// The runtime's default terminate handler names the uncaught exception's type
// and so brings its demangler along: a third of the program's code, loaded
// at every start by a shell that lets no exception escape. Ending at once
// does what that handler would do after its message.
#include <cstdlib>
#include <exception>

// The runtime reads its handler from this variable; defining it here keeps
// the runtime's own definition, and all it pulls in, out of the link.
// NOLINTBEGIN(bugprone-reserved-identifier)
namespace __cxxabiv1 {
std::terminate_handler __terminate_handler = std::abort;
}
// NOLINTEND(bugprone-reserved-identifier)
