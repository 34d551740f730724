#include "annotation_fields.hpp"

namespace kelvo::bus {

drawing::AnnotationReplay annotation_replay(const Context& context) {
  if (context.replay == nullptr) return {};
  return {true, context.replay->unresolved};
}

}  // namespace kelvo::bus
