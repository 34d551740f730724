// A reply names its sentence and its hint by id (messageId, hintId), and a client that words or
// handles a refusal by its id must get the sentence meant: an id names one text. It is declared
// once, beside what answers it or in the one home its answerers share, so that a second copy can
// never drift from the first. The declarations are constants scattered over the sources and never
// gathered at run time, so the sources are read as the compiler reads their string constants:
// literals joined, the project's string macros and named string constants put in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kelvo {
namespace {

namespace fs = std::filesystem;

struct Token {
  enum Kind { text, name, mark } kind;
  std::string value;
  bool operator==(const Token& other) const { return kind == other.kind && value == other.value; }
};

struct Macro {
  std::vector<std::string> parameters;
  bool takes_arguments = false;
  std::vector<Token> body;
};

// The next string literal's contents from `at` (just past its opening quote), escapes read.
std::string read_literal(const std::string& source, std::size_t& at) {
  std::string value;
  while (at < source.size() && source[at] != '"') {
    if (source[at] == '\\' && at + 1 < source.size()) {
      const char escaped = source[++at];
      value += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
    } else {
      value += source[at];
    }
    ++at;
  }
  ++at;
  return value;
}

// The tokens of C++ text, comments left out; preprocessor lines are handed to `directive`.
std::vector<Token> tokenize(const std::string& source,
                            const std::function<void(const std::string&)>& directive = nullptr) {
  std::vector<Token> tokens;
  std::size_t at = 0;
  bool line_start = true;
  while (at < source.size()) {
    const char c = source[at];
    if (c == '\n') {
      line_start = true;
      ++at;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      ++at;
    } else if (c == '#' && line_start) {
      std::string line;
      while (at < source.size() && source[at] != '\n') {
        if (source[at] == '\\' && at + 1 < source.size() && source[at + 1] == '\n') {
          line += ' ';
          at += 2;
          continue;
        }
        line += source[at++];
      }
      if (directive) directive(line);
    } else if (source.compare(at, 2, "//") == 0) {
      while (at < source.size() && source[at] != '\n') ++at;
    } else if (source.compare(at, 2, "/*") == 0) {
      const std::size_t end = source.find("*/", at + 2);
      at = end == std::string::npos ? source.size() : end + 2;
    } else if (source.compare(at, 2, "R\"") == 0) {
      const std::size_t open = source.find('(', at);
      const std::string closing =
          ")" + (open == std::string::npos ? std::string() : source.substr(at + 2, open - at - 2)) + "\"";
      const std::size_t end = open == std::string::npos ? open : source.find(closing, open);
      if (end == std::string::npos) break;
      tokens.push_back({Token::text, source.substr(open + 1, end - open - 1)});
      at = end + closing.size();
      line_start = false;
    } else if (c == '"') {
      ++at;
      tokens.push_back({Token::text, read_literal(source, at)});
      line_start = false;
    } else if (c == '\'') {
      // A digit separator (1'000) stands between digits; anything else opens a character literal.
      const bool separator = at > 0 && std::isalnum(static_cast<unsigned char>(source[at - 1]));
      const std::size_t end = separator ? at : source.find('\'', at + (source[at + 1] == '\\' ? 3 : 2));
      at = end == std::string::npos ? source.size() : end + 1;
      line_start = false;
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
      const std::size_t start = at;
      while (at < source.size() && (std::isalnum(static_cast<unsigned char>(source[at])) || source[at] == '_')) ++at;
      std::string word = source.substr(start, at - start);
      // A prefix of a literal (u8"...") is no name of its own.
      if (at < source.size() && source[at] == '"' && (word == "u8" || word == "L" || word == "u" || word == "U")) {
        continue;
      }
      tokens.push_back({Token::name, std::move(word)});
      line_start = false;
    } else {
      tokens.push_back({Token::mark, std::string(1, c)});
      ++at;
      line_start = false;
    }
  }
  return tokens;
}

// The project's own macros of string pieces, by name.
void read_define(const std::string& line, std::map<std::string, Macro>& macros) {
  static const std::regex define(R"(^#\s*define\s+(KELVO_[A-Z0-9_]+)(\(([^)]*)\))?(.*)$)");
  std::smatch found;
  if (!std::regex_match(line, found, define)) return;
  Macro macro;
  macro.takes_arguments = found[2].matched;
  std::stringstream parameters(found[3].str());
  for (std::string parameter; std::getline(parameters, parameter, ',');) {
    parameter.erase(0, parameter.find_first_not_of(' '));
    parameter.erase(parameter.find_last_not_of(' ') + 1);
    macro.parameters.push_back(parameter);
  }
  macro.body = tokenize(found[4].str());
  macros[found[1].str()] = std::move(macro);
}

std::vector<Token> expand(const std::vector<Token>& tokens, const std::map<std::string, Macro>& macros, int depth = 0) {
  std::vector<Token> out;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const auto macro = tokens[i].kind == Token::name && depth < 8 ? macros.find(tokens[i].value) : macros.end();
    if (macro == macros.end()) {
      out.push_back(tokens[i]);
      continue;
    }
    if (!macro->second.takes_arguments) {
      const std::vector<Token> body = expand(macro->second.body, macros, depth + 1);
      out.insert(out.end(), body.begin(), body.end());
      continue;
    }
    if (i + 1 >= tokens.size() || !(tokens[i + 1] == Token{Token::mark, "("})) {
      out.push_back(tokens[i]);
      continue;
    }
    std::vector<std::vector<Token>> arguments(1);
    int nesting = 0;
    std::size_t j = i + 2;
    for (; j < tokens.size(); ++j) {
      const Token& token = tokens[j];
      if (token.kind == Token::mark && token.value == ")" && nesting-- == 0) break;
      if (token.kind == Token::mark && token.value == "(") ++nesting;
      if (token.kind == Token::mark && token.value == "," && nesting == 0) {
        arguments.emplace_back();
        continue;
      }
      arguments.back().push_back(token);
    }
    std::vector<Token> body;
    for (const Token& token : macro->second.body) {
      const auto parameter = std::find(macro->second.parameters.begin(), macro->second.parameters.end(), token.value);
      const std::size_t index = parameter - macro->second.parameters.begin();
      if (token.kind == Token::name && parameter != macro->second.parameters.end() && index < arguments.size()) {
        body.insert(body.end(), arguments[index].begin(), arguments[index].end());
      } else {
        body.push_back(token);
      }
    }
    const std::vector<Token> expanded = expand(body, macros, depth + 1);
    out.insert(out.end(), expanded.begin(), expanded.end());
    i = j;
  }
  return out;
}

struct Declaration {
  std::string text;
  std::string file;
};

// The texts starting at `at`: adjacent literals and named string constants joined; empty when the
// text is built at run time.
std::string joined_text(const std::vector<Token>& tokens, std::size_t& at,
                        const std::map<std::string, std::string>& constants) {
  std::string text;
  for (; at < tokens.size(); ++at) {
    if (tokens[at].kind == Token::text) {
      text += tokens[at].value;
    } else if (const auto constant = constants.find(tokens[at].value);
               tokens[at].kind == Token::name && constant != constants.end()) {
      text += constant->second;
    } else {
      break;
    }
  }
  return text;
}

// Every message id declared in the sources, with each text it is declared with: an id literal
// followed by its sentence (a template's, a refusal's, a table row's), and a refusal's hint under
// its implicit id. A sentence holds a space; a pair of an id and a bare word is some other table's.
std::map<std::string, std::vector<Declaration>> declared_messages() {
  const fs::path root = KELVO_CORE_SOURCES;
  std::vector<fs::path> files;
  for (const char* folder : {"src", "include"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const std::string extension = entry.path().extension().string();
      if (entry.is_regular_file() && (extension == ".cpp" || extension == ".hpp")) files.push_back(entry.path());
    }
  }
  std::map<std::string, Macro> macros;
  std::map<fs::path, std::vector<Token>> sources;
  for (const fs::path& file : files) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    sources[file] = tokenize(text.str(), [&](const std::string& line) { read_define(line, macros); });
  }
  static const std::regex id(R"(^[a-z][a-z0-9_]*(\.[a-z0-9_]+)+$)");
  const auto is_mark = [](const Token& token, const char* mark) { return token.kind == Token::mark && token.value == mark; };
  std::map<std::string, std::vector<Declaration>> messages;
  for (const auto& [file, raw] : sources) {
    const std::vector<Token> tokens = expand(raw, macros);
    const std::string name = fs::relative(file, root).string();
    std::map<std::string, std::string> constants;
    for (std::size_t i = 0; i + 2 < tokens.size(); ++i) {
      if (tokens[i].kind != Token::name || !is_mark(tokens[i + 1], "=") || tokens[i + 2].kind != Token::text) continue;
      std::size_t end = i + 2;
      const std::string text = joined_text(tokens, end, constants);
      if (end < tokens.size() && is_mark(tokens[end], ";")) constants[tokens[i].value] = text;
    }
    for (std::size_t i = 0; i + 2 < tokens.size(); ++i) {
      if (tokens[i].kind != Token::text || !is_mark(tokens[i + 1], ",") || !std::regex_match(tokens[i].value, id)) {
        continue;
      }
      std::size_t end = i + 2;
      const std::string text = joined_text(tokens, end, constants);
      if (text.find(' ') == std::string::npos) continue;
      messages[tokens[i].value].push_back({text, name});
      // A refusal, {ErrorCode::x, "id", "text", "hint"}, answers its hint under the id and ".hint".
      const bool refusal = i >= 5 && tokens[i - 5].value == "ErrorCode" && is_mark(tokens[i - 1], ",");
      if (refusal && end + 1 < tokens.size() && is_mark(tokens[end], ",")) {
        std::size_t hint_end = end + 1;
        const std::string hint = joined_text(tokens, hint_end, constants);
        if (!hint.empty()) messages[tokens[i].value + ".hint"].push_back({hint, name});
      }
      i = end - 1;
    }
  }
  return messages;
}

TEST(MessageIds, EachIdIsDeclaredOnceWithItsOneText) {
  const std::map<std::string, std::vector<Declaration>> messages = declared_messages();
  // The reading found what it reads: templates, a refusal's hint, and sentences made of macros.
  ASSERT_GT(messages.size(), 3000u);
  for (const char* id : {"doc.none_open.hint", "path_argument.no_folder.hint", "kernel.one_curve_that_degenerate_zero_length"}) {
    EXPECT_TRUE(messages.contains(id)) << id;
  }
  for (const auto& [id, declarations] : messages) {
    if (declarations.size() == 1) continue;
    std::set<std::string> texts;
    for (const Declaration& declaration : declarations) texts.insert(declaration.text);
    std::string where;
    for (const Declaration& declaration : declarations) where += "\n  " + declaration.file + ": " + declaration.text;
    ADD_FAILURE() << id << " is declared " << declarations.size() << " times with " << texts.size()
                  << " texts:" << where;
  }
}

}  // namespace
}  // namespace kelvo
