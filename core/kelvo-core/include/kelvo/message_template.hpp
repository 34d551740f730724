#pragma once
// A message id with its English template, kept apart from the renderer so that records which only
// name their sentence need not see the JSON library.
#include <string_view>

namespace kelvo {

struct MessageTemplate {
  std::string_view id;
  std::string_view text;
};

}  // namespace kelvo
