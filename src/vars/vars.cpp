#include "vars/vars.hpp"

#include <cstdlib>
#include <new>

#include "common/io.hpp"
#include "common/messages.hpp"

extern char** environ;

namespace mavok {

constinit std::vector<Variable> vars;

namespace {

Variable* lookup(std::string_view name) {
  for (auto& v : vars)
    if (v.name == name) return &v;
  return nullptr;
}

}  // namespace

void setvar(std::string_view name, std::string_view value) {
  // A copy that cannot be had leaves the table as it was: the old value, or
  // no new entry.
  try {
    if (Variable* v = lookup(name)) {
      v->value.assign(value);
      return;
    }
    vars.push_back(Variable{std::string(name), std::string(value)});
  } catch (const std::bad_alloc&) {
    msg::say(io::err, msg::kNoMemory);
  }
}

void unsetvar(std::string_view name) {
  Variable* v = lookup(name);
  if (!v) return;
  // The last entry takes the gap: the one change of order removal makes.
  if (v != &vars.back()) *v = std::move(vars.back());
  vars.pop_back();
  if (vars.empty()) vars.shrink_to_fit();
}

std::string_view findvar(std::string_view name) {
  if (const Variable* v = lookup(name)) return v->value;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    auto eq = entry.find('=');
    if (eq != std::string_view::npos && entry.substr(0, eq) == name) return entry.substr(eq + 1);
  }
  return {};
}

void printv() {
  for (const auto& v : vars) {
    io::put(v.name);
    io::put('=');
    io::put(v.value);
    io::put('\n');
  }
  msg::sendOutput();
}

void printenv() {
  for (char** e = environ; e && *e; ++e) {
    io::put(*e);
    io::put('\n');
  }
  msg::sendOutput();
}

void exportvar(std::string_view name) {
  // The value may live in the very environment entry that is about to be
  // replaced, so it is copied first.
  try {
    std::string value(findvar(name));
    std::string key(name);
    ::setenv(key.c_str(), value.c_str(), 1);
  } catch (const std::bad_alloc&) {
    msg::say(io::err, msg::kNoMemory);
  }
}

void initvars(std::string_view home) {
  setvar("home", home);
  setvar("path", ".:/bin:/sbin:/usr/bin:/usr/sbin");
  setvar("status", "0");
}

}  // namespace mavok
