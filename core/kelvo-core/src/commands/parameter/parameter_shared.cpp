/*
 * Builds the schemas for a parameter's name and its expression; both demand only a string, so the
 * rules on content have to be enforced by the commands' own checks.
 */
#include "parameter_commands.hpp"

namespace kelvo::bus {

json parameter_name_schema(std::string description) {
  return {{"type", "string"}, {"description", std::move(description)}};
}

// A const pointer at namespace scope is private to its file unless already declared extern, so the
// header's declaration must stay included above.
const char* const kExpressionDescription =
    "The expression this parameter is worth, e.g. \"25.4\", \"width * 2\" or \"thickness + 2 * clearance\". "
           "Numbers, other parameters by name, the operators + - * / ^, brackets, and the functions query.parameters "
           "lists - mod is one of those functions, mod(a, b), and is not an infix operator. Angles are in DEGREES both "
           "ways, so sin(30) is a half. It must evaluate against the rest of the document's parameters, and an "
           "expression that cannot be read is refused rather than stored.";

json expression_schema() { return {{"type", "string"}, {"description", kExpressionDescription}}; }

}  // namespace kelvo::bus
