#pragma once
// The arithmetic language of parameters and argument expressions: tokens, a parsed node list,
// evaluation over a lookup of names, the built-in functions and the name rules.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvo/reason.hpp"

namespace kelvo::expr {

enum class TokenKind : std::uint8_t {
  end,
  number,
  identifier,
  plus,
  minus,
  star,
  slash,
  caret,
  open,
  close,
  comma,
  unreadable,
};

struct Token {
  TokenKind kind = TokenKind::end;
  double value = 0.0;       // the converted numeral of a number token
  std::string_view text;    // the token's bytes inside the tokenized text; empty for end
  std::size_t position = 0; // byte offset of the first byte; the text length for end
};

enum class NodeKind : std::uint8_t { number, name, call, negate, infix };

// One node of a parsed expression. Children are indexes into the same list and always smaller
// than the node's own index, so a list is never walked recursively.
struct ExpressionNode {
  NodeKind kind = NodeKind::number;
  double value = 0.0;
  std::string name;  // parameter name of a name node, function name of a call
  char op = 0;       // + - * / ^ of an infix node
  std::vector<std::size_t> children;
  std::size_t position = 0;
};

struct FunctionSpec {
  std::string_view name;
  std::size_t minimum = 0;
  std::size_t maximum = 0;  // 0: no upper limit
};

// Sorted by name: lookups are binary searches.
inline constexpr std::array<FunctionSpec, 21> function_table{{
    {"abs", 1, 1},   {"acos", 1, 1},  {"asin", 1, 1}, {"atan", 1, 1},  {"atan2", 2, 2},
    {"ceil", 1, 1},  {"cos", 1, 1},   {"exp", 1, 1},  {"floor", 1, 1}, {"hypot", 2, 2},
    {"log", 1, 1},   {"log10", 1, 1}, {"max", 1, 0},  {"min", 1, 0},   {"mod", 2, 2},
    {"pow", 2, 2},   {"round", 1, 1}, {"sign", 1, 1}, {"sin", 1, 1},   {"sqrt", 1, 1},
    {"tan", 1, 1},
}};

enum class FailureKind : std::uint8_t {
  syntax,
  unknownName,
  unknownFunction,
  wrongArity,
  notFinite,
  domain,
  circular,
};

// "syntax", "unknownName", ...: the words refusals put into their details.
std::string_view failure_kind_word(FailureKind kind);

// Why an expression failed: the sentence, what it is about and where in the text it lies.
struct ExpressionError {
  Reason reason;
  FailureKind kind = FailureKind::syntax;
  std::uint64_t position = 0;  // byte offset into the expression text
  std::string name;            // the parameter or function at fault, or empty
};

struct Evaluation {
  bool ok = false;
  double value = 0.0;
  ExpressionError error;
};

// A name to its value, or nothing for a name it does not know. An empty function knows no name.
using Lookup = std::function<std::optional<double>(std::string_view)>;

// Never fails; the list always ends with exactly one end token. Tokens view into `text`.
std::vector<Token> tokenize(std::string_view text);

// True with the nodes and the root index, or false with a syntax failure.
bool parse(std::string_view text, std::vector<ExpressionNode>& nodes, std::size_t& root,
           ExpressionError& error);

Evaluation evaluate(std::string_view text, const Lookup& lookup);
// Evaluates an already parsed expression exactly as `evaluate` would evaluate its text.
Evaluation evaluate_nodes(const std::vector<ExpressionNode>& nodes, std::size_t root,
                          const Lookup& lookup);

// The names of `function_table` in its order, built once.
const std::vector<std::string>& function_names();

// "pi" and every function name: words a parameter cannot be called.
bool is_reserved_name(std::string_view name);
// 1 to 64 bytes, an ASCII letter or '_' first, then letters, digits or '_', and not reserved.
bool is_referenceable_name(std::string_view name);

// A token's bytes fit for a message: printable ASCII and whole UTF-8 characters as they are,
// every other byte as \xNN.
std::string printable_token(std::string_view text);
// Length of the well-formed UTF-8 character starting at `position`, or 0 when there is none.
std::size_t utf8_sequence_length(std::string_view text, std::size_t position);

}  // namespace kelvo::expr
