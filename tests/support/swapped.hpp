// Puts a stand-in into a hook (or any variable) for one scope and gives the
// old value back at its end, however the scope is left: a failed assertion
// returns early, and the next test must find the real hook.
#pragma once

#include <utility>

namespace mavok::test {

template <typename T>
class Swapped {
 public:
  Swapped(T& slot, T standIn) : slot_(slot), saved_(std::exchange(slot, std::move(standIn))) {}
  ~Swapped() { slot_ = std::move(saved_); }
  Swapped(const Swapped&) = delete;
  Swapped& operator=(const Swapped&) = delete;

 private:
  T& slot_;
  T saved_;
};

}  // namespace mavok::test
