/*
 * Backs global new and delete with malloc and free, behind a switch.
 */
#include "failing_new.hpp"

#include <cstdlib>
#include <new>

bool mavok::test::allocationFails = false;

void* operator new(std::size_t size) {
  // malloc(0) may return null, which would throw here.
  if (!mavok::test::allocationFails)
    if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
