#pragma once
// A refusal of an assembly check, as data: the command that ran the check hands it back as its own
// refusal unchanged.
#include <string>
#include <vector>

#include "kelvo/error_code.hpp"
#include "kelvo/json.hpp"
#include "kelvo/message_template.hpp"

namespace kelvo::assembly {

struct AssemblyRefusal {
  ErrorCode code = ErrorCode::invalid_argument;
  MessageTemplate message;
  MessageTemplate hint;  // its id is the message's followed by ".hint" unless a check says otherwise
  json args = json::object();
  std::vector<std::string> entities;
};

}  // namespace kelvo::assembly
