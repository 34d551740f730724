#include "print/identity_name.hpp"

#include "kelvo/messages.hpp"

namespace kelvo::print {

namespace {

constexpr MessageTemplate identity_name_empty{"identity_name.empty", "`{field}` may not be empty."};
constexpr MessageTemplate identity_name_edge_space{
    "identity_name.edge_space",
    "`{field}` may not begin or end with a space. Kelvo does not trim it, because a trimmed name would be a different "
    "calibration from the one you name later."};

// Space, tab, line feed, vertical tab, form feed and carriage return, as bytes: nothing else counts,
// so a name in any script keeps its own characters at either end.
bool is_edge_space(char byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); }

}  // namespace

Reason check_identity_name(std::string_view name, std::string_view field) {
  Reason reason;
  const MessageTemplate* problem = nullptr;
  if (name.empty()) {
    problem = &identity_name_empty;
  } else if (is_edge_space(name.front()) || is_edge_space(name.back())) {
    problem = &identity_name_edge_space;
  }
  if (problem) reason.set(problem->id, problem->text, {{"field", std::string(field)}});
  return reason;
}

}  // namespace kelvo::print
