#include "session/names.hpp"

#include "common/commands.hpp"
#include "vars/vars.hpp"

extern char** environ;

namespace mavok {

void ShellNames::commands(std::string_view prefix, std::vector<std::string>& out) {
  const auto offer = [&](std::string_view name) {
    if (name.starts_with(prefix)) out.emplace_back(name);
  };
  for (std::string_view name : kBuiltinNames) offer(name);
  // The commands recognised by name rather than by the grammar are offered
  // the same way.
  for (std::string_view name : kJobCommandNames) offer(name);
  programs_.find(prefix, out);
}

void ShellNames::variables(std::string_view prefix, std::vector<std::string>& out) {
  for (const Variable& v : vars)
    if (std::string_view(v.name).starts_with(prefix)) out.push_back(v.name);
  // An entry without "=" names nothing that substitution would find.
  for (char** e = environ; e && *e; ++e) {
    const std::string_view entry(*e);
    const auto eq = entry.find('=');
    if (eq != std::string_view::npos && entry.substr(0, eq).starts_with(prefix))
      out.emplace_back(entry.substr(0, eq));
  }
}

}  // namespace mavok
