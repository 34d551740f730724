#include "view_replies.hpp"

#include "bus/command/refusals.hpp"
#include "drawing_replies.hpp"

namespace kelvo::bus {

Outcome view_outcome(drawing::ViewAnswer answer, Outcome face_refusal) {
  if (answer.kernel_failure) return refuse_kernel_error(*answer.kernel_failure);
  if (answer.face_refused) return face_refusal;
  return drawing_outcome(std::move(answer.answer));
}

SchemaField nullable_scale_field(std::string description) {
  return SchemaField("scale", {{"type", {"number", "null"}}, {"description", std::move(description)}});
}

}  // namespace kelvo::bus
