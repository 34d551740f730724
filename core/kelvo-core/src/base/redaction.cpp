/*
 * Copies a JSON value and replaces the values of secret members at every depth; names match
 * exactly, case included.
 */
#include "base/redaction.hpp"

#include <algorithm>
#include <array>

namespace kelvo {

bool is_always_secret_member(std::string_view member) {
  constexpr std::array<std::string_view, 4> names = {"accessCode", "apiKey", "password", "token"};
  return std::find(names.begin(), names.end(), member) != names.end();
}

json redact_secrets(const json& args, const std::vector<std::string>& secret_members) {
  const auto is_secret = [&secret_members](const std::string& member) {
    return is_always_secret_member(member) ||
           std::find(secret_members.begin(), secret_members.end(), member) != secret_members.end();
  };
  json copy = args;
  // Walked with a stack of its own: arguments are outside input and may nest deeply.
  std::vector<json*> pending{&copy};
  while (!pending.empty()) {
    json* value = pending.back();
    pending.pop_back();
    if (value->is_object()) {
      for (auto& [name, member] : value->items()) {
        if (is_secret(name)) {
          // The whole value goes, whatever its type, and is not walked further: {"token": {"a":
          // 1}} keeps nothing of "a".
          member = std::string(redacted_text);
        } else if (member.is_structured()) {
          // The pointer stays valid because the walk overwrites values in place and never adds or
          // removes members or elements.
          pending.push_back(&member);
        }
      }
    } else if (value->is_array()) {
      for (json& element : *value) {
        if (element.is_structured()) pending.push_back(&element);
      }
    }
  }
  return copy;
}

}  // namespace kelvo
