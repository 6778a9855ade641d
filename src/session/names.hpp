// The names Tab offers that the editor cannot know by itself: the commands
// and the variables.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "editor/complete.hpp"
#include "exec/programs.hpp"

namespace mavok {

class ShellNames final : public NameSource {
 public:
  void commands(std::string_view prefix, std::vector<std::string>& out) override;
  void variables(std::string_view prefix, std::vector<std::string>& out) override;

 private:
  ProgramNames programs_;
};

}  // namespace mavok
