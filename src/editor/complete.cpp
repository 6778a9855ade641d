#include "editor/complete.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "common/charset.hpp"
#include "common/home.hpp"
#include "common/letters.hpp"
#include "common/unique_dir.hpp"
#include "common/words.hpp"

namespace mavok {

namespace {

// A directory that cannot be opened, or an entry that cannot be read, adds
// nothing: Tab has no place to say why.
void entries(const std::string& dir, std::string_view rest, std::vector<std::string>& out) {
  const UniqueDir d(::opendir(dir.c_str()));
  if (!d) return;
  const bool hidden = rest.starts_with('.');
  while (const dirent* e = ::readdir(d.get())) {
    const std::string_view name(e->d_name);
    if (!name.starts_with(rest) || (name.starts_with('.') && !hidden)) continue;
    if (typesAsItself(name)) out.emplace_back(name);
  }
}

// "$NAME" takes the rest of the word as the name, so a name that begins with
// "(" would be read as the other form; "$(NAME)" ends at the first ")".
void variables(NameSource* source, std::string_view word, std::vector<std::string>& out) {
  const bool paren = word.starts_with("$(");
  const std::string_view prefix = word.substr(paren ? 2 : 1);
  std::vector<std::string> found;
  if (source) source->variables(prefix, found);
  for (const std::string& name : found) {
    if (name.empty() || !isWord(name) || !std::string_view(name).starts_with(prefix)) continue;
    if (paren ? name.find(')') != std::string::npos : name.starts_with('(')) continue;
    out.push_back(paren ? "$(" + name + ")" : "$" + name);
  }
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether a word after `before` names a command: at the start of the line,
// or after "|", ";", "&", "&&" or "||"; after a redirection it is a file.
bool commandPosition(std::string_view before) {
  const std::size_t last = before.find_last_not_of(' ');
  if (last == std::string_view::npos) return true;
  const char c = before[last];
  if (c == '|' || c == ';') return true;
  // ">&" and "<&" copy a descriptor.
  return c == '&' && (last == 0 || (before[last - 1] != '>' && before[last - 1] != '<'));
}

}  // namespace

Completion complete(std::string_view line, std::size_t cursor, NameSource* source) {
  Completion c;
  cursor = std::min(cursor, line.size());
  // A word begins after a blank or an operator of the lists, pipelines and
  // redirections, which stand without blanks too.
  const std::size_t blank = line.substr(0, cursor).find_last_of(" |&;<>");
  c.start = blank == std::string_view::npos ? 0 : blank + 1;
  const std::string_view word = line.substr(c.start, cursor - c.start);
  const bool first = commandPosition(line.substr(0, c.start));
  // A word that begins with "$" is a variable wherever it stands: typed as a
  // command's name it would be substituted, never looked up as one.
  bool files = false;
  std::string dir;
  if (word.starts_with('$')) {
    variables(source, word, c.names);
  } else if (first && word.find('/') == std::string_view::npos) {
    std::vector<std::string> found;
    if (source) source->commands(word, found);
    for (std::string& name : found)
      if (std::string_view(name).starts_with(word) && typesAsItself(name))
        c.names.push_back(std::move(name));
  } else {
    files = true;
    const std::size_t slash = word.rfind('/');
    c.kept = slash == std::string_view::npos ? 0 : slash + 1;
    dir = c.kept == 0 ? std::string(".") : std::string(word.substr(0, c.kept));
    // "~/" and "~name/" name a home directory, as the word will when it runs.
    if (const Home h = homeOf(word); h.found && c.kept > h.prefix.size())
      dir = h.dir + std::string(word.substr(h.prefix.size(), c.kept - h.prefix.size()));
    entries(dir, word.substr(c.kept), c.names);
  }
  std::sort(c.names.begin(), c.names.end());
  c.names.erase(std::unique(c.names.begin(), c.names.end()), c.names.end());
  if (files && c.names.size() == 1) c.directory = isDirectory(dir + "/" + c.names.front());
  return c;
}

std::string growth(const Completion& c, std::size_t wordLength) {
  if (c.names.empty()) return {};
  const std::size_t rest = wordLength - c.kept;
  const std::string& first = c.names.front();
  if (c.names.size() == 1) return first.substr(rest) + (c.directory ? '/' : ' ');
  // In byte order the first and the last name differ soonest.
  const std::string& last = c.names.back();
  auto end = std::mismatch(first.begin(), first.end(), last.begin(), last.end()).first;
  // What is shared ends before a character the names begin differently.
  const auto begin = first.begin() + static_cast<std::ptrdiff_t>(rest);
  if (msg::charset == msg::Charset::kUtf8)
    while (end > begin && end != first.end() &&
           letters::isContinuation(static_cast<unsigned char>(*end)))
      --end;
  return std::string(begin, end);
}

std::string columns(const std::vector<std::string>& names, int width) {
  // A name takes a column for each character.
  std::vector<std::size_t> widths;
  widths.reserve(names.size());
  std::size_t widest = 0;
  for (const std::string& n : names) {
    widths.push_back(characters(n, msg::charset));
    widest = std::max(widest, widths.back());
  }
  const std::size_t column = widest + 2;
  const std::size_t across =
      std::max<std::size_t>(1, static_cast<std::size_t>(std::max(width, 0)) / column);
  const std::size_t rows = (names.size() + across - 1) / across;
  std::string out;
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t i = r; i < names.size(); i += rows) {
      out += names[i];
      if (i + rows < names.size()) out.append(column - widths[i], ' ');
    }
    out += '\n';
  }
  return out;
}

}  // namespace mavok
