// The shell's own variables, apart from the process environment.
//
// An ordered table of name/value strings in insertion order. Lookups fall back
// to the process environment, read afresh at every call.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mavok {

struct Variable {
  std::string name;
  std::string value;
};

// Table order is insertion order; removal moves the last entry into the gap.
extern std::vector<Variable> vars;
inline int nvars() { return static_cast<int>(vars.size()); }

// Creates the variable at the end of the table, or replaces its value in place.
void setvar(std::string_view name, std::string_view value);
// Removes the variable if it exists; the environment is never touched.
void unsetvar(std::string_view name);
// The shell variable's value, else the environment's (split at the first '='),
// else "". The view is valid until that variable or the environment changes.
std::string_view findvar(std::string_view name);
// Writes every variable as "name=value\n", in table order.
void printv();

// The `getenv` command: every environment entry, one per line.
void printenv();
// The `setenv NAME` command: exports findvar(NAME) as NAME.
void exportvar(std::string_view name);

// The three variables a fresh shell has.
void initvars(std::string_view home);

}  // namespace mavok
