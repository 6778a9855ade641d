// What Tab finds for the word that ends at the cursor, and how a list of
// names is laid out below the line.
//
// Directory entries the editor reads itself; the names that only the rest of
// the shell knows (commands, variables) come from a NameSource the session
// gives it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mavok {

// More names than this are counted, not listed.
inline constexpr std::size_t kListMax = 100;

class NameSource {
 public:
  // Adds the names of the commands that begin with `prefix`: the built-in
  // ones and the programs the search finds along PATH. Order and repeats do
  // not matter.
  virtual void commands(std::string_view prefix, std::vector<std::string>& out) = 0;
  // Adds the names of the shell variables, then of the environment's
  // variables, that begin with `prefix`. Order and repeats do not matter.
  virtual void variables(std::string_view prefix, std::vector<std::string>& out) = 0;

 protected:
  ~NameSource() = default;
};

struct Completion {
  std::size_t start = 0;  // where the word begins in the line
  // How much of the word every name keeps in front of it: the directory
  // part of a file's word, else nothing. The rest of the word is the
  // beginning the names share.
  std::size_t kept = 0;
  std::vector<std::string> names;  // in byte order, each once
  bool directory = false;          // the one name found is a directory's
};

// The names that can complete the word between the last blank before
// `cursor` (or the line's start) and `cursor`. `source` may be null: then no
// command or variable is found.
Completion complete(std::string_view line, std::size_t cursor, NameSource* source);

// What the word has to grow by: the text the names share after its end, and
// with one name the "/" of a directory or else a blank.
std::string growth(const Completion& c, std::size_t wordLength);

// The names in columns as wide as the longest name and two blanks, filled
// top to bottom across `width` columns, each row ending in a newline. The
// last name of a row has no blanks after it.
std::string columns(const std::vector<std::string>& names, int width);

}  // namespace mavok
