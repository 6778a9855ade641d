// The mathematical library, loaded the first time brace arithmetic needs it.
//
// Only sin, cos, fmod, exp and log come from it, and most sessions never use
// them; loading and relocating it at every start costs more memory and time
// than the rest of the shell. The executable's link sends its calls of these
// five here (--wrap), and the first call loads the same library the link
// would have named, so every result is the one it always was.
#include <dlfcn.h>

#include <cstdlib>

namespace {

using Unary = double (*)(double);
using Binary = double (*)(double, double);

struct Math {
  Unary sin = nullptr;
  Unary cos = nullptr;
  Binary fmod = nullptr;
  Unary exp = nullptr;
  Unary log = nullptr;
};

constinit Math math{};

template <typename F>
F lookup(void* lib, const char* name) {
  void* f = ::dlsym(lib, name);
  // The library comes with the C library itself; without it, or without one
  // of these, no arithmetic result could be trusted.
  if (!f) std::abort();
  return reinterpret_cast<F>(f);
}

const Math& loaded() {
  if (!math.sin) {
    void* lib = ::dlopen("libm.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!lib) std::abort();
    math.cos = lookup<Unary>(lib, "cos");
    math.fmod = lookup<Binary>(lib, "fmod");
    math.exp = lookup<Unary>(lib, "exp");
    math.log = lookup<Unary>(lib, "log");
    math.sin = lookup<Unary>(lib, "sin");  // last: it marks the table complete
  }
  return math;
}

}  // namespace

// The linker gives these names to the wrapped calls.
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" {
double __wrap_sin(double x) { return loaded().sin(x); }
double __wrap_cos(double x) { return loaded().cos(x); }
double __wrap_fmod(double x, double y) { return loaded().fmod(x, y); }
double __wrap_exp(double x) { return loaded().exp(x); }
double __wrap_log(double x) { return loaded().log(x); }
}
// NOLINTEND(bugprone-reserved-identifier)
