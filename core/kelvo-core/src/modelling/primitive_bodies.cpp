/*
 * Holds the argument fields that commands building primitive bodies share, and the closing step
 * that turns a kernel result into either a new document body or a refusal.
 */
#include "modelling/primitive_bodies.hpp"

#include <algorithm>

#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "modelling/new_body_reply.hpp"

namespace kelvo::bus {

TextField body_name_field() { return TextField("name", "Optional body name."); }

// The bounds 3 and 512 appear again in read_segments and must be changed in both places.
IntegerField segments_field(std::string description) {
  return IntegerField("segments", std::move(description), {.minimum = 3, .maximum = 512, .fallback = 64});
}

// Clamping happens on the signed 64-bit value, before the cast: -1 becomes 3 and 1000 becomes 512.
// Casting first would wrap -1 to a huge number, which would then clamp to 512.
std::uint32_t read_segments(const IntegerField& field, const json& args) {
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(field.read(args), 3, 512));
}

PointField origin_field() { return PointField("origin", point3_schema()); }

SchemaField occurrence_field() { return SchemaField("occurrence", occurrence_schema()); }

SchemaField group_field() { return SchemaField("group", group_schema()); }

// The error is checked before the solid is touched, so a failed build never reaches the document.
// The solid and the name are moved on to add_built_body.
Outcome add_primitive_body(Context& context, std::string shape_word, kernel::Solid built,
                           const kernel::KernelError& error, std::uint32_t segments, doc::PlacementNumber placement) {
  if (error.reports_failure()) return refuse_kernel_error(error);
  return add_built_body(context, {.base_name = std::move(shape_word),
                                  .built = std::move(built),
                                  .segments = segments,
                                  .feature = doc::FeatureNumber{context.document_slot().document->next_entity_number()},
                                  .placement = placement});
}

}  // namespace kelvo::bus
