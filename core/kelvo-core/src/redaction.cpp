#include "redaction.hpp"

#include <array>
#include <vector>

namespace kelvo {

namespace {

struct SecretMember {
  std::string_view command;  // empty: the member is a secret in every command
  std::string_view member;
};

// The one list of secret-bearing members; it grows with the commands that take secrets.
constexpr std::array<SecretMember, 5> secret_members = {{
    {"", "accessCode"},
    {"", "apiKey"},
    {"", "password"},
    {"", "token"},
    {"core.set_printer", "key"},
}};

}  // namespace

bool is_secret_member(std::string_view command, std::string_view member) {
  for (const SecretMember& secret : secret_members) {
    if (secret.member == member && (secret.command.empty() || secret.command == command)) return true;
  }
  return false;
}

json redact_secrets(std::string_view command, const json& args) {
  json copy = args;
  // Walked with a stack of its own: arguments are outside input and may nest deeply.
  std::vector<json*> pending{&copy};
  while (!pending.empty()) {
    json* value = pending.back();
    pending.pop_back();
    if (value->is_object()) {
      for (auto& [name, member] : value->items()) {
        if (is_secret_member(command, name)) {
          member = std::string(redacted_text);
        } else if (member.is_structured()) {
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
