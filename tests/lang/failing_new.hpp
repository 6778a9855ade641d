// Allocation that a test can make fail. The program that links
// failing_new.cpp has operator new replaced, for the whole of it.
#pragma once

namespace mavok::test {

// While true, every operator new throws std::bad_alloc.
extern bool allocationFails;

}  // namespace mavok::test
