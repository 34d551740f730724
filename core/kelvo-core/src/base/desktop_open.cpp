/*
 * Finds the installed programs that can open a file of a given extension and starts one of them
 * with that file. An extension is turned into MIME types, desktop entries are matched to those
 * types and to the user's mimeapps.list choices, and the result is an ordered list of handlers.
 * Listing candidates, opening with the preferred program and opening with a named one all go
 * through that same list, so they agree on which programs exist and in what order. Nothing is
 * cached: each call reads the environment and the files again. The two opening calls first check
 * the switch that turns external opening off, then expand the entry's Exec arguments and start the
 * program detached.
 */
#include "base/desktop_open.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <system_error>

#include "base/build_info.hpp"
#include "base/process.hpp"

namespace kelvo::desktop {

namespace fs = std::filesystem;

namespace {

// The desktop's files are this user's and the system's, yet a core should not read a runaway one
// whole, nor walk a folder tree without end.
constexpr std::uintmax_t entry_file_cap = 1 << 20;
constexpr std::uintmax_t mime_file_cap = 16 << 20;
// Counted per data folder, since desktop_entries starts a fresh file list for each one.
constexpr std::size_t entry_count_cap = 20000;
constexpr int folder_depth_cap = 8;

// Works on ASCII letters alone and ignores the locale, so the bytes of UTF-8 text pass through
// unchanged.
char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower_ascii(c);
  return out;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower_ascii(x) == lower_ascii(y); });
}

// Returns a view into the caller's text, which must outlive it. A carriage return is dropped at
// the end, so files with CRLF line ends parse like the others.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Gives one part more than there are separators, empty ones included: "a;b;" becomes "a", "b" and
// "", and an empty text becomes one empty part. Callers therefore skip empties themselves. The
// parts are views, so the text being split has to stay alive while they are used.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // The test is <= so that a separator at the very end still yields its last empty part; substr
  // accepts a start equal to the size.
  while (start <= text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Nothing means missing, not a regular file, too large or unreadable, while an empty file gives an
// empty string. Errors go to the error_code, so a bad path does not throw here.
std::optional<std::string> read_capped(const fs::path& path, std::uintmax_t cap) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return std::nullopt;
  const std::uintmax_t size = fs::file_size(path, error);
  if (error || size > cap) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(static_cast<std::size_t>(size), '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // The file may have shrunk since its size was taken; cutting to the count actually read keeps
  // zero bytes out of the text.
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

// An unset variable and an empty one look the same to callers, and both lead to the fallback where
// there is one.
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// The folders of an XDG search path, the user's own first; relative entries are invalid and skipped.
std::vector<fs::path> xdg_folders(const char* home_variable, const char* home_fallback, const char* dirs_variable,
                                  const char* dirs_fallback) {
  std::vector<fs::path> folders;
  std::string home = environment(home_variable);
  // With HOME=/home/user and XDG_DATA_HOME unset this gives /home/user/.local/share. A variable
  // that is set but relative does not fall back to HOME; its folder is left out by the next check.
  if (home.empty() && !environment("HOME").empty()) home = environment("HOME") + home_fallback;
  if (!home.empty() && home.front() == '/') folders.emplace_back(home);
  std::string dirs = environment(dirs_variable);
  if (dirs.empty()) dirs = dirs_fallback;
  for (std::string_view one : split(dirs, ':')) {
    if (!one.empty() && one.front() == '/') folders.emplace_back(std::string(one));
  }
  return folders;
}

std::vector<fs::path> data_folders() {
  return xdg_folders("XDG_DATA_HOME", "/.local/share", "XDG_DATA_DIRS", "/usr/local/share:/usr/share");
}

std::vector<fs::path> config_folders() {
  return xdg_folders("XDG_CONFIG_HOME", "/.config", "XDG_CONFIG_DIRS", "/etc/xdg");
}

// ---- File kinds -----------------------------------------------------------------------------

// The kinds of the files the core writes, for a system whose shared-mime-info lacks them (it has
// no STEP type at all).
struct BuiltInKind {
  std::string_view extension;
  std::string_view type;
};
constexpr BuiltInKind built_in_kinds[] = {
    {"step", "model/step"}, {"stp", "model/step"},         {"stl", "model/stl"},
    {"3mf", "model/3mf"},   {"obj", "model/obj"},          {"igs", "model/iges"},
    {"iges", "model/iges"}, {"glb", "model/gltf-binary"},
};

// Every alias of a type as the type itself.
std::map<std::string, std::string> mime_aliases(const std::vector<fs::path>& folders) {
  // The map keeps the first value emplaced for an alias, and the folders come most important
  // first, so the user's own file wins over the system's.
  std::map<std::string, std::string> aliases;
  for (const fs::path& folder : folders) {
    const std::optional<std::string> text = read_capped(folder / "mime" / "aliases", mime_file_cap);
    if (!text) continue;
    for (std::string_view line : split(*text, '\n')) {
      line = trimmed(line);
      const std::size_t space = line.find(' ');
      if (line.empty() || line.front() == '#' || space == std::string_view::npos) continue;
      aliases.emplace(lowered(line.substr(0, space)), lowered(trimmed(line.substr(space + 1))));
    }
  }
  return aliases;
}

// Looks the alias up once and does not follow chains. Types from globs2, from desktop entries and
// from mimeapps.list all pass through here, which is what lets them be compared as plain strings
// later.
std::string canonical_type(std::string_view type, const std::map<std::string, std::string>& aliases) {
  std::string key = lowered(trimmed(type));
  const auto alias = aliases.find(key);
  return alias == aliases.end() ? key : alias->second;
}

// The types of a file with this extension (lower case, no point), heaviest glob first.
std::vector<std::string> mime_types_of(std::string_view extension, const std::vector<fs::path>& folders,
                                       const std::map<std::string, std::string>& aliases) {
  std::vector<std::pair<int, std::string>> weighted;
  const std::string glob = "*." + std::string(extension);
  for (const fs::path& folder : folders) {
    const std::optional<std::string> text = read_capped(folder / "mime" / "globs2", mime_file_cap);
    if (!text) continue;
    for (std::string_view line : split(*text, '\n')) {
      if (line.empty() || line.front() == '#') continue;
      // A line reads weight:type:glob with optional flags, so "50:model/stl:*.stl" gives three
      // fields and a fourth appears only when flags are present.
      const std::vector<std::string_view> fields = split(trimmed(line), ':');
      if (fields.size() < 3) continue;
      const bool case_sensitive = fields.size() > 3 && fields[3].find("cs") != std::string_view::npos;
      // The glob was built from a lower-case extension, so a case-sensitive "*.C" does not match
      // "c", while an ordinary "*.STL" does match "stl".
      if (case_sensitive ? fields[2] != glob : !equal_ignoring_case(fields[2], glob)) continue;
      weighted.emplace_back(std::atoi(std::string(fields[0]).c_str()), canonical_type(fields[1], aliases));
    }
  }
  // The sort must be stable: globs of equal weight keep the order of the folders, with the user's
  // own first.
  std::stable_sort(weighted.begin(), weighted.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::string> types;
  for (const auto& [weight, type] : weighted) {
    if (std::find(types.begin(), types.end(), type) == types.end()) types.push_back(type);
  }
  // The built-in types come last and only if not already found, so the system's own database keeps
  // precedence over them.
  for (const BuiltInKind& kind : built_in_kinds) {
    const std::string type(kind.type);
    if (kind.extension == extension && std::find(types.begin(), types.end(), type) == types.end()) {
      types.push_back(type);
    }
  }
  return types;
}

// ---- Desktop entries ------------------------------------------------------------------------

struct DesktopEntry {
  std::string id;  // its desktop file id: the path under applications/ with '/' as '-'
  fs::path file;
  std::string name;
  std::string icon;
  std::string program;  // the resolved full path of Exec's program; empty when it is not there
  std::vector<std::string> arguments;  // Exec's words after the program, field codes unexpanded
  std::vector<std::string> types;      // canonical
};

// A desktop file's string value with its escapes (\s \n \t \r \\) read.
std::string unescape_value(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept as it is. Before a character
    // without a special meaning the backslash is dropped and the character stays.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    const char next = value[++i];
    out += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
  }
  return out;
}

// Exec's words: blanks separate them, double quotes group them, and inside quotes a backslash
// keeps the next of " ` $ \ literal. Nothing for a line that does not parse.
std::optional<std::vector<std::string>> exec_words(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  // Tells an empty word from no word: a pair of quotes with nothing between them sets it and
  // yields an empty argument, while a run of blanks yields none. Quoted and bare text that touch
  // join into one word, so a"b c"d is the single word ab cd.
  bool in_word = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == ' ' || c == '\t') {
      if (in_word) words.push_back(std::move(word));
      // After the move the string's content is unspecified, so it has to be cleared before the
      // next word is collected.
      word.clear();
      in_word = false;
    } else if (c == '"') {
      in_word = true;
      bool closed = false;
      for (++i; i < line.size(); ++i) {
        if (line[i] == '"') {
          closed = true;
          break;
        }
        // Skips the backslash and takes the next character whatever it is, so an escaped quote
        // does not end the group. Exec has already been through unescape_value, so \\$ inside
        // quotes in the file arrives here as \$ and ends up as $.
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        word += line[i];
      }
      if (!closed) return std::nullopt;
    } else {
      in_word = true;
      word += c;
    }
  }
  if (in_word) words.push_back(std::move(word));
  return words;
}

// Both tests are needed: a folder also passes the X_OK check when it can be entered, and a regular
// file need not be executable.
bool is_executable_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

// The program a word names: itself when it is an absolute path, else the first match on PATH.
std::string resolve_program(const std::string& word) {
  if (word.empty()) return {};
  // A relative path containing a slash resolves to nothing instead of being looked up against the
  // core's working folder.
  if (word.find('/') != std::string::npos) return word.front() == '/' && is_executable_file(word) ? word : "";
  std::string search = environment("PATH");
  if (search.empty()) search = "/usr/local/bin:/usr/bin:/bin";
  for (std::string_view folder : split(search, ':')) {
    if (folder.empty() || folder.front() != '/') continue;
    const fs::path candidate = fs::path(std::string(folder)) / word;
    if (is_executable_file(candidate)) return candidate.string();
  }
  return {};
}

// Returns nothing for a file that is not a usable application: wrong Type, Hidden, an Exec that is
// empty or does not parse, or a TryExec that cannot be found. An entry whose Exec program is
// missing is still returned, with an empty program, and handlers_for leaves it out.
std::optional<DesktopEntry> read_entry(const fs::path& file, std::string id,
                                       const std::map<std::string, std::string>& aliases) {
  const std::optional<std::string> text = read_capped(file, entry_file_cap);
  if (!text) return std::nullopt;
  std::map<std::string, std::string> keys;
  bool in_main_group = false;
  for (std::string_view line : split(*text, '\n')) {
    line = trimmed(line);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      in_main_group = line == "[Desktop Entry]";
      continue;
    }
    const std::size_t equals = line.find('=');
    if (!in_main_group || equals == std::string_view::npos) continue;
    // Emplace keeps the first of repeated keys. A translated key such as Name[de] is stored under
    // its full text and so does not replace Name.
    keys.emplace(std::string(trimmed(line.substr(0, equals))), std::string(trimmed(line.substr(equals + 1))));
  }
  auto value = [&keys](const char* key) {
    const auto found = keys.find(key);
    return found == keys.end() ? std::string() : unescape_value(found->second);
  };
  if (value("Type") != "Application" || value("Hidden") == "true") return std::nullopt;
  const std::optional<std::vector<std::string>> words = exec_words(value("Exec"));
  if (!words || words->empty()) return std::nullopt;
  const std::string try_exec = value("TryExec");
  if (!try_exec.empty() && resolve_program(try_exec).empty()) return std::nullopt;
  DesktopEntry entry;
  entry.id = std::move(id);
  entry.file = file;
  entry.name = value("Name");
  entry.icon = value("Icon");
  entry.program = resolve_program(words->front());
  entry.arguments.assign(words->begin() + 1, words->end());
  // Kept in a named string because the parts below are views into it.
  const std::string types = value("MimeType");
  for (std::string_view type : split(types, ';')) {
    if (!trimmed(type).empty()) entry.types.push_back(canonical_type(type, aliases));
  }
  return entry;
}

// Every entry under the folders' applications/, in the order of the folders and of the names within
// each; an id met again later is shadowed by the first.
std::vector<DesktopEntry> desktop_entries(const std::vector<fs::path>& folders,
                                          const std::map<std::string, std::string>& aliases) {
  std::vector<DesktopEntry> entries;
  std::set<std::string> seen;
  for (const fs::path& folder : folders) {
    const fs::path root = folder / "applications";
    std::error_code error;
    if (!fs::is_directory(root, error)) continue;
    std::vector<fs::path> files;
    fs::recursive_directory_iterator walk(root, fs::directory_options::skip_permission_denied, error);
    // The error_code form of increment is used so that a failing folder ends the walk without an
    // exception; the files gathered up to then are still used.
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
      if (walk.depth() >= folder_depth_cap) walk.disable_recursion_pending();
      if (walk->path().extension() == ".desktop" && files.size() < entry_count_cap) files.push_back(walk->path());
    }
    // A directory walk has no defined order. Sorting makes the order of programs repeatable, and
    // also which file wins when two in one folder share an id.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      std::string id = file.lexically_relative(root).string();
      // The file applications/tools/view.desktop gets the id tools-view.desktop, the form in which
      // mimeapps.list names it.
      std::replace(id.begin(), id.end(), '/', '-');
      // The id is recorded before the entry is read. A user's copy marked Hidden therefore still
      // blocks the system's entry of the same id, although it adds nothing to the list itself.
      if (!seen.insert(id).second) continue;
      if (std::optional<DesktopEntry> entry = read_entry(file, id, aliases)) entries.push_back(std::move(*entry));
    }
  }
  return entries;
}

// ---- The user's choices ---------------------------------------------------------------------

struct Choices {
  std::vector<std::string> defaults;  // desktop ids, most preferred first
  std::vector<std::string> added;
  std::set<std::string> removed;
};

// mimeapps.list files, most important first: the configuration folders, then the data folders'
// applications/; in each, the current desktop's own list before the common one.
std::vector<fs::path> mimeapps_files() {
  // With XDG_CURRENT_DESKTOP=GNOME:KDE the names are gnome-mimeapps.list, kde-mimeapps.list and
  // mimeapps.list, tried in that order within each folder before the next folder is looked at.
  std::vector<std::string> names;
  const std::string desktops = environment("XDG_CURRENT_DESKTOP");
  for (std::string_view desktop : split(desktops, ':')) {
    if (!desktop.empty()) names.push_back(lowered(desktop) + "-mimeapps.list");
  }
  names.emplace_back("mimeapps.list");
  std::vector<fs::path> files;
  for (const fs::path& folder : config_folders()) {
    for (const std::string& name : names) files.push_back(folder / name);
  }
  for (const fs::path& folder : data_folders()) {
    for (const std::string& name : names) files.push_back(folder / "applications" / name);
  }
  return files;
}

// Defaults are taken from a single file, while added and removed ids accumulate over every file.
// The types must already be canonical, as the keys read here are made canonical before the
// comparison.
Choices read_choices(const std::vector<std::string>& types, const std::map<std::string, std::string>& aliases) {
  Choices choices;
  bool default_found = false;
  for (const fs::path& file : mimeapps_files()) {
    const std::optional<std::string> text = read_capped(file, entry_file_cap);
    if (!text) continue;
    std::string group;
    // Starts empty for each file, so the defaults of two files never mix. Ids for several matching
    // types within one file are joined in the order of its lines.
    std::vector<std::string> defaults_here;
    for (std::string_view line : split(*text, '\n')) {
      line = trimmed(line);
      if (line.empty() || line.front() == '#') continue;
      if (line.front() == '[') {
        group = std::string(line);
        continue;
      }
      const std::size_t equals = line.find('=');
      if (equals == std::string_view::npos) continue;
      const std::string type = canonical_type(line.substr(0, equals), aliases);
      if (std::find(types.begin(), types.end(), type) == types.end()) continue;
      for (std::string_view id : split(line.substr(equals + 1), ';')) {
        const std::string one(trimmed(id));
        if (one.empty()) continue;
        if (group == "[Default Applications]") defaults_here.push_back(one);
        if (group == "[Added Associations]") choices.added.push_back(one);
        if (group == "[Removed Associations]") choices.removed.insert(one);
      }
    }
    // The first file that names a default for the type decides it.
    if (!default_found && !defaults_here.empty()) {
      choices.defaults = std::move(defaults_here);
      default_found = true;
    }
  }
  return choices;
}

// ---- Handlers -------------------------------------------------------------------------------

struct Handler {
  OpenWithCandidate candidate;
  // Points into the entries of the HandlerList that holds this handler, and is valid only as long
  // as that list is.
  const DesktopEntry* entry = nullptr;
};

// Keeps the entries together with the handlers that point to them. Moving the list leaves the
// pointers valid, since the vector's storage moves along; copying it would leave the copy's
// handlers pointing into the original.
struct HandlerList {
  std::vector<DesktopEntry> entries;
  std::vector<Handler> handlers;
};

bool handles_any(const DesktopEntry& entry, const std::vector<std::string>& types) {
  return std::any_of(entry.types.begin(), entry.types.end(), [&types](const std::string& type) {
    return std::find(types.begin(), types.end(), type) != types.end();
  });
}

HandlerList handlers_for(std::string_view extension) {
  HandlerList list;
  // Validates before anything is read: an extension with other than ASCII letters and digits gives
  // an empty list here, so no wildcard or separator reaches the glob.
  const std::string wanted = open_with_extension(extension);
  if (wanted.empty()) return list;
  const std::vector<fs::path> folders = data_folders();
  const std::map<std::string, std::string> aliases = mime_aliases(folders);
  const std::vector<std::string> types = mime_types_of(lowered(wanted), folders, aliases);
  // The entries must be complete before any pointer to them is taken, as a later growth of the
  // vector would invalidate the pointers.
  list.entries = desktop_entries(folders, aliases);
  const Choices choices = read_choices(types, aliases);

  auto find_entry = [&list](const std::string& id) -> const DesktopEntry* {
    for (const DesktopEntry& entry : list.entries) {
      // Ids are unique in the list, so a match whose program is missing ends the search with
      // nothing.
      if (entry.id == id) return entry.program.empty() ? nullptr : &entry;
    }
    return nullptr;
  };
  // The desktop's order: its default, the programs added for the type, then the rest.
  std::vector<const DesktopEntry*> ordered;
  const DesktopEntry* chosen_default = nullptr;
  for (const std::string& id : choices.defaults) {
    // A default that is no longer installed is passed over for the next one in the list. If none
    // is usable the pointer ends up null and no handler is marked as default.
    if ((chosen_default = find_entry(id))) break;
  }
  if (chosen_default) ordered.push_back(chosen_default);
  for (const std::string& id : choices.added) {
    if (const DesktopEntry* entry = find_entry(id)) ordered.push_back(entry);
  }
  for (const DesktopEntry& entry : list.entries) {
    // The types and the removed ids are checked for this last group alone. A default or an added
    // program is taken on the user's word, even if its entry does not list the type.
    if (!entry.program.empty() && handles_any(entry, types) && !choices.removed.contains(entry.id)) {
      ordered.push_back(&entry);
    }
  }
  for (const DesktopEntry* entry : ordered) {
    // Several entries may start the same program, and the first in the order above stands for them
    // all with its name and arguments. The default is pushed first, so it is never dropped here.
    const bool listed = std::any_of(list.handlers.begin(), list.handlers.end(), [entry](const Handler& handler) {
      return equal_ignoring_case(handler.candidate.id, entry->program);
    });
    if (listed) continue;
    Handler handler;
    // The full program path serves as the id, and it is what open_written_file_with compares with
    // the id it receives.
    handler.candidate.id = entry->program;
    handler.candidate.name = entry->name.empty() ? entry->program : entry->name;
    handler.candidate.is_default = entry == chosen_default;
    handler.entry = entry;
    list.handlers.push_back(std::move(handler));
  }
  return list;
}

// The program's arguments for one file: the field codes of its Exec line expanded, the file always
// one whole argument, and appended when the line asks for no file at all.
std::vector<std::string> arguments_for(const DesktopEntry& entry, const std::string& file) {
  std::vector<std::string> arguments;
  bool file_given = false;
  for (const std::string& word : entry.arguments) {
    // %i is the one code that becomes two arguments, so it is handled as a whole word. Inside a
    // longer word it expands to nothing.
    if (word == "%i") {
      if (!entry.icon.empty()) arguments.insert(arguments.end(), {"--icon", entry.icon});
      continue;
    }
    std::string expanded;
    bool coded = false;
    for (std::size_t i = 0; i < word.size(); ++i) {
      // A lone % at the end of a word is kept literally.
      if (word[i] != '%' || i + 1 == word.size()) {
        expanded += word[i];
        continue;
      }
      const char code = word[++i];
      coded = true;
      if (code == '%') expanded += '%';
      if (code == 'c') expanded += entry.name;
      if (code == 'k') expanded += entry.file.string();
      // One file per start: a list code gets the one file, and a second file code gets nothing.
      if ((code == 'f' || code == 'F' || code == 'u' || code == 'U') && !file_given) {
        // Expansion happens after the line was split into words, so blanks in the path cannot
        // break it apart: --file=%f becomes the one argument --file=/tmp/my part.stl.
        expanded += file;
        file_given = true;
      }
      // Every other code, the deprecated ones included, expands to nothing.
    }
    // A word that held codes and came out empty is dropped, as with the second of "%f %F", while
    // an empty word written as quotes in Exec is passed on.
    if (!coded || !expanded.empty()) arguments.push_back(std::move(expanded));
  }
  if (!file_given) arguments.push_back(file);
  return arguments;
}

// Takes the last extension only, so part.tar.gz gives ".gz". A name without one gives an empty
// string, for which handlers_for finds no programs.
std::string extension_with_point(const fs::path& path) { return path_to_utf8(path.filename().extension()); }

OpenResult no_application(const fs::path& path) {
  return {false, "The file was written, but this computer has no application set up to open " +
                     extension_with_point(path) +
                     " files. Install one - a slicer for a 3D print, a CAD package for an exchange file - or open "
                     "the file by hand once and pick a program."};
}

}  // namespace

// Only the exact value "off" switches opening off; an unset variable or any other text leaves it
// on.
bool external_opening_off() { return environment("KELVO_OPEN_EXTERNAL") == "off"; }

OpenResult opening_switched_off(const fs::path& path) {
  return {false, "This core has external opening switched off (KELVO_OPEN_EXTERNAL=off), so the file was written "
                 "and not opened. Open " +
                     path_to_utf8(path) + " yourself, or unset that variable and restart the core to have Kelvo do it."};
}

// Accepts the extension with or without its point and keeps its case: ".STL" gives "STL". Anything
// empty, longer than ten characters or containing other characters, such as "tar.gz", gives an
// empty string.
std::string open_with_extension(std::string_view extension) {
  if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
  if (extension.empty() || extension.size() > 10) return {};
  const bool plain = std::all_of(extension.begin(), extension.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
  return plain ? std::string(extension) : std::string();
}

std::string error_code_hex(std::uint32_t code) {
  // Holds "0x", eight digits and the closing zero, which is 11 characters; code 2 prints as
  // 0x00000002.
  char text[11];
  std::snprintf(text, sizeof text, "0x%08X", code);
  return text;
}

std::vector<OpenWithCandidate> open_with_candidates(std::string_view extension) {
  std::vector<OpenWithCandidate> candidates;
  // The temporary list lives until the loop ends, so the candidates can be moved out of it. The
  // entry pointers are not carried over to the result.
  for (Handler& handler : handlers_for(extension).handlers) candidates.push_back(std::move(handler.candidate));
  return candidates;
}

OpenResult open_written_file(const fs::path& path) {
  if (external_opening_off()) return opening_switched_off(path);
  const HandlerList list = handlers_for(extension_with_point(path));
  if (list.handlers.empty()) return no_application(path);
  const auto chosen = std::find_if(list.handlers.begin(), list.handlers.end(),
                                   [](const Handler& handler) { return handler.candidate.is_default; });
  // Without a default, the first handler in the desktop's order is used. The list was checked for
  // being empty above, so front() is valid.
  const Handler& handler = chosen != list.handlers.end() ? *chosen : list.handlers.front();
  const std::string file = path_to_utf8(path);
  const int error = process::start_detached(handler.entry->program, arguments_for(*handler.entry, file));
  if (error == 0) return {true, {}};
  // The program the association names is not there: as good as no association.
  if (error == ENOENT) return no_application(path);
  return {false, "The file was written, but the system would not open it (error " + std::to_string(error) +
                     "). Open " + file + " yourself."};
}

OpenResult open_written_file_with(const fs::path& path, std::string_view id) {
  if (external_opening_off()) return opening_switched_off(path);
  const std::string file = path_to_utf8(path);
  // The list is built afresh and the id is only compared with it. The program started is thus one
  // the desktop currently lists for this extension, not a path taken directly from the caller.
  const HandlerList list = handlers_for(extension_with_point(path));
  const auto chosen = std::find_if(list.handlers.begin(), list.handlers.end(),
                                   [id](const Handler& handler) { return handler.candidate.id == id; });
  if (chosen == list.handlers.end()) {
    return {false, "The file was written, but no program this computer lists for " + extension_with_point(path) +
                       " files is \"" + std::string(id) + "\" any more. Ask query.open_with for the programs it lists "
                       "now, or open " + file + " yourself."};
  }
  const int error = process::start_detached(chosen->entry->program, arguments_for(*chosen->entry, file));
  if (error == 0) return {true, {}};
  return {false, "The file was written, but the system would not open it in that program (error " +
                     error_code_hex(static_cast<std::uint32_t>(error)) + "). Open " + file + " yourself."};
}

}  // namespace kelvo::desktop
