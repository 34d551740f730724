#pragma once
// Why a drawing operation turned its arguments away, as data: the code, the two sentences by id
// and template, their arguments and the ids the refusal names. The command layer turns it into
// the reply's error unchanged; nothing was changed when one is given.
#include <string>
#include <vector>

#include "kelvo/error_code.hpp"
#include "kelvo/json.hpp"
#include "kelvo/message_template.hpp"

namespace kelvo::drawing {

struct DrawingRefusal {
  ErrorCode code = ErrorCode::invalid_argument;
  MessageTemplate message;
  MessageTemplate hint;
  json args = json::object();
  std::vector<std::string> entities;
};

}  // namespace kelvo::drawing
